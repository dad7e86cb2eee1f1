// The block placement over the SSE4.1 forms that the frame loops of block_loops_sse41.cpp and
// block_loops_sse41_bmi2.cpp are built on (decoder/block_decoder_loop.h): the inverse DCT into
// rows or into sample blocks, and the macroblock conversion. Internal linkage: each file compiles
// it for its own instruction sets.
#pragma once

#include "decoder/block_decoder_loop.h"
#include "decoder/simd/inverse_dct_blocks.h"
#include "decoder/simd/rgb_rows_shuffled.h"

namespace {

struct Sse41Lanes {
  static void ToRows(const int16_t* coefficients, const int16_t* multipliers, uint8_t* const* rows, int column) {
    InverseDct(coefficients, multipliers, RowSink{rows, column});
  }
  static void ToSamples(const int16_t* coefficients, const int16_t* multipliers, uint8_t* samples) {
    InverseDct(coefficients, multipliers, BlockSink{samples});
  }
  static void ToRgb(const RgbDecodeTables&, const uint8_t samples[6][64], uint8_t* const* rows, int32_t offset) {
    ConvertMacroblockInDecoder<StoreRow>(samples, rows, offset);
  }
};

}  // namespace
