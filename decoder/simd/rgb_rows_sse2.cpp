// The SSE2 form of the colour conversions: the lane arithmetic of decoder/simd/rgb_lanes.h, with
// the 3-byte pixels put together by masks and shifts.
#include "decoder/simd/simd_forms.h"

#if defined(ZR_HAVE_SSE2_FORMS)

#include "decoder/simd/rgb_lanes.h"

namespace {
// Four pixels of 4 bytes each (byte 3 zero) -> their 12 bytes at bytes 0 to 11, zeros above:
// first each pair in its 64-bit half (6 bytes), then the upper pair moved down next to the lower.
inline __m128i PackFourPixels(__m128i p) {
  const __m128i low32 = _mm_set_epi32(0, -1, 0, -1);
  const __m128i above24 = _mm_set_epi32(-1, static_cast<int>(0xFF000000u), -1, static_cast<int>(0xFF000000u));
  const __m128i pairs = _mm_or_si128(_mm_and_si128(p, low32), _mm_and_si128(_mm_srli_epi64(p, 8), above24));
  const __m128i low6 = _mm_set_epi32(0, 0, 0xFFFF, -1);
  const __m128i next6 = _mm_set_epi32(0, -1, static_cast<int>(0xFFFF0000u), 0);
  return _mm_or_si128(_mm_and_si128(pairs, low6), _mm_and_si128(_mm_srli_si128(pairs, 2), next6));
}

// Sixteen pixels clamped to bytes, written as 12-byte groups in pixel order through
// overlapping 16-byte stores; the last group is written as 8 + 4 bytes, so exactly 48 bytes are
// written.
inline void StoreRow(const RowSums& sums, uint8_t* out) {
  const __m128i blue = _mm_packus_epi16(sums.blueLow, sums.blueHigh);
  const __m128i green = _mm_packus_epi16(sums.greenLow, sums.greenHigh);
  const __m128i red = _mm_packus_epi16(sums.redLow, sums.redHigh);
  const __m128i zero = _mm_setzero_si128();
  const __m128i bgLow = _mm_unpacklo_epi8(blue, green), bgHigh = _mm_unpackhi_epi8(blue, green);
  const __m128i rLow = _mm_unpacklo_epi8(red, zero), rHigh = _mm_unpackhi_epi8(red, zero);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), PackFourPixels(_mm_unpacklo_epi16(bgLow, rLow)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), PackFourPixels(_mm_unpackhi_epi16(bgLow, rLow)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 24), PackFourPixels(_mm_unpacklo_epi16(bgHigh, rHigh)));
  const __m128i last = PackFourPixels(_mm_unpackhi_epi16(bgHigh, rHigh));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 36), last);
  const int32_t tail = _mm_cvtsi128_si32(_mm_srli_si128(last, 8));
  __builtin_memcpy(out + 44, &tail, 4);
}

}  // namespace

void ConvertPlanarRowsSse2(const uint8_t* upperLuma, const uint8_t* lowerLuma, const uint8_t* cb, const uint8_t* cr,
                           int32_t groups, bool codecGreen, uint8_t* upper, uint8_t* lower) {
  ConvertPlanarRows<StoreRow>(upperLuma, lowerLuma, cb, cr, groups, codecGreen, upper, lower);
}

void ConvertPlanarRowSse2(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, int32_t groups, bool codecGreen,
                          uint8_t* out) {
  ConvertPlanarRow<StoreRow>(luma, cb, cr, groups, codecGreen, out);
}

void ConvertRowPairInDecoderSse2(const uint8_t* left, const uint8_t* right, const uint8_t* cb, const uint8_t* cr,
                                 uint8_t* upper, uint8_t* lower) {
  ConvertRowPairInDecoder<StoreRow>(left, right, cb, cr, upper, lower);
}

void ConvertMacroblockInDecoderSse2(const RgbDecodeTables&, const uint8_t samples[6][64], uint8_t* const rows[16],
                                    int32_t offset) {
  ConvertMacroblockInDecoder<StoreRow>(samples, rows, offset);
}

#endif  // ZR_HAVE_SSE2_FORMS
