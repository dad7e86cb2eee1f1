// The SSE2 form of the inverse DCT: the same 16-bit arithmetic on eight lanes at once. Each
// register holds one row of eight values; the column pass transforms all eight columns together,
// a transpose turns columns into registers for the row pass, and the samples, packed to bytes,
// are transposed back into rows. mul(x, K) is the multiply-high of x << 2 by K, additions wrap,
// the output uses the saturating add and the unsigned pack, so every byte equals the scalar
// form's.
//
// Sparse blocks skip work whose result is known exactly. T of (a, 0, 0, 0, 0, 0,
// 0, 0) is a in all eight outputs: t10 = t11 = a, t13 = 0, t12 = mul(0, K1) - 0 = 0, so
// e0 = e1 = e2 = e3 = a, and every odd term is a sum, difference or mul of zeros, so 0; each
// output is a + 0 or a - 0. And T of eight zeros is eight zeros. Hence, with d the dequantised
// block:
//   - rows 1 to 7 of d zero: the column pass copies row 0 into every workspace row, and the row
//     pass transforms that one row (eight identical rows); if row 0 is only its DC value, every
//     sample is the DC value's;
//   - columns 1 to 7 of d zero: workspace columns 1 to 7 are zero, so row r of the samples is
//     workspace entry (r, 0) in all eight places;
//   - rows 4 to 7 of d zero: the column pass drops the terms of its zero inputs; if columns 4 to 7
//     are zero as well, so are workspace columns 4 to 7, and the row pass drops them too.
#include "decoder/inverse_dct.h"
#include "decoder/simd/simd_forms.h"

#if defined(ZR_HAVE_SSE2_FORMS)

#include <emmintrin.h>

namespace {

inline __m128i Mul(__m128i x, __m128i k) { return _mm_mulhi_epi16(_mm_slli_epi16(x, 2), k); }

// The one-dimensional transform on eight lanes. With UpperZero, inputs 4 to 7 are known to be
// zero and the terms that add or subtract them are dropped: x + 0 and x - 0 are x, 0 - x is the
// wrapped negation, so every output is the full transform's.
template <bool UpperZero>
inline void TransformLanes(__m128i v[8]) {
  const __m128i k1 = _mm_set1_epi16(kIdctK1), k2 = _mm_set1_epi16(kIdctK2);
  const __m128i k3 = _mm_set1_epi16(kIdctK3), k4 = _mm_set1_epi16(kIdctK4);
  const __m128i t10 = UpperZero ? v[0] : _mm_add_epi16(v[0], v[4]);
  const __m128i t11 = UpperZero ? v[0] : _mm_sub_epi16(v[0], v[4]);
  const __m128i t13 = UpperZero ? v[2] : _mm_add_epi16(v[2], v[6]);
  const __m128i t12 = _mm_sub_epi16(Mul(UpperZero ? v[2] : _mm_sub_epi16(v[2], v[6]), k1), t13);
  const __m128i e0 = _mm_add_epi16(t10, t13);
  const __m128i e3 = _mm_sub_epi16(t10, t13);
  const __m128i e1 = _mm_add_epi16(t11, t12);
  const __m128i e2 = _mm_sub_epi16(t11, t12);
  const __m128i z13 = UpperZero ? v[3] : _mm_add_epi16(v[5], v[3]);
  const __m128i z10 = _mm_sub_epi16(UpperZero ? _mm_setzero_si128() : v[5], v[3]);
  const __m128i z11 = UpperZero ? v[1] : _mm_add_epi16(v[1], v[7]);
  const __m128i z12 = UpperZero ? v[1] : _mm_sub_epi16(v[1], v[7]);
  const __m128i o7 = _mm_add_epi16(z11, z13);
  const __m128i o11 = Mul(_mm_sub_epi16(z11, z13), k1);
  const __m128i o10 = _mm_add_epi16(Mul(z10, k4), Mul(z12, k2));
  const __m128i o12 = _mm_add_epi16(Mul(z10, k2), Mul(z12, k3));
  const __m128i o6 = _mm_sub_epi16(o12, o7);
  const __m128i o5 = _mm_sub_epi16(o11, o6);
  const __m128i o4 = _mm_add_epi16(o10, o5);
  v[0] = _mm_add_epi16(e0, o7);
  v[7] = _mm_sub_epi16(e0, o7);
  v[1] = _mm_add_epi16(e1, o6);
  v[6] = _mm_sub_epi16(e1, o6);
  v[2] = _mm_add_epi16(e2, o5);
  v[5] = _mm_sub_epi16(e2, o5);
  v[4] = _mm_add_epi16(e3, o4);
  v[3] = _mm_sub_epi16(e3, o4);
}

inline void Transform(__m128i v[8]) { TransformLanes<false>(v); }

inline void Transpose(__m128i v[8]) {
  const __m128i a0 = _mm_unpacklo_epi16(v[0], v[1]), a1 = _mm_unpackhi_epi16(v[0], v[1]);
  const __m128i a2 = _mm_unpacklo_epi16(v[2], v[3]), a3 = _mm_unpackhi_epi16(v[2], v[3]);
  const __m128i a4 = _mm_unpacklo_epi16(v[4], v[5]), a5 = _mm_unpackhi_epi16(v[4], v[5]);
  const __m128i a6 = _mm_unpacklo_epi16(v[6], v[7]), a7 = _mm_unpackhi_epi16(v[6], v[7]);
  const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
  const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
  const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
  const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
  v[0] = _mm_unpacklo_epi64(b0, b4);
  v[1] = _mm_unpackhi_epi64(b0, b4);
  v[2] = _mm_unpacklo_epi64(b1, b5);
  v[3] = _mm_unpackhi_epi64(b1, b5);
  v[4] = _mm_unpacklo_epi64(b2, b6);
  v[5] = _mm_unpackhi_epi64(b2, b6);
  v[6] = _mm_unpacklo_epi64(b3, b7);
  v[7] = _mm_unpackhi_epi64(b3, b7);
}

// The transpose of eight rows whose entries 4 to 7 are zero: registers 0 to 3 get columns 0 to
// 3, registers 4 to 7 are zero.
inline void TransposeLeftHalf(__m128i v[8]) {
  const __m128i a0 = _mm_unpacklo_epi16(v[0], v[1]), a2 = _mm_unpacklo_epi16(v[2], v[3]);
  const __m128i a4 = _mm_unpacklo_epi16(v[4], v[5]), a6 = _mm_unpacklo_epi16(v[6], v[7]);
  const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
  const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
  v[0] = _mm_unpacklo_epi64(b0, b4);
  v[1] = _mm_unpackhi_epi64(b0, b4);
  v[2] = _mm_unpacklo_epi64(b1, b5);
  v[3] = _mm_unpackhi_epi64(b1, b5);
  v[4] = v[5] = v[6] = v[7] = _mm_setzero_si128();
}

// (w >> 5) + 128 with the 16-bit saturation; the unsigned pack then clamps to 0..255.
inline __m128i OutputWords(__m128i w) { return _mm_adds_epi16(_mm_srai_epi16(w, 5), _mm_set1_epi16(128)); }

// Row r of the dequantised block: the low 16 bits of each product.
inline __m128i Dequantised(const int16_t* coefficients, const int16_t* multipliers, int r) {
  const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coefficients + 8 * r));
  const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(multipliers + 8 * r));
  return _mm_mullo_epi16(c, m);
}

