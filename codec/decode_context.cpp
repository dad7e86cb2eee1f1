// The process-wide decode context and the frame path of the decompressor: header checks, the
// decoder run into planes, defect repair, scaling, gamma and the conversion to RGB24.
#include "codec/decode_context.h"

#include <cmath>

#include "codec/decompress.h"
#include "codec/negotiation.h"
#include "decoder/decode_frame.h"
#include "decoder/defect_fix.h"
#include "decoder/frame_format.h"
#include "decoder/gamma.h"
#include "decoder/planar_to_rgb.h"
#include "decoder/scaling.h"

namespace {

constexpr SIZE_T kPictureBufferSize = 921600;  // a 640 × 480 picture at 3 bytes per pixel

struct DecodeContext {
  bool exists;
  DecoderState* decoder;
  LONG codedWidth, codedHeight;
  LONG outputWidth, outputHeight;
  uint8_t* codedImage;
  uint8_t* scaleA;
  uint8_t* scaleB;
  DecodeSettings settings;
};

DecodeContext g_context = {};

// The gamma table in use and the level it was computed for (0: none yet). Survives the context.
uint8_t g_gammaTable[256];
int g_gammaTableLevel = 0;

void* AllocateFromGlobal(void*, size_t bytes) { return GlobalAlloc(GMEM_FIXED, bytes); }
void ReleaseToGlobal(void*, void* block) { GlobalFree(block); }
constexpr DecoderAllocator kAllocator = {AllocateFromGlobal, ReleaseToGlobal, nullptr};

uint8_t* AllocatePicture() { return static_cast<uint8_t*>(GlobalAlloc(GMEM_FIXED, kPictureBufferSize)); }

void FreePicture(uint8_t*& buffer) {
  if (buffer != nullptr) GlobalFree(buffer);
  buffer = nullptr;
}

// Curve min(level, 9): entry i = floor(255 × (i × c)^(1 / g)), c = 1/255, g = 1 + 0.2 × curve,
// in double precision.
void BuildGammaTable(int level) {
  constexpr double kExponents[10] = {1.0, 1.2, 1.4, 1.6, 1.8, 2.0, 2.2, 2.4, 2.6, 2.8};
  const int curve = level > 9 ? 9 : level;
  const double c = 1.0 / 255.0;
  for (int i = 0; i < 256; ++i)
    g_gammaTable[i] = static_cast<uint8_t>(std::floor(255.0 * std::pow(i * c, 1.0 / kExponents[curve])));
  g_gammaTableLevel = level;
}

bool IsEmptyFrameMarker(const uint8_t* sample) {
  for (uint32_t i = 0; i < kEmptyFrameMarkerSize; ++i)
    if (sample[i] != kEmptyFrameMarker[i]) return false;
  return true;
}

// Step 9: the picture at the output size, in the context's buffers. Null when it cannot be made.
const uint8_t* ScaleToOutput(LONG w, LONG h) {
  DecodeContext& c = g_context;
  const bool scaled = c.codedWidth != w || c.codedHeight != h;
  if (!scaled) return c.codedImage;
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

}  // namespace

bool DecodeContextExists() { return g_context.exists; }

void ReleaseDecodeContext() {
  DecodeContext& c = g_context;
  FreePicture(c.codedImage);
  FreePicture(c.scaleA);
  FreePicture(c.scaleB);
  if (c.decoder != nullptr) {
    FreeDecoderBuffers(*c.decoder);
    DestroyDecoderState(c.decoder);
  }
  c = DecodeContext{};
}

bool CreateDecodeContext(LONG width, LONG height) {
  ReleaseDecodeContext();
  DecodeContext& c = g_context;
  c.decoder = CreateDecoderState(kCodecVariant, kAllocator);
  bool ok = c.decoder != nullptr && AllocDecoderBuffers(*c.decoder);
  LONG codedWidth = 0, codedHeight = 0;
  ok = ok && CodedSizeForWidth(width, &codedWidth, &codedHeight);
  if (ok) {
    c.codedImage = AllocatePicture();
    ok = c.codedImage != nullptr;
    if (ok && (codedWidth != width || codedHeight != height)) {
      c.scaleA = AllocatePicture();
      c.scaleB = AllocatePicture();
      ok = c.scaleA != nullptr && c.scaleB != nullptr;
    }
  }
  if (!ok) {
    ReleaseDecodeContext();
    return false;
  }
  c.exists = true;
  return true;
}

bool DecompressFrame(const BITMAPINFOHEADER* input, const uint8_t* sample, DWORD sampleSize,
                     const BITMAPINFOHEADER*, uint8_t* picture) {
  const LONG w = input->biWidth;
  const LONG h = input->biHeight;
  // 1. No data, or the empty-frame marker the capture driver sends when it has no frame.
  if (sample == nullptr || sampleSize < kEmptyFrameMarkerSize || IsEmptyFrameMarker(sample)) return false;
  if (!IsAcceptedFrameSize(w, h)) return false;
  // 2, 3. The context, sized by the first frame; the coded size for the format width.
  if (!g_context.exists && !CreateDecodeContext(w, h)) return false;
  DecodeContext& c = g_context;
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
  const uint8_t* scaled = ScaleToOutput(w, h);
  if (scaled == nullptr) return false;
  uint8_t* planes = const_cast<uint8_t*>(scaled);
  // 10. Gamma on the luma plane.
  const int level = c.settings.gammaLevel;
  if (level != 0) {
    if (level != g_gammaTableLevel) BuildGammaTable(level);
    ApplyGammaToLuma(g_gammaTable, planes, w, h);
  }
  // 11. Bottom-up RGB24 into the application's buffer: the only write to it.
  ConvertPlanarToRgb24(decoder.planarToRgb, planes, picture, w, h);
  return true;
}
