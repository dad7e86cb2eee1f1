#include "codec/decompress.h"

#include <cmath>

#include "codec/decode_context.h"
#include "codec/negotiation.h"
#include "decoder/decode_frame.h"
#include "decoder/defect_fix.h"
#include "decoder/frame_format.h"
#include "decoder/gamma.h"
#include "decoder/planar_to_rgb.h"
#include "decoder/scaling.h"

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

// Curve min(level, 9): entry i = floor(255 × (i × c)^(1 / g)), c = 1/255 and g the double
// nearest to 1 + 0.2 × curve, in double precision.
void BuildGammaTable(DecodeContext& c, int level) {
  constexpr double kExponents[10] = {1.0, 1.2, 1.4, 1.6, 1.8, 2.0, 2.2, 2.4, 2.6, 2.8};
  const int curve = level > 9 ? 9 : level;
  const double step = 1.0 / 255.0;
  for (int i = 0; i < 256; ++i)
    c.gammaTable[i] = static_cast<uint8_t>(std::floor(255.0 * std::pow(i * step, 1.0 / kExponents[curve])));
  c.gammaTableLevel = level;
}

// The planar picture at the output size, made in the context's buffers; null when it needs
// scaling and the context has no scale buffers.
uint8_t* ScaleToOutput(DecodeContext& c, LONG w, LONG h) {
  if (c.codedWidth == w && c.codedHeight == h) return c.codedImage;
  if (c.scaleA == nullptr || c.scaleB == nullptr) return nullptr;
  if (w == 128) {
    StretchPlanar(c.codedImage, c.scaleA, 160, 112, 160, 120);
    ScalePlanar(c.scaleA, c.scaleB, 160, 120, 128, 96);
  } else if (w == 176) {
    ShrinkPlanar(c.codedImage, c.scaleA, 320, 240, 160, 120);
    ScalePlanar(c.scaleA, c.scaleB, 160, 120, 176, 144);
  } else {
    ScalePlanar(c.codedImage, c.scaleB, c.codedWidth, c.codedHeight, w, h);
  }
  return c.scaleB;
}

// One frame, its formats already checked (an accepted size, the output the input's size):
// false, with the output untouched, when it cannot be decoded. sampleSize is the number of bytes
// the application passed at input; no read goes beyond them.
bool DecompressFrame(const BITMAPINFOHEADER* input, const uint8_t* sample, DWORD sampleSize, uint8_t* picture) {
  const LONG w = input->biWidth;
  const LONG h = input->biHeight;
  // 1. No data, or the empty-frame marker the capture driver sends when it has no frame.
  if (sample == nullptr || sampleSize < kEmptyFrameMarkerSize || IsEmptyFrameMarker(sample)) return false;
  // 2, 3. The context, sized by the first frame; the coded size for the format width.
  DecodeContext& c = TheDecodeContext();
  if (!c.exists && !CreateDecodeContext(w, h)) return false;
  if (!CodedSizeForWidth(w, &c.codedWidth, &c.codedHeight)) return false;
  c.outputWidth = w;
  c.outputHeight = h;
  // 4, 5. Header, settings and selector. Every read stays inside the sampleSize bytes the
  // application passed, and a frame whose stored length reaches past them is refused.
  AcceptedFrame frame;
  if (AcceptDeliveredFrame(sample, sampleSize, &frame) != kFrameAccepted) return false;
  if (static_cast<uint64_t>(kFrameHeaderSize) + frame.streamLength > sampleSize) return false;
  c.settings = frame.settings;
  DecoderState& decoder = *c.decoder;
  if (!SelectQuantSet(decoder, frame.selector)) return false;
  // 6, 7. The coded picture, planar, at the coded size.
  if (!SetDecodeGeometry(decoder, c.codedWidth, c.codedHeight, kPlanarLayout)) return false;
  if (!RunDecoder(decoder, frame.stream, frame.streamLength, frame.readable, c.codedImage, kPlanarDecoderKind))
    return false;
  // 8. Defect repair at the coded size, before scaling.
  if (DefectListIsActive(c.settings.defectList))
    FixDefectPixels(c.settings.defectList, c.codedImage, c.codedWidth, c.codedHeight, decoder.debugPrint);
  // 9. The picture at the output size.
  uint8_t* planes = ScaleToOutput(c, w, h);
  if (planes == nullptr) return false;
  // 10. Gamma on the luma plane.
  const int level = c.settings.gammaLevel;
  if (level != 0) {
    if (level != c.gammaTableLevel) BuildGammaTable(c, level);
    ApplyGammaToLuma(c.gammaTable, planes, w, h);
  }
  // 11. Bottom-up RGB24 into the application's buffer: the only write to it.
  ConvertPlanarToRgb24(decoder.planarToRgb, planes, picture, w, h);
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

