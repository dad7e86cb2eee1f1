/*
 * Turns 64 coefficients into 64 samples: multiply, transform the columns, transform the rows, then
 * shift, centre on 128 and clamp. Both passes share one strided butterfly, with stride 8 for
 * columns and 1 for rows. The row-writing functions run the block function into a local buffer and
 * copy out all or a quarter of it, so the arithmetic exists once.
 */
#include "decoder/inverse_dct.h"

namespace {

inline int16_t Add(int16_t a, int16_t b) { return static_cast<int16_t>(a + b); }
inline int16_t Sub(int16_t a, int16_t b) { return static_cast<int16_t>(a - b); }

// The factor 4 makes up for K being scaled by 16384 while the shift drops 16 bits. Mul(100, 23170)
// is 400 * 23170 >> 16 = 141, and Mul(-100, 23170) is -142; an x outside -8192 to 8191 wraps in
// x4.
inline int16_t Mul(int16_t x, int16_t k) {
  const int16_t x4 = static_cast<int16_t>(x * 4);
  return static_cast<int16_t>((static_cast<int32_t>(x4) * k) >> 16);
}

// The one-dimensional transform of eight values a[0], a[stride], ... into w[0], w[stride], ...
inline void Transform(const int16_t* a, int stride, int16_t* w) {
  const int16_t a0 = a[0], a1 = a[stride], a2 = a[2 * stride], a3 = a[3 * stride];
  const int16_t a4 = a[4 * stride], a5 = a[5 * stride], a6 = a[6 * stride], a7 = a[7 * stride];
  // Even part.
  const int16_t t10 = Add(a0, a4);
  const int16_t t11 = Sub(a0, a4);
  const int16_t t13 = Add(a2, a6);
  const int16_t t12 = Sub(Mul(Sub(a2, a6), kIdctK1), t13);
  const int16_t e0 = Add(t10, t13);
  const int16_t e3 = Sub(t10, t13);
  const int16_t e1 = Add(t11, t12);
  const int16_t e2 = Sub(t11, t12);
  // Odd part.
  const int16_t z13 = Add(a5, a3);
  const int16_t z10 = Sub(a5, a3);
  const int16_t z11 = Add(a1, a7);
  const int16_t z12 = Sub(a1, a7);
  const int16_t o7 = Add(z11, z13);
  const int16_t o11 = Mul(Sub(z11, z13), kIdctK1);
  // Each product is floored on its own before the sum; merging them would change some results by
  // one.
  const int16_t o10 = Add(Mul(z10, kIdctK4), Mul(z12, kIdctK2));
  const int16_t o12 = Add(Mul(z10, kIdctK2), Mul(z12, kIdctK3));
  const int16_t o6 = Sub(o12, o7);
  const int16_t o5 = Sub(o11, o6);
  const int16_t o4 = Add(o10, o5);
  w[0] = Add(e0, o7);
  w[7 * stride] = Sub(e0, o7);
  w[1 * stride] = Add(e1, o6);
  w[6 * stride] = Sub(e1, o6);
  w[2 * stride] = Add(e2, o5);
  w[5 * stride] = Sub(e2, o5);
  // Here the higher index takes the sum and the lower the difference, the reverse of the pairs
  // above.
  w[4 * stride] = Add(e3, o4);
  w[3 * stride] = Sub(e3, o4);
}

inline uint8_t OutputSample(int16_t w) {
  // (w >> 5) + 128 lies within -896 to 1151, so the 16-bit saturation never acts.
  const int32_t v = (w >> 5) + 128;
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

}  // namespace

void InverseDctBlockScalar(const int16_t coefficients[64], const int16_t multipliers[64], uint8_t samples[64]) {
  int16_t d[64];
  for (int j = 0; j < 64; ++j) d[j] = static_cast<int16_t>(coefficients[j] * multipliers[j]);

  // Column pass. A column whose AC inputs are all zero transforms to its DC value in all eight
  // outputs (every product with zero is zero), which the full transform gives as well.
  int16_t workspace[64];
  for (int c = 0; c < 8; ++c) {
    const int16_t* column = d + c;
    // This tests the dequantised values, so a product whose low 16 bits are zero counts as zero
    // too.
    if ((column[8] | column[16] | column[24] | column[32] | column[40] | column[48] | column[56]) == 0) {
      for (int r = 0; r < 8; ++r) workspace[8 * r + c] = column[0];
    } else {
      Transform(column, 8, workspace + c);
    }
  }
  // Row pass.
  for (int r = 0; r < 8; ++r) {
    int16_t w[8];
    // With only d[0] = 320 nonzero, column 0 holds 320 in every row, each row becomes eight 320s,
    // and every sample is (320 >> 5) + 128 = 138.
    Transform(workspace + 8 * r, 1, w);
    for (int c = 0; c < 8; ++c) samples[8 * r + c] = OutputSample(w[c]);
  }
}

void InverseDctBlockToRowsScalar(const int16_t coefficients[64], const int16_t multipliers[64], uint8_t* const rows[8],
                                 int column) {
  uint8_t samples[64];
  InverseDctBlockScalar(coefficients, multipliers, samples);
  for (int r = 0; r < 8; ++r) __builtin_memcpy(rows[r] + column, samples + 8 * r, 8);
}

namespace {

void KeepEvenSamples(const uint8_t samples[64], uint8_t* const rows[8], int column) {
  for (int i = 0; i < 4; ++i) {
    // For i = 1, j = 3, samples[22] (row 2, column 6) goes to rows[2][column + 3].
    for (int j = 0; j < 4; ++j) rows[2 * i][column + j] = samples[16 * i + 2 * j];
  }
}

}  // namespace

void InverseDctEvenPairToRowsScalar(const int16_t first[64], const int16_t second[64], const int16_t multipliers[64],
                                    uint8_t* const firstRows[8], int firstColumn, uint8_t* const secondRows[8],
                                    int secondColumn) {
  uint8_t samples[64];
  InverseDctBlockScalar(first, multipliers, samples);
  KeepEvenSamples(samples, firstRows, firstColumn);
  // Reuses the buffer, so the first block's samples must be stored before this call.
  InverseDctBlockScalar(second, multipliers, samples);
  KeepEvenSamples(samples, secondRows, secondColumn);
}
