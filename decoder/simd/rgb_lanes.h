// The lane arithmetic of the colour conversions, shared by their SSE2 and SSSE3 forms, which
// differ only in how they clamp and interleave blue, green and red into 3-byte pixels (the
// RowWriter), and, for the planar conversion, the decompressor's AVX2 form (the templates over
// the register width). Each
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

// Eight bytes widened to 16-bit lanes (one instruction where SSE4.1 is there).
inline __m128i LoadWidened(const uint8_t* p) {
#if defined(__SSE4_1__)
  return _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
#else
  return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
#endif
}

// Sixteen bytes widened: bytes 0 to 7 into low, 8 to 15 into high.
inline void LoadWidened16(const uint8_t* p, __m128i& low, __m128i& high) {
#if defined(__SSE4_1__)
  low = LoadWidened(p);
  high = LoadWidened(p + 8);
#else
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  low = _mm_unpacklo_epi8(bytes, _mm_setzero_si128());
  high = _mm_unpackhi_epi8(bytes, _mm_setzero_si128());
#endif
}

// The sums of one row from its luma words (yLow and yHigh: the pixels that take the offsets' low
// and high unpacked halves), each chroma offset doubled across two pixels: blue, green and red of
// the low and the high pixels as 16-bit lanes, before their clamp (the unsigned pack of two of
// them clamps to 0..255).
template <typename V>
inline void SumsOfRow(V yLow, V yHigh, V blueOffset, V greenOffset, V redOffset, V& blueLow, V& blueHigh,
                      V& greenLow, V& greenHigh, V& redLow, V& redHigh) {
  blueLow = Add(yLow, UnpackLow16(blueOffset, blueOffset));
  blueHigh = Add(yHigh, UnpackHigh16(blueOffset, blueOffset));
  greenLow = Sub(yLow, UnpackLow16(greenOffset, greenOffset));
  greenHigh = Sub(yHigh, UnpackHigh16(greenOffset, greenOffset));
  redLow = Add(yLow, UnpackLow16(redOffset, redOffset));
  redHigh = Add(yHigh, UnpackHigh16(redOffset, redOffset));
}

// The sums of sixteen pixels (pixels 0 to 7 low, 8 to 15 high), and how a form writes them: the
// 48 bytes of the row.
struct RowSums {
  __m128i blueLow, blueHigh, greenLow, greenHigh, redLow, redHigh;
};
using RowWriter = void (*)(const RowSums& sums, uint8_t* out);

