// CodecMessageProc: the codec's answer to every driver and ICM message.
#include "codec/about_box.h"
#include "codec/codec_instance.h"
#include "codec/configure_dialog.h"
#include "codec/decode_context.h"
#include "codec/decompress.h"
#include "codec/negotiation.h"

namespace {

// As lParam1 of ICM_CONFIGURE or ICM_ABOUT, asks whether the window exists; both answer ICERR_OK
// without opening it.
constexpr LPARAM kQueryOnly = -1;

// Casts without any check, so a null parameter comes out as a null pointer and is left to the
// receiving function or case.
template <typename T>
T* Arg(LPARAM p) {
  return reinterpret_cast<T*>(p);
}

// ICM_COMPRESS_GET_SIZE: the size an RGB frame of the input's size would need, answered even
// though the codec does not compress. A size too large for the answer is answered as 0, like
// absent headers and headers too short to hold the fields.
LRESULT CompressGetSize(const BITMAPINFOHEADER* input, const BITMAPINFOHEADER* output) {
  if (!HoldsBitmapInfoHeader(input) || !HoldsBitmapInfoHeader(output)) return 0;
  // Rounds up to whole bytes, so 24 bits give 3 and 9 bits give 2. A 320 × 240 input with a 24-bit
  // output answers 320 × 3 × 240 = 230400.
  const LRESULT bytesPerPixel = (output->biBitCount + 7) / 8;
  LRESULT size = 0;
  // Each product is checked before it is used, since signed overflow would be undefined.
  if (__builtin_mul_overflow(bytesPerPixel, static_cast<LRESULT>(input->biWidth), &size) ||
      __builtin_mul_overflow(size, static_cast<LRESULT>(input->biHeight), &size))
    return 0;
  return size;
}

// Stores the callback and its parameter in the instance without calling it.
LRESULT SetStatusProc(CodecInstance* instance, const ICSETSTATUSPROC* s) {
  if (s == nullptr) return ICERR_BADPARAM;
  instance->statusProc = s->Status;
  instance->statusParam = s->lParam;
  return ICERR_OK;
}

// Uses the instance without a null check. The driver's dispatcher sends a message here only when
// the id is neither 0 nor the configuration-only value 1.
LRESULT InstanceMessage(CodecInstance* instance, UINT uMsg, LPARAM lParam1, LPARAM lParam2) {
  switch (uMsg) {
    case ICM_COMPRESS_GET_FORMAT:
    case ICM_COMPRESS_QUERY:
    case ICM_COMPRESS_BEGIN:
    case ICM_COMPRESS:
      return ICERR_BADFORMAT;
    case ICM_COMPRESS_GET_SIZE:
      return CompressGetSize(Arg<BITMAPINFOHEADER>(lParam1), Arg<BITMAPINFOHEADER>(lParam2));
    case ICM_COMPRESS_END:
      // An end without an active begin is an error, as it is for decompression.
      if (!instance->compressActive) return ICERR_ERROR;
      instance->compressActive = 0;
      return ICERR_OK;

    case ICM_DECOMPRESS_GET_FORMAT:
      return DecompressGetFormat(Arg<BITMAPINFOHEADER>(lParam1), Arg<BITMAPINFOHEADER>(lParam2));
    case ICM_DECOMPRESS_GET_PALETTE:
      return DecompressGetPalette(Arg<BITMAPINFOHEADER>(lParam1), Arg<BITMAPINFOHEADER>(lParam2));
    case ICM_DECOMPRESS_QUERY:
      return DecompressQuery(DecompressArgsOf(Arg<BITMAPINFOHEADER>(lParam1), Arg<BITMAPINFOHEADER>(lParam2)));
    case ICM_DECOMPRESS_BEGIN:
      return DecompressBegin(instance, DecompressArgsOf(Arg<BITMAPINFOHEADER>(lParam1), Arg<BITMAPINFOHEADER>(lParam2)));
    case ICM_DECOMPRESS: {
      const ICDECOMPRESS* icd = Arg<ICDECOMPRESS>(lParam1);
      if (icd == nullptr) return ICERR_BADPARAM;
      // Rewritten in the extended form so both messages share one decoder path. The rectangles are
      // already the whole image; only the data pointers are added, and the caller's flags are not
      // carried over.
      ICDECOMPRESSEX args = DecompressArgsOf(icd->lpbiInput, icd->lpbiOutput);
      args.lpSrc = icd->lpInput;
      args.lpDst = icd->lpOutput;
      return Decompress(instance, args);
    }
    // Both end messages clear the same flag, so a second end of either kind answers ICERR_ERROR.
    case ICM_DECOMPRESS_END:
    case ICM_DECOMPRESSEX_END:
      return DecompressEnd(instance);
    case ICM_DECOMPRESSEX_BEGIN:
    case ICM_DECOMPRESSEX_QUERY:
    case ICM_DECOMPRESSEX: {
      const ICDECOMPRESSEX* ex = Arg<ICDECOMPRESSEX>(lParam1);
      // Tested once for all three messages, because each of them dereferences the structure.
      if (ex == nullptr) return ICERR_BADPARAM;
      if (uMsg == ICM_DECOMPRESSEX_QUERY) return DecompressQuery(*ex);
      if (uMsg == ICM_DECOMPRESSEX_BEGIN) return DecompressBegin(instance, *ex);
      return Decompress(instance, *ex);
    }

    case ICM_DRAW:
      return instance->drawActive ? ICERR_UNSUPPORTED : ICERR_ERROR;
    case ICM_SET_STATUS_PROC:
      return SetStatusProc(instance, Arg<ICSETSTATUSPROC>(lParam1));

    case ICM_GETSTATE:
      return GetCodecState(instance, Arg<void>(lParam1), lParam2);
    case ICM_SETSTATE:
      return SetCodecState(instance, Arg<const void>(lParam1), lParam2);
    case ICM_GETINFO:
      return GetCodecInfo(Arg<ICINFO>(lParam1), lParam2);
    case ICM_CONFIGURE:
      if (lParam1 == kQueryOnly) return ICERR_OK;
      return RunConfigureDialog(instance, reinterpret_cast<HWND>(lParam1));
    case ICM_ABOUT:
      if (lParam1 == kQueryOnly) return ICERR_OK;
      return ShowAboutBox(reinterpret_cast<HWND>(lParam1));

    default:
      // The draw messages, the quality messages and every other ICM message.
      return ICERR_UNSUPPORTED;
  }
}

}  // namespace

