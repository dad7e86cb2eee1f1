// The SSSE3 form of the colour conversions, chosen at run time where the processor has SSSE3:
// the lane arithmetic of decoder/simd/rgb_lanes.h, with each 16 bytes of 3-byte pixels gathered by
// byte shuffles from the packed channels. This file is compiled for SSSE3.
#include "decoder/simd/simd_forms.h"

#if defined(ZR_HAVE_SSSE3_FORMS)

#include <tmmintrin.h>

#include "decoder/simd/rgb_lanes.h"
#include "decoder/simd/rgb_shuffles.h"

namespace {

inline __m128i Pick(__m128i source, int n, PixelSource which) {
  const int8_t* mask = kPixelShuffles.mask[n][which];
  return _mm_shuffle_epi8(source, _mm_load_si128(reinterpret_cast<const __m128i*>(mask)));
}

// Sixteen pixels as 48 bytes in pixel order. Each unsigned pack clamps two channels' halves at
// once, and each 16-byte chunk of the row is gathered from the two or three packs that hold its
// pixels.
inline void StoreRow(const RowSums& sums, uint8_t* out) {
  const __m128i blueGreenLow = _mm_packus_epi16(sums.blueLow, sums.greenLow);
  const __m128i redLowBlueHigh = _mm_packus_epi16(sums.redLow, sums.blueHigh);
  const __m128i greenRedHigh = _mm_packus_epi16(sums.greenHigh, sums.redHigh);
  const __m128i chunk0 =
      _mm_or_si128(Pick(blueGreenLow, 0, kBlueGreenLow), Pick(redLowBlueHigh, 0, kRedLowBlueHigh));
  const __m128i chunk1 =
      _mm_or_si128(_mm_or_si128(Pick(blueGreenLow, 1, kBlueGreenLow), Pick(redLowBlueHigh, 1, kRedLowBlueHigh)),
                   Pick(greenRedHigh, 1, kGreenRedHigh));
  const __m128i chunk2 =
      _mm_or_si128(Pick(redLowBlueHigh, 2, kRedLowBlueHigh), Pick(greenRedHigh, 2, kGreenRedHigh));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), chunk0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), chunk1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), chunk2);
}

}  // namespace

void ConvertPlanarRowsSsse3(const uint8_t* upperLuma, const uint8_t* lowerLuma, const uint8_t* cb, const uint8_t* cr,
                            int32_t groups, bool codecGreen, uint8_t* upper, uint8_t* lower) {
  ConvertPlanarRows<StoreRow>(upperLuma, lowerLuma, cb, cr, groups, codecGreen, upper, lower);
}

void ConvertPlanarRowSsse3(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, int32_t groups, bool codecGreen,
                           uint8_t* out) {
  ConvertPlanarRow<StoreRow>(luma, cb, cr, groups, codecGreen, out);
}

void ConvertRowPairInDecoderSsse3(const uint8_t* left, const uint8_t* right, const uint8_t* cb, const uint8_t* cr,
                                  uint8_t* upper, uint8_t* lower) {
  ConvertRowPairInDecoder<StoreRow>(left, right, cb, cr, upper, lower);
}

void ConvertMacroblockInDecoderSsse3(const RgbDecodeTables&, const uint8_t samples[6][64], uint8_t* const rows[16],
                                     int32_t offset) {
  ConvertMacroblockInDecoder<StoreRow>(samples, rows, offset);
}

#endif  // ZR_HAVE_SSSE3_FORMS