inline bool AllZero(__m128i x) { return _mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_setzero_si128())) == 0xFFFF; }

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
    _mm_storeh_pi(reinterpret_cast<__m64*>(rows[r + 1] + column), _mm_castsi128_ps(pair));
  }
};

// Row pass results, register c holding output column c of every row: the samples, transposed
// back into rows on bytes.
template <typename Sink>
inline void StoreColumns(const __m128i v[8], const Sink& out) {
  const __m128i p0 = _mm_packus_epi16(OutputWords(v[0]), OutputWords(v[1]));  // column 0 | column 1
  const __m128i p1 = _mm_packus_epi16(OutputWords(v[2]), OutputWords(v[3]));
  const __m128i p2 = _mm_packus_epi16(OutputWords(v[4]), OutputWords(v[5]));
  const __m128i p3 = _mm_packus_epi16(OutputWords(v[6]), OutputWords(v[7]));
  const __m128i q0 = _mm_unpacklo_epi8(p0, p1), q1 = _mm_unpackhi_epi8(p0, p1);  // columns 0, 2 | 1, 3
  const __m128i q2 = _mm_unpacklo_epi8(p2, p3), q3 = _mm_unpackhi_epi8(p2, p3);  // columns 4, 6 | 5, 7
  const __m128i s0 = _mm_unpacklo_epi8(q0, q1), s1 = _mm_unpackhi_epi8(q0, q1);  // columns 0-3: rows 0-3 | 4-7
  const __m128i s2 = _mm_unpacklo_epi8(q2, q3), s3 = _mm_unpackhi_epi8(q2, q3);  // columns 4-7
  out.Pair(0, _mm_unpacklo_epi32(s0, s2));
  out.Pair(2, _mm_unpackhi_epi32(s0, s2));
  out.Pair(4, _mm_unpacklo_epi32(s1, s3));
  out.Pair(6, _mm_unpackhi_epi32(s1, s3));
}

// Eight samples b0 to b7 in the low bytes: row r is b_r eight times.
template <typename Sink>
inline void StoreRowConstants(__m128i bytes, const Sink& out) {
  const __m128i b = _mm_unpacklo_epi8(bytes, bytes);  // b0 b0 b1 b1 ... b7 b7
  const __m128i low = _mm_unpacklo_epi16(b, b), high = _mm_unpackhi_epi16(b, b);  // b0 x4 ... b3 x4 | b4 x4 ...
  out.Pair(0, _mm_unpacklo_epi32(low, low));
  out.Pair(2, _mm_unpackhi_epi32(low, low));
  out.Pair(4, _mm_unpacklo_epi32(high, high));
  out.Pair(6, _mm_unpackhi_epi32(high, high));
}

