// The inverse DCT written out once more straight from its definition, on plain ints wrapped to
// 16 bits after every step, without any shortcut; the tests hold the library's forms against it.
#pragma once

#include <algorithm>
#include <cstdint>

// Multiplies an 8x8 block by its multipliers, transforms the columns into a workspace, then
// transforms the workspace's rows and turns them into bytes. Both passes share one eight-point
// transform, which combines even and odd inputs separately before joining them.
inline int16_t ReferenceWrap(int v) { return static_cast<int16_t>(v); }
// The factor counts in 1/16384ths: x = 100 with k = 23170 gives 400 * 23170 >> 16 = 141. Beyond
// -8192..8191, 4 * x itself wraps.
inline int16_t ReferenceMul(int16_t x, int k) { return ReferenceWrap((ReferenceWrap(4 * x) * k) >> 16); }

inline void ReferenceTransform(const int16_t in[8], int16_t out[8]) {
  auto W = ReferenceWrap;
  const int16_t t10 = W(in[0] + in[4]), t11 = W(in[0] - in[4]), t13 = W(in[2] + in[6]);
  const int16_t t12 = W(ReferenceMul(W(in[2] - in[6]), 23170) - t13);
  const int16_t e0 = W(t10 + t13), e3 = W(t10 - t13), e1 = W(t11 + t12), e2 = W(t11 - t12);
  const int16_t z13 = W(in[5] + in[3]), z10 = W(in[5] - in[3]), z11 = W(in[1] + in[7]), z12 = W(in[1] - in[7]);
  const int16_t o7 = W(z11 + z13), o11 = ReferenceMul(W(z11 - z13), 23170);
  const int16_t o10 = W(ReferenceMul(z10, -30353) + ReferenceMul(z12, -12540));
  const int16_t o12 = W(ReferenceMul(z10, -12540) + ReferenceMul(z12, 30273));
  // Each value needs the one before it, so the order matters.
  const int16_t o6 = W(o12 - o7), o5 = W(o11 - o6), o4 = W(o10 + o5);
  out[0] = W(e0 + o7), out[7] = W(e0 - o7), out[1] = W(e1 + o6), out[6] = W(e1 - o6);
  // Here the sum goes to the later output, 4, unlike the other pairs.
  out[2] = W(e2 + o5), out[5] = W(e2 - o5), out[4] = W(e3 + o4), out[3] = W(e3 - o4);
}

inline void ReferenceInverseDct(const int16_t* coefficients, const int16_t* multipliers, uint8_t* samples) {
  int16_t d[64], workspace[64];
  // An overflowing product keeps its low 16 bits: 300 * 200 becomes -5536.
  for (int j = 0; j < 64; ++j) d[j] = ReferenceWrap(coefficients[j] * multipliers[j]);
  for (int c = 0; c < 8; ++c) {
    int16_t in[8], out[8];
    for (int r = 0; r < 8; ++r) in[r] = d[8 * r + c];
    ReferenceTransform(in, out);
    for (int r = 0; r < 8; ++r) workspace[8 * r + c] = out[r];
  }
  for (int r = 0; r < 8; ++r) {
    int16_t out[8];
    ReferenceTransform(workspace + 8 * r, out);
    for (int c = 0; c < 8; ++c) {
      // Zero maps to mid-grey 128; -4096 gives 0 and 4064 gives 255.
      const int v = std::clamp((out[c] >> 5) + 128, -32768, 32767);
      samples[8 * r + c] = static_cast<uint8_t>(std::clamp(v, 0, 255));
    }
  }
}
