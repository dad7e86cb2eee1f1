// The SSSE3 form of the colour conversions, chosen at run time where the processor has SSSE3:
// the lane arithmetic of decoder/rgb_lanes.h, with each 16 bytes of 3-byte pixels gathered from
// the blue, green and red registers by three byte shuffles. This file is compiled for SSSE3.
#include "decoder/rgb_rows.h"

#if defined(ZR_HAVE_SSSE3_RGB_ROWS)

#include <tmmintrin.h>

#include "decoder/rgb_lanes.h"

namespace {

// Shuffle masks: byte k of output chunk n (bytes 16n + k of the row) is channel (16n + k) % 3 of
// pixel (16n + k) / 3; a mask picks that byte from its channel's register and zero (0x80) from
// the other two.
struct PixelShuffles {
  alignas(16) int8_t mask[3][3][16];  // [chunk][channel: blue, green, red][byte]
};

constexpr PixelShuffles BuildPixelShuffles() {
  PixelShuffles s{};
  for (int n = 0; n < 3; ++n) {
    for (int channel = 0; channel < 3; ++channel) {
      for (int k = 0; k < 16; ++k) {
        const int byte = 16 * n + k;
        s.mask[n][channel][k] = static_cast<int8_t>(byte % 3 == channel ? byte / 3 : -128);
      }
    }
  }
  return s;
}

constexpr PixelShuffles kPixelShuffles = BuildPixelShuffles();

inline __m128i Mask(int n, int channel) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(kPixelShuffles.mask[n][channel]));
}

// Output chunk n of blue, green, red.
inline __m128i Chunk(int n, __m128i blue, __m128i green, __m128i red) {
  return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(blue, Mask(n, 0)), _mm_shuffle_epi8(green, Mask(n, 1))),
                      _mm_shuffle_epi8(red, Mask(n, 2)));
}

// Blue, green, red of sixteen pixels as 48 bytes in pixel order.
inline void StoreRow(__m128i blue, __m128i green, __m128i red, uint8_t* out) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), Chunk(0, blue, green, red));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), Chunk(1, blue, green, red));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), Chunk(2, blue, green, red));
}

}  // namespace

void ConvertPlanarRowsSsse3(const uint8_t* upperLuma, const uint8_t* lowerLuma, const uint8_t* cb, const uint8_t* cr,
                            int32_t groups, bool codecGreen, uint8_t* upper, uint8_t* lower) {
  ConvertPlanarRows<StoreRow>(upperLuma, lowerLuma, cb, cr, groups, codecGreen, upper, lower);
}

void ConvertRowPairInDecoderSsse3(const uint8_t* left, const uint8_t* right, const uint8_t* cb, const uint8_t* cr,
                                  uint8_t* upper, uint8_t* lower) {
  ConvertRowPairInDecoder<StoreRow>(left, right, cb, cr, upper, lower);
}

void ConvertMacroblockInDecoderSsse3(const uint8_t samples[6][64], uint8_t* const rows[16], int32_t offset) {
  ConvertMacroblockInDecoder<StoreRow>(samples, rows, offset);
}

#endif  // ZR_HAVE_SSSE3_RGB_ROWS
