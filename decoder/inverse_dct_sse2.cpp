// The SSE2 form of the inverse DCT: the same 16-bit arithmetic on eight lanes at once. Each
// register holds one row of eight values; the column pass transforms all eight columns together,
// a transpose turns columns into registers for the row pass, and a second transpose brings the
// samples back into rows. mul(x, K) is the multiply-high of x << 2 by K, additions wrap, the
// output uses the saturating add and the unsigned pack, so every byte equals the scalar form's.
#include "decoder/inverse_dct.h"

#if defined(ZR_HAVE_SSE2_IDCT)

#include <emmintrin.h>

namespace {

inline __m128i Mul(__m128i x, __m128i k) { return _mm_mulhi_epi16(_mm_slli_epi16(x, 2), k); }

inline void Transform(__m128i v[8]) {
  const __m128i k1 = _mm_set1_epi16(kIdctK1), k2 = _mm_set1_epi16(kIdctK2);
  const __m128i k3 = _mm_set1_epi16(kIdctK3), k4 = _mm_set1_epi16(kIdctK4);
  const __m128i t10 = _mm_add_epi16(v[0], v[4]);
  const __m128i t11 = _mm_sub_epi16(v[0], v[4]);
  const __m128i t13 = _mm_add_epi16(v[2], v[6]);
  const __m128i t12 = _mm_sub_epi16(Mul(_mm_sub_epi16(v[2], v[6]), k1), t13);
  const __m128i e0 = _mm_add_epi16(t10, t13);
  const __m128i e3 = _mm_sub_epi16(t10, t13);
  const __m128i e1 = _mm_add_epi16(t11, t12);
  const __m128i e2 = _mm_sub_epi16(t11, t12);
  const __m128i z13 = _mm_add_epi16(v[5], v[3]);
  const __m128i z10 = _mm_sub_epi16(v[5], v[3]);
  const __m128i z11 = _mm_add_epi16(v[1], v[7]);
  const __m128i z12 = _mm_sub_epi16(v[1], v[7]);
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

}  // namespace

void InverseDctBlockSse2(const int16_t coefficients[64], const int16_t multipliers[64], uint8_t samples[64]) {
  __m128i v[8];
  for (int r = 0; r < 8; ++r) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coefficients + 8 * r));
    const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(multipliers + 8 * r));
    v[r] = _mm_mullo_epi16(c, m);
  }
  Transform(v);  // column pass: register r is workspace row r
  Transpose(v);  // register c: workspace column c, lane r from row r
  Transform(v);  // row pass: register c holds output column c of every row
  const __m128i level = _mm_set1_epi16(128);
  for (__m128i& x : v) x = _mm_adds_epi16(_mm_srai_epi16(x, 5), level);
  Transpose(v);  // back to rows
  for (int r = 0; r < 8; r += 2) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(samples + 8 * r), _mm_packus_epi16(v[r], v[r + 1]));
  }
}

#endif  // ZR_HAVE_SSE2_IDCT