// One row from its luma words.
template <RowWriter WriteRow>
inline void ConvertRow(__m128i yLow, __m128i yHigh, __m128i blueOffset, __m128i greenOffset, __m128i redOffset,
                       uint8_t* out) {
  RowSums s;
  SumsOfRow(yLow, yHigh, blueOffset, greenOffset, redOffset, s.blueLow, s.blueHigh, s.greenLow, s.greenHigh, s.redLow,
            s.redHigh);
  WriteRow(s, out);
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

// ConvertPlanarRowsSse2 and its other forms (decoder/simd/simd_forms.h), with the green of one
// variant.
template <RowWriter WriteRow, bool CodecGreen>
inline void ConvertPlanarRowsOf(const uint8_t* upperLuma, const uint8_t* lowerLuma, const uint8_t* cb,
                                const uint8_t* cr, int32_t groups, uint8_t* upper, uint8_t* lower) {
  for (int32_t g = 0; g < groups; ++g, upperLuma += 16, lowerLuma += 16, cb += 8, cr += 8, upper += 48, lower += 48) {
    const __m128i dCb = LoadChromaDifference(cb), dCr = LoadChromaDifference(cr);
    const __m128i blueOffset = BlueOffset(dCb), redOffset = RedOffset(dCr);
    const __m128i greenOffset = PlanarGreenOffset(dCb, dCr, CodecGreen);
    __m128i yLow, yHigh;
    LoadWidened16(upperLuma, yLow, yHigh);
    ConvertRow<WriteRow>(yLow, yHigh, blueOffset, greenOffset, redOffset, upper);
    LoadWidened16(lowerLuma, yLow, yHigh);
    ConvertRow<WriteRow>(yLow, yHigh, blueOffset, greenOffset, redOffset, lower);
  }
}

template <RowWriter WriteRow>
inline void ConvertPlanarRows(const uint8_t* upperLuma, const uint8_t* lowerLuma, const uint8_t* cb, const uint8_t* cr,
                              int32_t groups, bool codecGreen, uint8_t* upper, uint8_t* lower) {
  if (codecGreen) {
    ConvertPlanarRowsOf<WriteRow, true>(upperLuma, lowerLuma, cb, cr, groups, upper, lower);
  } else {
    ConvertPlanarRowsOf<WriteRow, false>(upperLuma, lowerLuma, cb, cr, groups, upper, lower);
  }
}

// ConvertPlanarRowSse2 and its other forms (decoder/simd/simd_forms.h): one row, each group as
// ConvertPlanarRowsOf writes it for a row of the same samples.
template <RowWriter WriteRow, bool CodecGreen>
inline void ConvertPlanarRowOf(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, int32_t groups,
                               uint8_t* out) {
  for (int32_t g = 0; g < groups; ++g, luma += 16, cb += 8, cr += 8, out += 48) {
    const __m128i dCb = LoadChromaDifference(cb), dCr = LoadChromaDifference(cr);
    __m128i yLow, yHigh;
    LoadWidened16(luma, yLow, yHigh);
    ConvertRow<WriteRow>(yLow, yHigh, BlueOffset(dCb), PlanarGreenOffset(dCb, dCr, CodecGreen), RedOffset(dCr), out);
  }
}

template <RowWriter WriteRow>
inline void ConvertPlanarRow(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, int32_t groups,
                             bool codecGreen, uint8_t* out) {
  if (codecGreen) {
    ConvertPlanarRowOf<WriteRow, true>(luma, cb, cr, groups, out);
  } else {
    ConvertPlanarRowOf<WriteRow, false>(luma, cb, cr, groups, out);
  }
}

// ConvertRowPairInDecoderSse2 and its other forms (decoder/simd/simd_forms.h).
template <RowWriter WriteRow>
inline void ConvertRowPairInDecoder(const uint8_t* left, const uint8_t* right, const uint8_t* cb, const uint8_t* cr,
                                    uint8_t* upper, uint8_t* lower) {
  const __m128i dCb = LoadChromaDifference(cb), dCr = LoadChromaDifference(cr);
  const __m128i blueOffset = BlueOffset(dCb), redOffset = RedOffset(dCr);
  const __m128i greenOffset = _mm_add_epi16(_mm_mulhi_epi16(dCb, _mm_set1_epi16(kGreenCbLow)),
                                            _mm_add_epi16(dCr, _mm_mulhi_epi16(dCr, _mm_set1_epi16(kGreenCrLow))));
  ConvertRow<WriteRow>(LoadWidened(left), LoadWidened(right), blueOffset, greenOffset, redOffset, upper);
  ConvertRow<WriteRow>(LoadWidened(left + 8), LoadWidened(right + 8), blueOffset, greenOffset, redOffset, lower);
}

// ConvertMacroblockInDecoderSse2 and its other forms (decoder/simd/simd_forms.h): two rows at a time,
// the upper half of the macroblock from Y0 and Y1, the lower from Y2 and Y3; luma rows i and
// i + 1 of a half share chroma row i / 2 of that half.
template <RowWriter WriteRow>
inline void ConvertMacroblockInDecoder(const uint8_t (*samples)[64], uint8_t* const* rows, int32_t offset) {
  for (int half = 0; half < 2; ++half) {
    const uint8_t* left = samples[2 * half];
    const uint8_t* right = samples[2 * half + 1];
    // Unrolled: every sample address of a half is then a constant displacement.
#pragma GCC unroll 4
    for (int i = 0; i < 8; i += 2) {
      const int chroma = 8 * (4 * half + i / 2);
      const int row = 8 * half + i;
      ConvertRowPairInDecoder<WriteRow>(left + 8 * i, right + 8 * i, samples[4] + chroma, samples[5] + chroma,
                                        rows[row] + offset, rows[row + 1] + offset);
    }
  }
}

}  // namespace
