// The lane arithmetic of the colour conversions, shared by their SSE2 and SSSE3 forms, which
// differ only in how they interleave blue, green and red into 3-byte pixels (StoreRow), and, for
// the planar conversion, the decompressor's AVX2 form (the templates over the register width). Each
// chroma offset floor(d * K / 65536), d = c - 128, is split into whole multiples of d and a
// multiply-high by a constant that fits 16 bits (K = m * 65536 + k gives m * d +
// floor(d * k / 65536) exactly), the sums are clamped by the unsigned pack, and so every byte
// equals the tables' value (the tests compare all triples). The green sum stays within the range
// table's span, where that table only clamps.
//
// Every function here has internal linkage: each form's file compiles them for its own
// instruction set, so no copy built for one set may stand in for the other's.
#pragma once

#include <cstdint>

#include "decoder/simd/lanes.h"

namespace {

// 91881 = 65536 + 26345, 116129 = 2 * 65536 - 14943, 46802 = 65536 - 18734; 22554 fits.
constexpr int16_t kRedLow = 26345;
constexpr int16_t kBlueLow = -14943;
constexpr int16_t kGreenCbLow = 22554;
constexpr int16_t kGreenCrLow = -18734;

inline __m128i LoadWidened(const uint8_t* p) {
  return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
}

// Blue, green and red of one row from its luma words (yLow and yHigh: the pixels that take the
// offsets' low and high unpacked halves), each chroma offset doubled across two pixels.
template <typename V>
inline void ColoursOfRow(V yLow, V yHigh, V blueOffset, V greenOffset, V redOffset, V& blue, V& green, V& red) {
  const V bl = UnpackLow16(blueOffset, blueOffset), bh = UnpackHigh16(blueOffset, blueOffset);
  const V gl = UnpackLow16(greenOffset, greenOffset), gh = UnpackHigh16(greenOffset, greenOffset);
  const V rl = UnpackLow16(redOffset, redOffset), rh = UnpackHigh16(redOffset, redOffset);
  blue = PackUnsigned(Add(yLow, bl), Add(yHigh, bh));
  green = PackUnsigned(Sub(yLow, gl), Sub(yHigh, gh));
  red = PackUnsigned(Add(yLow, rl), Add(yHigh, rh));
}

// One row: luma of the left and right halves (eight samples each); StoreRow(blue, green, red,
// out) writes the 48 bytes.
template <void (*StoreRow)(__m128i, __m128i, __m128i, uint8_t*)>
inline void ConvertRow(const uint8_t* left, const uint8_t* right, __m128i blueOffset, __m128i greenOffset,
                       __m128i redOffset, uint8_t* out) {
  __m128i blue, green, red;
  ColoursOfRow(LoadWidened(left), LoadWidened(right), blueOffset, greenOffset, redOffset, blue, green, red);
  StoreRow(blue, green, red, out);
}

// d = c - 128 of eight chroma samples.
inline __m128i LoadChromaDifference(const uint8_t* c) { return _mm_sub_epi16(LoadWidened(c), _mm_set1_epi16(128)); }

// floor(d * 116129 / 65536) and floor(d * 91881 / 65536).
template <typename V>
inline V BlueOffset(V dCb) { return Add(Add(dCb, dCb), MulHigh(dCb, Splat<V>(kBlueLow))); }
template <typename V>
inline V RedOffset(V dCr) { return Add(dCr, MulHigh(dCr, Splat<V>(kRedLow))); }

// floor(|d| * f) with the sign of d put back, which is trunc(d * f) for 0 <= f < 1: for every d
// from -128 to 127, the 16-bit multiply-high of |d| by round(f * 65536) gives floor(|d| * f).
template <typename V>
inline V TruncatedFractionProduct(V d, uint16_t f) {
  const V sign = ShiftRight16<15>(d);
  return Sub(Xor(MulHighUnsigned(Magnitude(d), Splat<V>(static_cast<int16_t>(f))), sign), sign);
}

// -floor(-(dCb * 22553 + dCr * 46801 + extra) / 65536), the sum floored once: 46801 = 65536 - 18735,
// so the sum is 65536 * dCr - S with S = 18735 * dCr - 22553 * dCb - extra from one 16-bit
// multiply-add, and the result is dCr - (S >> 16). extra is a small 16-bit term (0 for the
// driver's tables).
template <typename V>
inline V GreenOffset(V dCb, V dCr, V extra) {
  const V factors = Splat32<V>(static_cast<int32_t>((18735u << 16) | static_cast<uint16_t>(-22553)));
  // extra in the high half of each 32-bit lane, shifted down with its sign.
  const V extraLow = ShiftRight32<16>(UnpackLow16(Zero<V>(), extra));
  const V extraHigh = ShiftRight32<16>(UnpackHigh16(Zero<V>(), extra));
  const V low = ShiftRight32<16>(Sub32(MultiplyAdd(UnpackLow16(dCb, dCr), factors), extraLow));
  const V high = ShiftRight32<16>(Sub32(MultiplyAdd(UnpackHigh16(dCb, dCr), factors), extraHigh));
  return Sub(dCr, PackSigned32(low, high));
}

// The decompressor's tables hold trunc(d * K) for K = 0.34414 * 65536 = 22553 + 0.55904 and
// K = 0.71414 * 65536 = 46801 + 0.87904 (as doubles), which is 22553 * d + trunc(d * 0.55904) and
// 46801 * d + trunc(d * 0.87904) exactly (the whole part has the sign of d, and no product lies
// close enough to an integer for the double rounding to change the truncation: the table checks
// in planar_to_rgb.cpp compare every entry). The fractions are 36637 / 65536 and 57609 / 65536
// for the multiply-high.
template <typename V>
inline V CodecGreenOffset(V dCb, V dCr) {
  const V extra = Add(TruncatedFractionProduct(dCb, 36637), TruncatedFractionProduct(dCr, 57609));
  return GreenOffset(dCb, dCr, extra);
}

// The green offset of the planar-to-RGB24 conversion: the driver's or the decompressor's.
template <typename V>
inline V PlanarGreenOffset(V dCb, V dCr, bool codecGreen) {
  return codecGreen ? CodecGreenOffset(dCb, dCr) : GreenOffset(dCb, dCr, Zero<V>());
}

// ConvertPlanarRowsSse2 and its other forms (decoder/simd/simd_forms.h).
template <void (*StoreRow)(__m128i, __m128i, __m128i, uint8_t*)>
inline void ConvertPlanarRows(const uint8_t* upperLuma, const uint8_t* lowerLuma, const uint8_t* cb, const uint8_t* cr,
                              int32_t groups, bool codecGreen, uint8_t* upper, uint8_t* lower) {
  for (int32_t g = 0; g < groups; ++g, upperLuma += 16, lowerLuma += 16, cb += 8, cr += 8, upper += 48, lower += 48) {
    const __m128i dCb = LoadChromaDifference(cb), dCr = LoadChromaDifference(cr);
    const __m128i blueOffset = BlueOffset(dCb), redOffset = RedOffset(dCr);
    const __m128i greenOffset = PlanarGreenOffset(dCb, dCr, codecGreen);
    ConvertRow<StoreRow>(upperLuma, upperLuma + 8, blueOffset, greenOffset, redOffset, upper);
    ConvertRow<StoreRow>(lowerLuma, lowerLuma + 8, blueOffset, greenOffset, redOffset, lower);
  }
}

// ConvertRowPairInDecoderSse2 and its other forms (decoder/simd/simd_forms.h).
template <void (*StoreRow)(__m128i, __m128i, __m128i, uint8_t*)>
inline void ConvertRowPairInDecoder(const uint8_t* left, const uint8_t* right, const uint8_t* cb, const uint8_t* cr,
                                    uint8_t* upper, uint8_t* lower) {
  const __m128i dCb = LoadChromaDifference(cb), dCr = LoadChromaDifference(cr);
  const __m128i blueOffset = BlueOffset(dCb), redOffset = RedOffset(dCr);
  const __m128i greenOffset = _mm_add_epi16(_mm_mulhi_epi16(dCb, _mm_set1_epi16(kGreenCbLow)),
                                            _mm_add_epi16(dCr, _mm_mulhi_epi16(dCr, _mm_set1_epi16(kGreenCrLow))));
  ConvertRow<StoreRow>(left, right, blueOffset, greenOffset, redOffset, upper);
  ConvertRow<StoreRow>(left + 8, right + 8, blueOffset, greenOffset, redOffset, lower);
}

// ConvertMacroblockInDecoderSse2 and its other forms (decoder/simd/simd_forms.h): two rows at a time,
// the upper half of the macroblock from Y0 and Y1, the lower from Y2 and Y3; luma rows i and
// i + 1 of a half share chroma row i / 2 of that half.
template <void (*StoreRow)(__m128i, __m128i, __m128i, uint8_t*)>
inline void ConvertMacroblockInDecoder(const uint8_t (*samples)[64], uint8_t* const* rows, int32_t offset) {
  for (int half = 0; half < 2; ++half) {
    const uint8_t* left = samples[2 * half];
    const uint8_t* right = samples[2 * half + 1];
    for (int i = 0; i < 8; i += 2) {
      const int chroma = 8 * (4 * half + i / 2);
      const int row = 8 * half + i;
      ConvertRowPairInDecoder<StoreRow>(left + 8 * i, right + 8 * i, samples[4] + chroma, samples[5] + chroma,
                                        rows[row] + offset, rows[row + 1] + offset);
    }
  }
}

}  // namespace