// Splits driver messages from ICM messages. The answer to DRV_OPEN is the instance pointer itself,
// which comes back as dwDriverID in later messages.
LRESULT CALLBACK CodecMessageProc(DWORD_PTR dwDriverID, HDRVR hDriver, UINT uMsg, LPARAM lParam1,
                                  LPARAM lParam2) {
  switch (uMsg) {
    case DRV_LOAD:
      return 1;
    case DRV_OPEN: {
      if (lParam2 == 0) return 0;
      CodecInstance* instance = OpenCodecInstance(Arg<ICOPEN>(lParam2));
      // Every open discards the decoder tables and work buffers; the next frame rebuilds them.
      if (instance != nullptr) ReleaseDecodeContext();
      // A failed open becomes 0, which the dispatcher reads as a refusal.
      return reinterpret_cast<LRESULT>(instance);
    }
    case DRV_CLOSE:
      // Frees the instance, so its id must not be used afterwards.
      if (dwDriverID != 0) CloseCodecInstance(reinterpret_cast<CodecInstance*>(dwDriverID));
      return 1;
    case DRV_FREE:
      ReleaseDecodeContext();
      return 1;
    default:
      break;
  }
  // Messages below ICM_USER belong to the driver interface and need no instance, so they must not
  // reach InstanceMessage.
  if (uMsg < ICM_USER) return DefDriverProc(dwDriverID, hDriver, uMsg, lParam1, lParam2);
  return InstanceMessage(reinterpret_cast<CodecInstance*>(dwDriverID), uMsg, lParam1, lParam2);
}
