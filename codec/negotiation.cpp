#include "codec/negotiation.h"

#include "decoder/decode_frame.h"

namespace {

constexpr LRESULT kInfoSize = sizeof(ICINFO);  // 568
constexpr LRESULT kStateSize = sizeof(CodecState);

// The two output image sizes a 24-bit output may declare for a frame size: width × height × 3,
// and height × (⌈3 × width / 32⌉ × 4).
DWORD RgbImageSize(const OutputSize& s) { return static_cast<DWORD>(s.width) * s.height * 3; }
DWORD SecondImageSize(const OutputSize& s) { return static_cast<DWORD>(s.height) * ((3 * s.width + 31) / 32 * 4); }

template <typename T>
void CopyWide(T* to, const WCHAR* from) {
  while ((*to++ = *from++) != 0) {
  }
}

// For 9- and 16-bit input: an exactly 24-bit output of an accepted frame size that declares one
// of its two image sizes.
bool MatchesSizeTableRow(const BITMAPINFOHEADER& out) {
  if (out.biBitCount != 24) return false;
  const OutputSize* s = FindOutputSize(out.biWidth, out.biHeight);
  return s != nullptr && (out.biSizeImage == RgbImageSize(*s) || out.biSizeImage == SecondImageSize(*s));
}

// For 12-bit input: an exactly 24-bit output declaring 1.5 bytes for each whole group of four
// pixels, or the second image size of 176 × 144 or 240 × 180.
bool MatchesTwelveBitRule(const BITMAPINFOHEADER& out) {
  if (out.biBitCount != 24) return false;
  const int64_t pixels = static_cast<int64_t>(out.biWidth) * out.biHeight;
  const double expected = static_cast<double>(pixels / 4) * 1.5;
  if (static_cast<double>(out.biSizeImage) == expected) return true;
  return (out.biWidth == 176 && out.biHeight == 144 && out.biSizeImage == 9792) ||
         (out.biWidth == 240 && out.biHeight == 180 && out.biSizeImage == 16560);
}

// Only the whole source image can be decompressed: origin 0, extents the input's size (-1
// standing for it).
bool IsWholeSource(const ICDECOMPRESSEX& args) {
  const BITMAPINFOHEADER* in = args.lpbiSrc;
  const LONG dxSrc = args.dxSrc == -1 ? in->biWidth : args.dxSrc;
  const LONG dySrc = args.dySrc == -1 ? in->biHeight : args.dySrc;
  return args.xSrc == 0 && args.ySrc == 0 && dxSrc == in->biWidth && dySrc == in->biHeight;
}

}  // namespace

bool IsAcceptedFrameSize(LONG width, LONG height) { return FindOutputSize(width, height) != nullptr; }

CodecInstance* OpenCodecInstance(ICOPEN* icopen) {
  if (icopen->fccType != ICTYPE_VIDEO) return nullptr;
  auto* instance = static_cast<CodecInstance*>(LocalAlloc(LMEM_ZEROINIT, sizeof(CodecInstance)));
  if (instance == nullptr) {
    icopen->dwError = ICERR_MEMORY;
    return nullptr;
  }
  instance->fccType = ICTYPE_VIDEO;
  instance->openFlags = icopen->dwFlags;
  instance->compressActive = 0;
  instance->decompressActive = 0;
  instance->drawActive = 0;
  SetCodecState(instance, nullptr, 0);
  icopen->dwError = ICERR_OK;
  return instance;
}

LRESULT CloseCodecInstance(CodecInstance* instance) {
  if (instance->compressActive) instance->compressActive = 0;
  if (instance->decompressActive) DecompressEnd(instance);
  if (instance->drawActive) instance->drawActive = 0;
  LocalFree(instance);
  return 1;
}