template <typename Sink>
__attribute__((always_inline)) inline void InverseDct(const int16_t* coefficients, const int16_t* multipliers, const Sink& out) {
  // Written out row by row: a loop here leaves the rows in memory instead of in registers.
  __m128i v[8] = {Dequantised(coefficients, multipliers, 0), Dequantised(coefficients, multipliers, 1),
                  Dequantised(coefficients, multipliers, 2), Dequantised(coefficients, multipliers, 3),
                  Dequantised(coefficients, multipliers, 4), Dequantised(coefficients, multipliers, 5),
                  Dequantised(coefficients, multipliers, 6), Dequantised(coefficients, multipliers, 7)};
  const __m128i lower =
      _mm_or_si128(_mm_or_si128(_mm_or_si128(v[1], v[2]), _mm_or_si128(v[3], v[4])), _mm_or_si128(_mm_or_si128(v[5], v[6]), v[7]));
  const __m128i acLanes = _mm_set_epi16(-1, -1, -1, -1, -1, -1, -1, 0);
  if (AllZero(lower)) {
    if (AllZero(_mm_and_si128(v[0], acLanes))) {
      // DC only: every sample is the DC value's.
      const __m128i b = _mm_packus_epi16(OutputWords(v[0]), v[0]);
      const __m128i dc = _mm_shufflelo_epi16(_mm_unpacklo_epi8(b, b), 0);
      const __m128i all = _mm_unpacklo_epi64(dc, dc);
      for (int r = 0; r < 8; r += 2) out.Pair(r, all);
      return;
    }
    // Only row 0: eight identical workspace rows; register c of the row pass holds entry c of
    // row 0 in every lane.
    const __m128i low = _mm_unpacklo_epi16(v[0], v[0]), high = _mm_unpackhi_epi16(v[0], v[0]);
    __m128i w[8] = {_mm_shuffle_epi32(low, 0x00),  _mm_shuffle_epi32(low, 0x55),  _mm_shuffle_epi32(low, 0xAA),
                    _mm_shuffle_epi32(low, 0xFF),  _mm_shuffle_epi32(high, 0x00), _mm_shuffle_epi32(high, 0x55),
                    _mm_shuffle_epi32(high, 0xAA), _mm_shuffle_epi32(high, 0xFF)};
    Transform(w);
    StoreColumns(w, out);
    return;
  }
  const __m128i all = _mm_or_si128(lower, v[0]);
  const bool columnOnly = AllZero(_mm_and_si128(all, acLanes));
  const bool upperRowsZero = AllZero(_mm_or_si128(_mm_or_si128(v[4], v[5]), _mm_or_si128(v[6], v[7])));
  const bool quarter = upperRowsZero && AllZero(_mm_and_si128(all, _mm_set_epi16(-1, -1, -1, -1, 0, 0, 0, 0)));
  // Column pass: register r is workspace row r.
  if (upperRowsZero) {
    TransformLanes<true>(v);
  } else {
    Transform(v);
  }
  if (columnOnly) {
    // Only column 0 was coded, and only column 0 of the workspace is non-zero: sample row r is
    // the output of workspace entry (r, 0). Lane 0 of each row is gathered into one register.
    const __m128i r01 = _mm_unpacklo_epi16(v[0], v[1]), r23 = _mm_unpacklo_epi16(v[2], v[3]);
    const __m128i r45 = _mm_unpacklo_epi16(v[4], v[5]), r67 = _mm_unpacklo_epi16(v[6], v[7]);
    const __m128i firsts = _mm_unpacklo_epi64(_mm_unpacklo_epi32(r01, r23), _mm_unpacklo_epi32(r45, r67));
    const __m128i words = OutputWords(firsts);
    StoreRowConstants(_mm_packus_epi16(words, words), out);
    return;
  }
  if (quarter) {
    // Only the top-left 4 x 4 was non-zero: workspace columns 4 to 7 are zero, and so are the
    // row pass's inputs 4 to 7.
    TransposeLeftHalf(v);
    TransformLanes<true>(v);
  } else {
    Transpose(v);  // register c: workspace column c, lane r from row r
    Transform(v);  // row pass: register c holds output column c of every row
  }
  StoreColumns(v, out);
}

}  // namespace

void InverseDctBlockSse2(const int16_t coefficients[64], const int16_t multipliers[64], uint8_t samples[64]) {
  InverseDct(coefficients, multipliers, BlockSink{samples});
}

void InverseDctBlockToRowsSse2(const int16_t coefficients[64], const int16_t multipliers[64], uint8_t* const rows[8],
                               int column) {
  InverseDct(coefficients, multipliers, RowSink{rows, column});
}

#endif  // ZR_HAVE_SSE2_FORMS
