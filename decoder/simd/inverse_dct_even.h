// The even samples of two blocks on 128-bit registers (InverseDctEvenPairToRowsScalar,
// decoder/inverse_dct.h): samples (2i, 2j) of the inverse DCT of each block, what a decode straight
// to half the camera's size keeps. The arithmetic is the full transform's
// (decoder/simd/inverse_dct_lanes.h), narrowed to what those samples read:
//   - the row pass of sample row r reads workspace row r alone, so each block's column pass need
//     give only workspace rows 0, 2, 4 and 6 (the odd outputs are never used, and the compiler
//     drops their last additions);
//   - the two blocks' even workspace rows fill one set of eight registers (block one's in rows 0
//     to 3, block two's in rows 4 to 7), so one transpose and one row pass serve both, and of the
//     row pass only output columns 0, 2, 4 and 6 are packed and stored, 4 bytes a kept row.
// The sparse blocks' shortcuts are those of the full transform: a column pass of rows 1 to 7
// zero copies row 0, one of rows 4 to 7 zero drops their terms; the row pass drops workspace
// columns 4 to 7 when both blocks have them zero; and two DC-only blocks store their DC samples.
//
// Every function here has internal linkage: each form's file compiles them for its own
// instruction set.
#pragma once

#include <cstdint>

#include "decoder/simd/inverse_dct_blocks.h"

namespace {

// One block's workspace rows 0, 2, 4 and 6 after its column pass, and what is known to be zero.
struct EvenWorkspace {
  __m128i rows[4];
  bool dcOnly;         // every entry but (0, 0) zero: every sample is the DC value's
  bool rightHalfZero;  // workspace columns 4 to 7 zero
};

__attribute__((always_inline)) inline EvenWorkspace EvenColumnPass(const int16_t* coefficients,
                                                                   const int16_t* multipliers) {
  __m128i v[8] = {Dequantised(coefficients, multipliers, 0), Dequantised(coefficients, multipliers, 1),
                  Dequantised(coefficients, multipliers, 2), Dequantised(coefficients, multipliers, 3),
                  Dequantised(coefficients, multipliers, 4), Dequantised(coefficients, multipliers, 5),
                  Dequantised(coefficients, multipliers, 6), Dequantised(coefficients, multipliers, 7)};
  const __m128i upper = Or(Or(v[4], v[5]), Or(v[6], v[7]));
  const __m128i middle = Or(Or(v[1], v[2]), v[3]);
  if (!AllZero(upper)) {
    Transform(v);
    return {{v[0], v[2], v[4], v[6]}, false, false};
  }
  if (AllZero(middle)) {
    // Only row 0: every workspace row is row 0.
    return {{v[0], v[0], v[0], v[0]}, AllZeroWhere(v[0], AcLanes<__m128i>()),
            AllZeroWhere(v[0], RightHalfLanes<__m128i>())};
  }
  const bool rightHalfZero = AllZeroWhere(Or(middle, v[0]), RightHalfLanes<__m128i>());
  TransformLanes<true>(v);
  return {{v[0], v[2], v[4], v[6]}, false, rightHalfZero};
}

// Four samples a row in the four 32-bit lanes of `samples`: lane i to rows[2 * i] + column.
__attribute__((always_inline)) inline void StoreEvenRows(__m128i samples, uint8_t* const* rows, int column) {
  const int32_t row0 = _mm_cvtsi128_si32(samples);
  const int32_t row2 = _mm_cvtsi128_si32(_mm_shuffle_epi32(samples, 0x55));
  const int32_t row4 = _mm_cvtsi128_si32(_mm_shuffle_epi32(samples, 0xAA));
  const int32_t row6 = _mm_cvtsi128_si32(_mm_shuffle_epi32(samples, 0xFF));
  __builtin_memcpy(rows[0] + column, &row0, 4);
  __builtin_memcpy(rows[2] + column, &row2, 4);
  __builtin_memcpy(rows[4] + column, &row4, 4);
  __builtin_memcpy(rows[6] + column, &row6, 4);
}

// The DC sample of a DC-only block, in every byte.
inline __m128i DcSamples(__m128i row0) {
  const __m128i b = PackSigned(SignedSamples(row0), row0);
  const __m128i dc = BroadcastLowWord(UnpackLow8(b, b));
  return LevelShifted(UnpackLow64(dc, dc));
}

__attribute__((always_inline)) inline void InverseDctEvenPair(const int16_t* first, const int16_t* second,
                                                              const int16_t* multipliers, uint8_t* const* firstRows,
                                                              int firstColumn, uint8_t* const* secondRows,
                                                              int secondColumn) {
  const EvenWorkspace a = EvenColumnPass(first, multipliers);
  const EvenWorkspace b = EvenColumnPass(second, multipliers);
  if (a.dcOnly && b.dcOnly) {
    StoreEvenRows(DcSamples(a.rows[0]), firstRows, firstColumn);
    StoreEvenRows(DcSamples(b.rows[0]), secondRows, secondColumn);
    return;
  }
  __m128i v[8] = {a.rows[0], a.rows[1], a.rows[2], a.rows[3], b.rows[0], b.rows[1], b.rows[2], b.rows[3]};
  // Register c: workspace column c, lanes 0 to 3 from the first block's rows 0, 2, 4, 6 and
  // lanes 4 to 7 from the second's; the row pass leaves output column c there.
  if (a.rightHalfZero && b.rightHalfZero) {
    TransposeLeftHalf(v);
    TransformLanes<true>(v);
  } else {
    Transpose(v);
    Transform(v);
  }
  const __m128i p0 = PackSigned(SignedSamples(v[0]), SignedSamples(v[2]));  // column 0 | column 2
  const __m128i p1 = PackSigned(SignedSamples(v[4]), SignedSamples(v[6]));  // column 4 | column 6
  const __m128i q0 = UnpackLow8(p0, p1), q1 = UnpackHigh8(p0, p1);          // columns 0, 4 | 2, 6
  StoreEvenRows(LevelShifted(UnpackLow8(q0, q1)), firstRows, firstColumn);     // lanes 0 to 3
  StoreEvenRows(LevelShifted(UnpackHigh8(q0, q1)), secondRows, secondColumn);  // lanes 4 to 7
}

}  // namespace