LRESULT GetCodecInfo(ICINFO* info, LPARAM size) {
  if (info == nullptr) return kInfoSize;
  if (size < kInfoSize) return 0;
  info->dwSize = kInfoSize;
  info->fccType = ICTYPE_VIDEO;
  info->fccHandler = kFourCcKwj6;
  info->dwFlags = 0;
  info->dwVersion = 0x10000;
  info->dwVersionICM = ICVERSION;
  CopyWide(info->szName, kCodecName);
  CopyWide(info->szDescription, kCodecDescription);
  return kInfoSize;  // szDriver stays as the caller set it
}

LRESULT GetCodecState(const CodecInstance* instance, void* buffer, LPARAM size) {
  if (buffer == nullptr || size == 0) return kStateSize;
  if (size < kStateSize) return 0;
  *static_cast<CodecState*>(buffer) = instance->state;
  return kStateSize;
}

LRESULT SetCodecState(CodecInstance* instance, const void* block, LPARAM size) {
  if (block == nullptr) {
    instance->state = kDefaultCodecState;
    return kStateSize;
  }
  // The size is looked at first, so that the tag is never read from a block shorter than it.
  if (size < kStateSize) return 0;
  const CodecState* state = static_cast<const CodecState*>(block);
  if (state->stateTag != kFourCcKwj6) return 0;
  instance->state = *state;
  return kStateSize;
}

bool HoldsBitmapInfoHeader(const BITMAPINFOHEADER* header) {
  return header != nullptr && header->biSize >= sizeof(BITMAPINFOHEADER);
}

// The size first: no field is read from a header shorter than a BITMAPINFOHEADER.
LRESULT CheckInputFormat(const BITMAPINFOHEADER* input) {
  if (input == nullptr || input->biSize != sizeof(BITMAPINFOHEADER)) return ICERR_BADFORMAT;
  if (input->biBitCount != 9 && input->biBitCount != 12 && input->biBitCount != 16) return ICERR_BADFORMAT;
  if (input->biCompression != kFourCcKwj6) return ICERR_BADFORMAT;
  return ICERR_OK;
}

LRESULT DecompressGetFormat(const BITMAPINFOHEADER* input, BITMAPINFOHEADER* output) {
  const LRESULT check = CheckInputFormat(input);
  if (check != ICERR_OK) return check;
  if (output == nullptr) return static_cast<LRESULT>(sizeof(BITMAPINFOHEADER) + 4 * static_cast<LRESULT>(input->biClrUsed));
  output->biSize = sizeof(BITMAPINFOHEADER);
  output->biWidth = input->biWidth;
  output->biHeight = input->biHeight;
  output->biPlanes = 1;
  output->biBitCount = 24;
  output->biCompression = BI_RGB;
  output->biSizeImage = static_cast<DWORD>(input->biWidth) * static_cast<DWORD>(input->biHeight) * 3u;
  output->biXPelsPerMeter = 0;
  output->biYPelsPerMeter = 0;
  output->biClrUsed = 0;
  output->biClrImportant = 0;
  return ICERR_OK;
}

// The codec has no palettised output: the answer is always ICERR_BADFORMAT.
LRESULT DecompressGetPalette(const BITMAPINFOHEADER* input, const BITMAPINFOHEADER* output) {
  const LRESULT check = CheckInputFormat(input);
  if (check != ICERR_OK) return check;
  // Whatever the output (an 8-bit one included), the input's bit count is never 8; the output
  // is not even read.
  (void)output;
  return ICERR_BADFORMAT;
}

ICDECOMPRESSEX DecompressArgsOf(BITMAPINFOHEADER* input, BITMAPINFOHEADER* output) {
  ICDECOMPRESSEX args{};
  args.lpbiSrc = input;
  args.lpbiDst = output;
  args.dxSrc = args.dySrc = -1;
  args.dxDst = args.dyDst = -1;
  return args;
}

namespace {

// What every check starts with: the input format, and the whole source image asked for.
LRESULT CheckSource(const ICDECOMPRESSEX& args) {
  const LRESULT check = CheckInputFormat(args.lpbiSrc);
  if (check != ICERR_OK) return check;
  return IsWholeSource(args) ? ICERR_OK : ICERR_BADPARAM;
}

}  // namespace

