// The decoder's working memory and its one-time table set-up.
#include "decoder/decode_frame.h"

namespace {

uint8_t* Obtain(DecoderState& state, uint32_t bytes) {
  return static_cast<uint8_t*>(state.allocator.allocate(state.allocator.context, bytes));
}

// Takes the pointer by reference so that the state's own field becomes null; a second release, or
// one after a set-up that stopped halfway, skips the blocks that are not there.
template <typename T>
void Release(DecoderState& state, T*& block) {
  if (block != nullptr) state.allocator.release(state.allocator.context, block);
  block = nullptr;
}

// The line table points into the working frame, so a geometry key that outlived the buffer would
// let SetDecodeGeometry answer from its cache with stale row addresses.
void ResetKeys(DecoderState& state) {
  state.currentWidth = 0;
  state.currentHeight = 0;
  state.currentQuantSet = -1;
  state.currentLayout = kNoLayout;
}

}  // namespace

bool AllocDecoderBuffers(DecoderState& state) {
  // The decompressor never runs the RGB decoder and scales in buffers of its own.
  const bool driver = state.variant == kDriverVariant;
  if (driver) {
    // A block already held is kept, so a repeated call obtains only what is absent.
    if (state.scratchA == nullptr) state.scratchA = Obtain(state, kScratchSize);
    if (state.scratchB == nullptr) state.scratchB = Obtain(state, kScratchSize);
  }
  if (state.workingFrame == nullptr) state.workingFrame = Obtain(state, kWorkingFrameSize);
  const bool buffers =
      state.workingFrame != nullptr && (!driver || (state.scratchA != nullptr && state.scratchB != nullptr));
  // Table building is tried only once the buffers exist.
  if (!buffers || (driver && !BuildRgbDecodeTables(state))) {
    FreeDecoderBuffers(state);
    return false;
  }
  SetDecoderInput(state, nullptr, 0, 0);
  ResetKeys(state);
  BuildPlanarToRgbTables(state.planarToRgb, driver ? kDriverChromaToRgb : kCodecChromaToRgb, state.kernels);
  return true;
}

void FreeDecoderBuffers(DecoderState& state) {
  Release(state, state.scratchA);
  Release(state, state.scratchB);
  Release(state, state.workingFrame);
  Release(state, state.rgbTables);
  ResetKeys(state);
}
