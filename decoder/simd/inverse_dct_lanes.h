// The inverse DCT on lanes, shared by the SSE2 form (one block per 128-bit register) and the
// decompressor's AVX2 form (two blocks per 256-bit register, one in each half): the same 16-bit
// arithmetic as the scalar form on eight lanes per block row. Each register holds one row of
// eight values; the column pass transforms all eight columns together, a transpose turns columns
// into registers for the row pass, and the samples, packed to bytes, are transposed back into
// rows. mul(x, K) is the multiply-high of x << 2 by K, additions wrap, the output uses the
// saturating add and the unsigned pack, so every byte equals the scalar form's. Every operation
// works within 128-bit halves, so a 256-bit register transforms its two blocks independently.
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
//
// Every function here has internal linkage: each form's file compiles them for its own
// instruction set.
#pragma once

#include <cstdint>

#include "decoder/inverse_dct.h"
#include "decoder/simd/lanes.h"

namespace {

// Mul(x, K): the multiply-high of x << 2 by K.
template <typename V>
inline V Mul(V x, V k) { return MulHigh(ShiftLeft16<2>(x), k); }


// The one-dimensional transform on eight lanes. With UpperZero, inputs 4 to 7 are known to be
// zero and the terms that add or subtract them are dropped: x + 0 and x - 0 are x, 0 - x is the
// wrapped negation, so every output is the full transform's.
template <bool UpperZero, typename V>
inline void TransformLanes(V v[8]) {
  const V k1 = Splat<V>(kIdctK1), k2 = Splat<V>(kIdctK2);
  const V k3 = Splat<V>(kIdctK3), k4 = Splat<V>(kIdctK4);
  const V t10 = UpperZero ? v[0] : Add(v[0], v[4]);
  const V t11 = UpperZero ? v[0] : Sub(v[0], v[4]);
  const V t13 = UpperZero ? v[2] : Add(v[2], v[6]);
  const V t12 = Sub(Mul(UpperZero ? v[2] : Sub(v[2], v[6]), k1), t13);
  const V e0 = Add(t10, t13);
  const V e3 = Sub(t10, t13);
  const V e1 = Add(t11, t12);
  const V e2 = Sub(t11, t12);
  const V z13 = UpperZero ? v[3] : Add(v[5], v[3]);
  const V z10 = Sub(UpperZero ? Zero<V>() : v[5], v[3]);
  const V z11 = UpperZero ? v[1] : Add(v[1], v[7]);
  const V z12 = UpperZero ? v[1] : Sub(v[1], v[7]);
  const V o7 = Add(z11, z13);
  const V o11 = Mul(Sub(z11, z13), k1);
  const V o10 = Add(Mul(z10, k4), Mul(z12, k2));
  const V o12 = Add(Mul(z10, k2), Mul(z12, k3));
  const V o6 = Sub(o12, o7);
  const V o5 = Sub(o11, o6);
  const V o4 = Add(o10, o5);
  v[0] = Add(e0, o7);
  v[7] = Sub(e0, o7);
  v[1] = Add(e1, o6);
  v[6] = Sub(e1, o6);
  v[2] = Add(e2, o5);
  v[5] = Sub(e2, o5);
  v[4] = Add(e3, o4);
  v[3] = Sub(e3, o4);
}

template <typename V>
inline void Transform(V v[8]) { TransformLanes<false>(v); }

template <typename V>
inline void Transpose(V v[8]) {
  const V a0 = UnpackLow16(v[0], v[1]), a1 = UnpackHigh16(v[0], v[1]);
  const V a2 = UnpackLow16(v[2], v[3]), a3 = UnpackHigh16(v[2], v[3]);
  const V a4 = UnpackLow16(v[4], v[5]), a5 = UnpackHigh16(v[4], v[5]);
  const V a6 = UnpackLow16(v[6], v[7]), a7 = UnpackHigh16(v[6], v[7]);
  const V b0 = UnpackLow32(a0, a2), b1 = UnpackHigh32(a0, a2);
  const V b2 = UnpackLow32(a1, a3), b3 = UnpackHigh32(a1, a3);
  const V b4 = UnpackLow32(a4, a6), b5 = UnpackHigh32(a4, a6);
  const V b6 = UnpackLow32(a5, a7), b7 = UnpackHigh32(a5, a7);
  v[0] = UnpackLow64(b0, b4);
  v[1] = UnpackHigh64(b0, b4);
  v[2] = UnpackLow64(b1, b5);
  v[3] = UnpackHigh64(b1, b5);
  v[4] = UnpackLow64(b2, b6);
  v[5] = UnpackHigh64(b2, b6);
  v[6] = UnpackLow64(b3, b7);
  v[7] = UnpackHigh64(b3, b7);
}

// The transpose of eight rows whose entries 4 to 7 are zero: registers 0 to 3 get columns 0 to
// 3, registers 4 to 7 are zero.
template <typename V>
inline void TransposeLeftHalf(V v[8]) {
  const V a0 = UnpackLow16(v[0], v[1]), a2 = UnpackLow16(v[2], v[3]);
  const V a4 = UnpackLow16(v[4], v[5]), a6 = UnpackLow16(v[6], v[7]);
  const V b0 = UnpackLow32(a0, a2), b1 = UnpackHigh32(a0, a2);
  const V b4 = UnpackLow32(a4, a6), b5 = UnpackHigh32(a4, a6);
  v[0] = UnpackLow64(b0, b4);
  v[1] = UnpackHigh64(b0, b4);
  v[2] = UnpackLow64(b1, b5);
  v[3] = UnpackHigh64(b1, b5);
  v[4] = v[5] = v[6] = v[7] = Zero<V>();
}

// The samples of the row pass's outputs: (w >> 5) + 128 clamped to 0..255. w >> 5 lies within
// -1024..1023, so the signed pack clamps it to -128..127, and flipping the top bit of each byte
// adds 128: the same bytes as adding 128 and clamping to 0..255.
template <typename V>
inline V SignedSamples(V w) { return ShiftRight16<5>(w); }
template <typename V>
inline V LevelShifted(V packed) { return Xor(packed, Splat8<V>(-128)); }

// Row pass results, register c holding output column c of every row: the samples, transposed
// back into rows on bytes.
template <typename V, typename Sink>
inline void StoreColumns(const V v[8], const Sink& out) {
  const V p0 = PackSigned(SignedSamples(v[0]), SignedSamples(v[1]));  // column 0 | column 1
  const V p1 = PackSigned(SignedSamples(v[2]), SignedSamples(v[3]));
  const V p2 = PackSigned(SignedSamples(v[4]), SignedSamples(v[5]));
  const V p3 = PackSigned(SignedSamples(v[6]), SignedSamples(v[7]));
  const V q0 = UnpackLow8(p0, p1), q1 = UnpackHigh8(p0, p1);  // columns 0, 2 | 1, 3
  const V q2 = UnpackLow8(p2, p3), q3 = UnpackHigh8(p2, p3);  // columns 4, 6 | 5, 7
  const V s0 = UnpackLow8(q0, q1), s1 = UnpackHigh8(q0, q1);  // columns 0-3: rows 0-3 | 4-7
  const V s2 = UnpackLow8(q2, q3), s3 = UnpackHigh8(q2, q3);  // columns 4-7
  out.Pair(0, LevelShifted(UnpackLow32(s0, s2)));
  out.Pair(2, LevelShifted(UnpackHigh32(s0, s2)));
  out.Pair(4, LevelShifted(UnpackLow32(s1, s3)));
  out.Pair(6, LevelShifted(UnpackHigh32(s1, s3)));
}

// Eight samples b0 to b7 in the low bytes: row r is b_r eight times.
template <typename V, typename Sink>
inline void StoreRowConstants(V bytes, const Sink& out) {
  const V b = UnpackLow8(bytes, bytes);  // b0 b0 b1 b1 ... b7 b7
  const V low = UnpackLow16(b, b), high = UnpackHigh16(b, b);  // b0 x4 ... b3 x4 | b4 x4 ...
  out.Pair(0, UnpackLow32(low, low));
  out.Pair(2, UnpackHigh32(low, low));
  out.Pair(4, UnpackLow32(high, high));
  out.Pair(6, UnpackHigh32(high, high));
}

// The column-only block after its column pass: only column 0 was coded, so only column 0 of the
// workspace is non-zero and sample row r is the output of workspace entry (r, 0). Lane 0 of each
// row is gathered into one register.
template <typename V, typename Sink>
inline void StoreFirstColumn(const V v[8], const Sink& out) {
  const V r01 = UnpackLow16(v[0], v[1]), r23 = UnpackLow16(v[2], v[3]);
  const V r45 = UnpackLow16(v[4], v[5]), r67 = UnpackLow16(v[6], v[7]);
  const V firsts = UnpackLow64(UnpackLow32(r01, r23), UnpackLow32(r45, r67));
  const V words = SignedSamples(firsts);
  StoreRowConstants(LevelShifted(PackSigned(words, words)), out);
}

// The row pass of the workspace v (register r: workspace row r) and the samples.
template <bool RightHalfZero, typename V, typename Sink>
__attribute__((always_inline)) inline void RowPass(V v[8], const Sink& out) {
  if (RightHalfZero) {
    // Workspace columns 4 to 7 are zero, and so are the row pass's inputs 4 to 7.
    TransposeLeftHalf(v);
    TransformLanes<true>(v);
  } else {
    Transpose(v);  // register c: workspace column c, lane r from row r
    Transform(v);  // row pass: register c holds output column c of every row
  }
  StoreColumns(v, out);
}

// The transform of the dequantised rows v (register r: row r of the block, in every 128-bit half
// of the register a block of its own); the samples go to out.Pair(r, rows r and r + 1). A
// shortcut is taken only when it holds for every block of the register. Each shape's path runs
// to its own stores, so that no two share registers at a join.
template <typename V, typename Sink>
__attribute__((always_inline)) inline void InverseDctLanes(V v[8], const Sink& out) {
  const V acLanes = AcLanes<V>();
  const V upper = Or(Or(v[4], v[5]), Or(v[6], v[7]));
  const V middle = Or(Or(v[1], v[2]), v[3]);
  if (!AllZero(upper)) {
    const bool columnOnly = AllZeroWhere(Or(Or(middle, upper), v[0]), acLanes);
    Transform(v);  // column pass: register r is workspace row r
    if (columnOnly) {
      StoreFirstColumn(v, out);
    } else {
      RowPass<false>(v, out);
    }
    return;
  }
  // Rows 4 to 7 are zero.
  if (AllZero(middle)) {
    if (AllZeroWhere(v[0], acLanes)) {
      // DC only: every sample is the DC value's.
      const V b = PackSigned(SignedSamples(v[0]), v[0]);
      const V dc = BroadcastLowWord(UnpackLow8(b, b));
      const V samples = LevelShifted(UnpackLow64(dc, dc));
      for (int r = 0; r < 8; r += 2) out.Pair(r, samples);
      return;
    }
    // Only row 0: eight identical workspace rows; register c of the row pass holds entry c of
    // row 0 in every lane.
    const V low = UnpackLow16(v[0], v[0]), high = UnpackHigh16(v[0], v[0]);
    V w[8] = {Shuffle32<0x00>(low),  Shuffle32<0x55>(low),  Shuffle32<0xAA>(low),  Shuffle32<0xFF>(low),
              Shuffle32<0x00>(high), Shuffle32<0x55>(high), Shuffle32<0xAA>(high), Shuffle32<0xFF>(high)};
    Transform(w);
    StoreColumns(w, out);
    return;
  }
  const V all = Or(middle, v[0]);
  const bool columnOnly = AllZeroWhere(all, acLanes);
  TransformLanes<true>(v);
  if (columnOnly) {
    StoreFirstColumn(v, out);
  } else if (AllZeroWhere(all, RightHalfLanes<V>())) {
    RowPass<true>(v, out);  // only the top-left 4 x 4 was non-zero
  } else {
    RowPass<false>(v, out);
  }
}

}  // namespace