LRESULT DecompressQuery(const ICDECOMPRESSEX& args) {
  const LRESULT source = CheckSource(args);
  if (source != ICERR_OK) return source;
  const BITMAPINFOHEADER* in = args.lpbiSrc;
  const LONG dxSrc = in->biWidth;
  const LONG dySrc = in->biHeight;
  const BITMAPINFOHEADER* out = args.lpbiDst;
  if (out == nullptr) return ICERR_OK;
  // An output header shorter than a BITMAPINFOHEADER has none of the fields the rules look at.
  if (!HoldsBitmapInfoHeader(out)) return ICERR_BADFORMAT;
  // The height's absolute value in unsigned arithmetic, which holds it for every stored height.
  const DWORD storedHeight = static_cast<DWORD>(out->biHeight);
  const DWORD absHeight = out->biHeight < 0 ? 0u - storedHeight : storedHeight;
  const DWORD dxDst = static_cast<DWORD>(args.dxDst == -1 ? out->biWidth : args.dxDst);
  const DWORD dyDst = args.dyDst == -1 ? absHeight : static_cast<DWORD>(args.dyDst);

  const DWORD w = static_cast<DWORD>(in->biWidth);
  const DWORD h = static_cast<DWORD>(in->biHeight);
  DWORD expectedInput = w * h * 2;
  if (in->biBitCount == 9) expectedInput = w * h * 9 / 8;
  if (in->biBitCount == 12) expectedInput = w * h * 3 / 2;
  const DWORD expectedOutput = dxDst * dyDst * 3;

  // An output is accepted when it is a plain RGB header of at least 24 bits whose image sizes
  // are the exact ones of both formats, or when its image size is one the input's bit count
  // allows.
  const bool exactSizes = out->biCompression == BI_RGB && out->biBitCount >= 24 &&
                          out->biSize == sizeof(BITMAPINFOHEADER) && in->biSizeImage == expectedInput &&
                          out->biSizeImage == expectedOutput;
  const bool sizeTableRow = (in->biBitCount == 9 || in->biBitCount == 16) && MatchesSizeTableRow(*out);
  const bool twelveBitSize = in->biBitCount == 12 && MatchesTwelveBitRule(*out);
  if (!exactSizes && !sizeTableRow && !twelveBitSize) return ICERR_BADFORMAT;

  if (!IsAcceptedFrameSize(dxSrc, dySrc)) return ICERR_BADFORMAT;
  // The output is exactly the source size: no stretching, and no top-down output.
  if (!IsAcceptedFrameSize(out->biWidth, out->biHeight) || out->biWidth != dxSrc) return ICERR_BADFORMAT;
  return ICERR_OK;
}

LRESULT CheckFrameFormats(const ICDECOMPRESSEX& args) {
  const LRESULT source = CheckSource(args);
  if (source != ICERR_OK) return source;
  const BITMAPINFOHEADER* in = args.lpbiSrc;
  const BITMAPINFOHEADER* out = args.lpbiDst;
  if (!IsAcceptedFrameSize(in->biWidth, in->biHeight) || !HoldsBitmapInfoHeader(out)) return ICERR_BADFORMAT;
  if (out->biWidth != in->biWidth || out->biHeight != in->biHeight) return ICERR_BADFORMAT;
  return ICERR_OK;
}

// A begin is a promise to decompress into a format, so it needs one: a null output header,
// which the query alone accepts, is refused here.
LRESULT DecompressBegin(CodecInstance* instance, const ICDECOMPRESSEX& args) {
  const LRESULT query = DecompressQuery(args);
  if (query != ICERR_OK) return query;
  if (args.lpbiDst == nullptr) return ICERR_BADFORMAT;
  instance->decompressActive = 1;
  return ICERR_OK;
}

LRESULT DecompressEnd(CodecInstance* instance) {
  if (!instance->decompressActive) return ICERR_ERROR;
  instance->decompressActive = 0;
  return ICERR_OK;
}
