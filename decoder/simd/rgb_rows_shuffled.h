// The rows of the colour conversions written by byte shuffles (SSSE3), shared by the SSSE3 form
// and the SSE4.1 form, which differ only in the instructions each file is compiled for (SSE4.1
// widens the luma and chroma bytes as it loads them, decoder/simd/rgb_lanes.h).
//
// Every function here has internal linkage: each form's file compiles them for its own
// instruction set.
#pragma once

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
