#include "codec/decompress.h"

#include "codec/decode_context.h"
#include "codec/negotiation.h"
#include "decoder/decode_frame.h"
#include "decoder/frame_format.h"
#include "decoder/gamma.h"
#include "decoder/planar_to_rgb.h"

namespace {

// The output must be there and hold the whole picture: width × height × 3 bytes are written
// whatever image size the format declares, so a smaller declared size is refused.
bool OutputHoldsPicture(const BITMAPINFOHEADER* input, const BITMAPINFOHEADER* output, const void* picture) {
  if (output == nullptr || picture == nullptr) return false;
  if (output->biWidth != input->biWidth || output->biHeight != input->biHeight) return false;
  const uint64_t needed = static_cast<uint64_t>(input->biWidth) * static_cast<uint64_t>(input->biHeight) * 3u;
  return output->biSizeImage >= needed;
}

bool IsEmptyFrameMarker(const uint8_t* sample) {
  for (uint32_t i = 0; i < kEmptyFrameMarkerSize; ++i)
    if (sample[i] != kEmptyFrameMarker[i]) return false;
  return true;
}

// One frame, its formats already checked (an accepted size, the output the input's size):
// false, with the output untouched, when it cannot be decoded. sampleSize is the number of bytes
// the application passed at input; no read goes beyond them.
bool DecompressFrame(const BITMAPINFOHEADER* input, const uint8_t* sample, DWORD sampleSize, uint8_t* picture) {
  const LONG w = input->biWidth;
  const LONG h = input->biHeight;
  // No data, or the empty-frame marker the capture driver sends when it has no frame.
  if (sample == nullptr || sampleSize < kEmptyFrameMarkerSize || IsEmptyFrameMarker(sample)) return false;
  // The context is sized by the first frame; the coded size comes from the format width.
  DecodeContext& c = TheDecodeContext();
  if (!c.exists && !CreateDecodeContext(w, h)) return false;
  if (!CodedSizeForWidth(w, &c.codedWidth, &c.codedHeight)) return false;
  c.outputWidth = w;
  c.outputHeight = h;
  // Header, settings and selector. Every read stays inside the sampleSize bytes the application
  // passed, and a frame whose stored length reaches past them is refused.
  AcceptedFrame frame;
  if (AcceptDeliveredFrame(sample, sampleSize, &frame) != kFrameAccepted) return false;
  if (static_cast<uint64_t>(kFrameHeaderSize) + frame.streamLength > sampleSize) return false;
  c.settings = frame.settings;
  DecoderState& decoder = *c.decoder;
  if (!SelectQuantSet(decoder, frame.selector)) return false;
  if (!SetDecodeGeometry(decoder, c.codedWidth, c.codedHeight, kPlanarLayout)) return false;
  // A context made by a frame at its camera size has no scale buffers.
  const bool scaled = c.codedWidth != w || c.codedHeight != h;
  if (scaled && (c.scaleA == nullptr || c.scaleB == nullptr)) return false;
  // The planes at the output size, in the context's buffers; the frame's gamma level picks the
  // curve (levels above 9 take the last one).
  const int level = c.settings.gammaLevel;
  // Every successful run fills the coded image before anything reads it, so the decoder writes
  // into it directly.
  const PlanarChain chain = {c.codedImage, c.scaleA, c.scaleB,
                             level == 0 ? nullptr : kGammaCurves.curve[level > 9 ? 9 : level], true};
  const FrameStream stream = {frame.stream, frame.streamLength, frame.readable};
  int32_t rowGroup = 0;
  const uint8_t* planes = RunPlanarChain(decoder, c.settings, stream, chain, c.codedWidth,
                                         c.codedHeight, w, h, &rowGroup);
  if (planes == nullptr) return false;
  // Bottom-up RGB24 into the application's buffer: the only write to it. The rows a stretch
  // repeated (352 x 288, 176 x 144) are converted once.
  ConvertStretchedPlanarToRgb24(decoder.planarToRgb, planes, picture, w, h, rowGroup);
  return true;
}

}  // namespace

LRESULT Decompress(CodecInstance* instance, const ICDECOMPRESSEX& args) {
  // The formats of the call are checked every time. After a begin the query is not repeated,
  // but the frame is decoded as the call's own input says and written as its own output says,
  // so they must be formats the frame path serves, whatever was begun.
  bool implicitBegin = false;
  if (!instance->decompressActive) {
    const LRESULT begin = DecompressBegin(instance, args);
    if (begin != ICERR_OK) return begin;
    implicitBegin = true;
  } else {
    const LRESULT check = CheckFrameFormats(args);
    if (check != ICERR_OK) return check;
  }
  bool drawn = false;
  if (OutputHoldsPicture(args.lpbiSrc, args.lpbiDst, args.lpDst))
    drawn = DecompressFrame(args.lpbiSrc, static_cast<const uint8_t*>(args.lpSrc), args.lpbiSrc->biSizeImage,
                            static_cast<uint8_t*>(args.lpDst));
  if (implicitBegin) DecompressEnd(instance);
  return drawn ? ICERR_OK : ICERR_DONTDRAW;
}

