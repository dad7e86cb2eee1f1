/*
 * Creates and destroys the decoder's state record and fills the tables its variant needs. Creation
 * takes one zeroed block from the caller's allocator and keeps a copy of that allocator inside it,
 * which table building and the final release go through. LoadQuantSetMultipliers overwrites the
 * multipliers in place and leaves the current-set key to its caller. SetDecoderInput stores only a
 * pointer, so the stream must stay valid while it is decoded.
 */
#include "decoder/decoder_state.h"

#include "decoder/quant_tables.h"

DecoderState* CreateDecoderState(DecoderVariant variant, const DecoderAllocator& allocator) {
  void* block = allocator.allocate(allocator.context, sizeof(DecoderState));
  if (block == nullptr) return nullptr;
  __builtin_memset(block, 0, sizeof(DecoderState));
  auto* state = static_cast<DecoderState*>(block);
  state->variant = variant;
  state->kernels = ChooseDecoderKernels();
  state->allocator = allocator;
  // Zeroing alone would make these two keys read as kRgbLayout and quantisation set 0, and
  // SelectQuantSet would then accept set 0 without building its multipliers.
  state->currentLayout = kNoLayout;
  state->currentQuantSet = -1;
  return state;
}

void DestroyDecoderState(DecoderState* state) {
  if (state == nullptr) return;
  // Copied out first because the last release frees the record that holds it.
  const DecoderAllocator allocator = state->allocator;
  void* blocks[] = {state->workingFrame, state->scratchA, state->scratchB, state->rgbTables};
  for (void* block : blocks) {
    if (block != nullptr) allocator.release(allocator.context, block);
  }
  allocator.release(allocator.context, state);
}

bool BuildRgbDecodeTables(DecoderState& state) {
  if (state.rgbTables != nullptr) return true;
  void* block = state.allocator.allocate(state.allocator.context, sizeof(RgbDecodeTables));
  if (block == nullptr) return false;
  auto* t = static_cast<RgbDecodeTables*>(block);
  auto clamp = [](int32_t v) { return static_cast<int16_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
  // Arithmetic shifts give floor(v / 65536) for negative products too.
  for (int32_t y = 0; y < 256; ++y) {
    // With Y 100 and Cr 200, 72 * 91881 >> 16 is 100, giving 200; Cr 255 adds 178, and 278 is
    // clamped to 255.
    for (int32_t c = 0; c < 256; ++c) t->red[y][c] = clamp(y + (((c - 128) * 91881) >> 16));
  }
  for (int32_t y = 0; y < 256; ++y) {
    for (int32_t c = 0; c < 256; ++c) t->blue[y][c] = clamp(y + (((c - 128) * 116129) >> 16));
  }
  for (int32_t c = 0; c < 256; ++c) t->greenCb[c] = static_cast<int16_t>(((c - 128) * 22554) >> 16);
  for (int32_t c = 0; c < 256; ++c) t->greenCr[c] = static_cast<int16_t>(((c - 128) * 46802) >> 16);
  for (int32_t i = 0; i < 800; ++i) {
    t->range[i] = static_cast<uint8_t>(clamp(i - kRangeTableOrigin));
  }
  state.rgbTables = t;
  return true;
}

bool LoadQuantSetMultipliers(DecoderState& state, int set) {
  if (set < 0 || set >= kQuantSetCount) return false;
  // Each set owns two neighbouring tables: set 2 reads 4 for luma and 5 for chroma.
  const uint8_t* luma = kQuantBaseTables.table[2 * set];
  const uint8_t* chroma = kQuantBaseTables.table[2 * set + 1];
  if (state.variant == kCodecVariant) {
    BuildCodecMultipliers(luma, state.lumaMultipliers);
    BuildCodecMultipliers(chroma, state.chromaMultipliers);
  } else {
    BuildDriverMultipliers(luma, state.lumaMultipliers);
    BuildDriverMultipliers(chroma, state.chromaMultipliers);
  }
  return true;
}

void SetDecoderInput(DecoderState& state, const uint8_t* stream, uint32_t length, uint32_t readable) {
  state.inputStream = stream;
  state.inputLength = length;
  state.inputReadable = readable;
}
