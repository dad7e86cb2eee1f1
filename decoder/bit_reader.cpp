/*
 * Loads a frame's first four bytes into a full 32-bit window, so no refill is needed until more
 * than 16 bits are consumed.
 */
#include "decoder/bit_reader.h"

void PrimeBitReader(BitReader& reader, const uint8_t* start, uint32_t length, uint32_t readable) {
  uint32_t window = 0;
  for (uint32_t i = 0; i < 4; ++i) {
    // With only two readable bytes, AB and CD, the window becomes 0xABCD0000.
    window = (window << 8) | (i < readable ? start[i] : 0u);
  }
  reader.window = window;
  reader.validBits = 32;
  reader.start = start;
  reader.fetched = 4;
  reader.length = length;
  reader.readable = readable;
}

void PrimeBitReader(DecoderState& state) {
  PrimeBitReader(state.reader, state.inputStream, state.inputLength, state.inputReadable);
  state.predictors[0] = 0;
  state.predictors[1] = 0;
  state.predictors[2] = 0;
}
