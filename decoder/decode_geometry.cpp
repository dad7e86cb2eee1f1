// The geometry and quantisation-set caches of the decoder state.
#include "decoder/decode_frame.h"

namespace {

struct GeometryRow {
  int16_t width;
  int16_t height;
  bool planar;  // whether the planar layout supports this size
};

constexpr GeometryRow kGeometries[] = {
    {160, 112, true},
    {320, 240, true},
    {640, 480, true},
    {1024, 768, false},
};

bool Supported(int32_t width, int32_t height, int32_t layout) {
  if (layout != kRgbLayout && layout != kPlanarLayout) return false;
  for (const GeometryRow& g : kGeometries) {
    if (g.width == width && g.height == height) return layout == kRgbLayout || g.planar;
  }
  return false;
}

}  // namespace

const OutputSize* FindOutputSize(int32_t width, int32_t height) {
  for (const OutputSize& size : kOutputSizes) {
    if (size.width == width && size.height == height) return &size;
  }
  return nullptr;
}

bool SelectQuantSet(DecoderState& state, int32_t set) {
  // "No set" (-1) is never current: only a set of 0 to 3 is answered from the cache.
  if (set >= 0 && set == state.currentQuantSet) return true;
  if (!LoadQuantSetMultipliers(state, set)) return false;
  state.currentQuantSet = static_cast<int16_t>(set);
  return true;
}

bool SetDecodeGeometry(DecoderState& state, int32_t width, int32_t height, int32_t layout) {
  // With no geometry current (after set-up or a rejected one) nothing matches the cache. The
  // width selects the height, so the cache answers only for that height too: a caller's other
  // height is rejected below instead of being decoded at the cached one.
  if (state.currentLayout != kNoLayout && width == state.currentWidth && height == state.currentHeight &&
      layout == state.currentLayout) {
    return true;
  }
  if (!Supported(width, height, layout) || state.workingFrame == nullptr) {
    state.currentWidth = 0;
    state.currentHeight = 0;
    state.currentLayout = kNoLayout;
    return false;
  }
  state.currentWidth = static_cast<int16_t>(width);
  state.currentHeight = static_cast<int16_t>(height);
  state.currentLayout = layout;
  uint8_t* const buffer = state.workingFrame;
  if (layout == kRgbLayout) {
    for (int32_t r = 0; r < height; ++r) state.lineTable[r] = buffer + (height - 1 - r) * width * 3;
    return true;
  }
  const int32_t chromaWidth = width / 2;
  const int32_t chromaRows = height / 2;
  uint8_t* const cb = buffer + width * height;
  uint8_t* const cr = buffer + width * height * 5 / 4;
  for (int32_t r = 0; r < height; ++r) state.lineTable[r] = buffer + r * width;
  for (int32_t r = 0; r < chromaRows; ++r) {
    state.lineTable[height + r] = cb + r * chromaWidth;
    state.lineTable[height + chromaRows + r] = cr + r * chromaWidth;
  }
  return true;
}
