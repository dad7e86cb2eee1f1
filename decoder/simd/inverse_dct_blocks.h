// The inverse DCT of one block on 128-bit registers (decoder/simd/inverse_dct_lanes.h), shared by
// the SSE2 form and the SSE4.1 form, which differ only in the instructions each file is compiled
// for: the dequantisation of the rows and where the samples go.
//
// Every function here has internal linkage: each form's file compiles them for its own
// instruction set.
#pragma once

#include <cstdint>

#include "decoder/simd/inverse_dct_lanes.h"

namespace {

// Row r of the dequantised block: the low 16 bits of each product.
inline __m128i Dequantised(const int16_t* coefficients, const int16_t* multipliers, int r) {
  const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coefficients + 8 * r));
  const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(multipliers + 8 * r));
  return _mm_mullo_epi16(c, m);
}

// Samples into a 64-byte row-major block.
struct BlockSink {
  uint8_t* samples;
  // Rows r and r + 1, the low and the high half of the register.
  void Pair(int r, __m128i rows) const {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(samples + 8 * r), rows);
  }
};

// Samples row r at rows[r] + column.
struct RowSink {
  uint8_t* const* rows;
  int column;
  void Pair(int r, __m128i pair) const {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(rows[r] + column), pair);
    _mm_storeh_pd(reinterpret_cast<double*>(rows[r + 1] + column), _mm_castsi128_pd(pair));
  }
};

template <typename Sink>
__attribute__((always_inline)) inline void InverseDct(const int16_t* coefficients, const int16_t* multipliers,
                                                      const Sink& out) {
  // Written out row by row: a loop here leaves the rows in memory instead of in registers.
  __m128i v[8] = {Dequantised(coefficients, multipliers, 0), Dequantised(coefficients, multipliers, 1),
                  Dequantised(coefficients, multipliers, 2), Dequantised(coefficients, multipliers, 3),
                  Dequantised(coefficients, multipliers, 4), Dequantised(coefficients, multipliers, 5),
                  Dequantised(coefficients, multipliers, 6), Dequantised(coefficients, multipliers, 7)};
  InverseDctLanes(v, out);
}

}  // namespace
