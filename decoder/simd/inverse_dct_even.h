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
// When both blocks are zero outside their top-left 4 x 4, their halves of the rows share one
// register, and one column pass serves both as well.
//
// Every function here has internal linkage: each form's file compiles them for its own
// instruction set.
#pragma once

#include <cstdint>

#include "decoder/simd/inverse_dct_blocks.h"

namespace {

// One block's dequantised rows, and which of them are zero.
struct DequantisedRows {
  __m128i v[8];
  __m128i upper;   // rows 4 to 7 or'ed
  __m128i middle;  // rows 1 to 3 or'ed
};

__attribute__((always_inline)) inline DequantisedRows DequantisedBlock(const int16_t* coefficients,
                                                                       const int16_t* multipliers) {
  DequantisedRows d = {{Dequantised(coefficients, multipliers, 0), Dequantised(coefficients, multipliers, 1),
                        Dequantised(coefficients, multipliers, 2), Dequantised(coefficients, multipliers, 3),
                        Dequantised(coefficients, multipliers, 4), Dequantised(coefficients, multipliers, 5),
                        Dequantised(coefficients, multipliers, 6), Dequantised(coefficients, multipliers, 7)},
                       Zero<__m128i>(), Zero<__m128i>()};
  d.upper = Or(Or(d.v[4], d.v[5]), Or(d.v[6], d.v[7]));
  d.middle = Or(Or(d.v[1], d.v[2]), d.v[3]);
  return d;
}

// One block's workspace rows 0, 2, 4 and 6 after its column pass, and whether workspace columns 4
// to 7 are zero.
struct EvenWorkspace {
  __m128i rows[4];
  bool rightHalfZero;
};

__attribute__((always_inline)) inline EvenWorkspace EvenColumnPass(DequantisedRows& d) {
  __m128i* const v = d.v;
  if (!AllZero(d.upper)) {
    Transform(v);
    return {{v[0], v[2], v[4], v[6]}, false};
  }
  if (AllZero(d.middle)) {
    // Only row 0: every workspace row is row 0.
    return {{v[0], v[0], v[0], v[0]}, AllZeroWhere(v[0], RightHalfLanes<__m128i>())};
  }
  const bool rightHalfZero = AllZeroWhere(Or(d.middle, v[0]), RightHalfLanes<__m128i>());
  TransformLanes<true>(v);
  return {{v[0], v[2], v[4], v[6]}, rightHalfZero};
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

// The row pass's output columns 0, 2, 4 and 6 (lanes 0 to 3: the first block's rows 0, 2, 4, 6;
// lanes 4 to 7: the second's) packed and stored.
__attribute__((always_inline)) inline void StoreEvenColumns(const __m128i v[8], uint8_t* const* firstRows,
                                                            int firstColumn, uint8_t* const* secondRows,
                                                            int secondColumn) {
  const __m128i p0 = PackSigned(SignedSamples(v[0]), SignedSamples(v[2]));  // column 0 | column 2
  const __m128i p1 = PackSigned(SignedSamples(v[4]), SignedSamples(v[6]));  // column 4 | column 6
  const __m128i q0 = UnpackLow8(p0, p1), q1 = UnpackHigh8(p0, p1);          // columns 0, 4 | 2, 6
  StoreEvenRows(LevelShifted(UnpackLow8(q0, q1)), firstRows, firstColumn);     // lanes 0 to 3
  StoreEvenRows(LevelShifted(UnpackHigh8(q0, q1)), secondRows, secondColumn);  // lanes 4 to 7
}

// Both blocks zero outside their top-left 4 x 4: register r holds row r of the first block in
// lanes 0 to 3 and of the second in lanes 4 to 7, and one column pass (of rows 4 to 7 zero)
// transforms both. Workspace columns 4 to 7 are zero; each half of workspace rows 0, 2, 4 and 6
// is transposed on its own into registers 0 to 3 (register c: column c of the first block's rows
// in lanes 0 to 3, of the second's in lanes 4 to 7), and the row pass drops inputs 4 to 7.
__attribute__((always_inline)) inline void EvenQuarters(const __m128i a[8], const __m128i b[8], __m128i v[8]) {
  __m128i w[8] = {UnpackLow64(a[0], b[0]), UnpackLow64(a[1], b[1]), UnpackLow64(a[2], b[2]), UnpackLow64(a[3], b[3])};
  TransformLanes<true>(w);
  const __m128i x = UnpackLow16(w[0], w[2]), y = UnpackLow16(w[4], w[6]);    // first block
  const __m128i xb = UnpackHigh16(w[0], w[2]), yb = UnpackHigh16(w[4], w[6]);  // second block
  const __m128i a01 = UnpackLow32(x, y), a23 = UnpackHigh32(x, y);    // columns 0 | 1, 2 | 3
  const __m128i b01 = UnpackLow32(xb, yb), b23 = UnpackHigh32(xb, yb);
  v[0] = UnpackLow64(a01, b01);
  v[1] = UnpackHigh64(a01, b01);
  v[2] = UnpackLow64(a23, b23);
  v[3] = UnpackHigh64(a23, b23);
  TransformLanes<true>(v);
}

__attribute__((always_inline)) inline void InverseDctEvenPair(const int16_t* first, const int16_t* second,
                                                              const int16_t* multipliers, uint8_t* const* firstRows,
                                                              int firstColumn, uint8_t* const* secondRows,
                                                              int secondColumn) {
  DequantisedRows a = DequantisedBlock(first, multipliers);
  DequantisedRows b = DequantisedBlock(second, multipliers);
  __m128i v[8];
  if (AllZero(Or(a.upper, b.upper))) {
    const __m128i middle = Or(a.middle, b.middle), top = Or(a.v[0], b.v[0]);
    if (AllZero(middle) && AllZeroWhere(top, AcLanes<__m128i>())) {
      // Both DC only: every sample of each block is its DC value's.
      StoreEvenRows(DcSamples(a.v[0]), firstRows, firstColumn);
      StoreEvenRows(DcSamples(b.v[0]), secondRows, secondColumn);
      return;
    }
    if (AllZeroWhere(Or(middle, top), RightHalfLanes<__m128i>())) {
      EvenQuarters(a.v, b.v, v);
      StoreEvenColumns(v, firstRows, firstColumn, secondRows, secondColumn);
      return;
    }
  }
  const EvenWorkspace wa = EvenColumnPass(a);
  const EvenWorkspace wb = EvenColumnPass(b);
  // Register c: workspace column c, lanes 0 to 3 from the first block's rows 0, 2, 4, 6 and
  // lanes 4 to 7 from the second's; the row pass leaves output column c there.
  v[0] = wa.rows[0], v[1] = wa.rows[1], v[2] = wa.rows[2], v[3] = wa.rows[3];
  v[4] = wb.rows[0], v[5] = wb.rows[1], v[6] = wb.rows[2], v[7] = wb.rows[3];
  if (wa.rightHalfZero && wb.rightHalfZero) {
    TransposeLeftHalf(v);
    TransformLanes<true>(v);
  } else {
    Transpose(v);
    Transform(v);
  }
  StoreEvenColumns(v, firstRows, firstColumn, secondRows, secondColumn);
}

}  // namespace
