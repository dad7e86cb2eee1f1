// The block placement over the SSE4.1 forms that the frame loops of block_loops_sse41.cpp and
// block_loops_sse41_bmi2.cpp are built on (decoder/block_decoder_loop.h): the inverse DCT into
// rows or into sample blocks, its even samples of two blocks, and the macroblock conversion.
// Internal linkage: each file compiles it for its own instruction sets.
#pragma once

#include "decoder/block_decoder_loop.h"
#include "decoder/simd/inverse_dct_even.h"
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
  static void EvenPairToRows(const int16_t* first, const int16_t* second, const int16_t* multipliers,
                             uint8_t* const* firstRows, int firstColumn, uint8_t* const* secondRows,
                             int secondColumn) {
    InverseDctEvenPair(first, second, multipliers, firstRows, firstColumn, secondRows, secondColumn);
  }
};

}  // namespace
