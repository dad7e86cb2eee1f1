// The byte shuffles that gather blue, green and red of sixteen pixels into 48 bytes of 3-byte
// pixels, for the SSSE3 and the AVX2 forms of the colour conversions (the AVX2 form applies them
// to both 128-bit halves of its registers, sixteen pixels each). Only a constant table: each
// form's file does the shuffling with its own instructions.
#pragma once

#include <cstdint>

namespace {

struct PixelShuffles {
  alignas(16) int8_t mask[3][3][16];  // [chunk][source][byte]
};

// Byte k of output chunk n (bytes 16n + k of the row) is channel (16n + k) % 3 of pixel
// (16n + k) / 3, taken from one of three unsigned packs of the channels' 16-bit halves: blue and
// green of pixels 0 to 7, red of pixels 0 to 7 and blue of 8 to 15, green and red of pixels 8 to
// 15, each pack's first eight bytes from its first register. A mask picks that byte from its pack
// and zero (0x80) from the others. Chunk 0 (pixels 0 to 5) needs no byte of the third pack,
// chunk 2 (pixels 10 to 15) none of the first.
enum PixelSource { kBlueGreenLow, kRedLowBlueHigh, kGreenRedHigh };

constexpr PixelShuffles BuildPixelShuffles() {
  PixelShuffles s{};
  for (int n = 0; n < 3; ++n) {
    for (int k = 0; k < 16; ++k) {
      const int byte = 16 * n + k, pixel = byte / 3, channel = byte % 3;
      for (int source = 0; source < 3; ++source) s.mask[n][source][k] = -128;
      const bool low = pixel < 8;
      const int lane = pixel % 8;
      if (channel == 0) {
        s.mask[n][low ? kBlueGreenLow : kRedLowBlueHigh][k] = static_cast<int8_t>(low ? lane : 8 + lane);
      } else if (channel == 1) {
        s.mask[n][low ? kBlueGreenLow : kGreenRedHigh][k] = static_cast<int8_t>(low ? 8 + lane : lane);
      } else {
        s.mask[n][low ? kRedLowBlueHigh : kGreenRedHigh][k] = static_cast<int8_t>(low ? lane : 8 + lane);
      }
    }
  }
  return s;
}

constexpr PixelShuffles kPixelShuffles = BuildPixelShuffles();

constexpr bool PicksNothing(const PixelShuffles& shuffles, int n, int source) {
  for (int8_t m : shuffles.mask[n][source])
    if (m >= 0) return false;
  return true;
}
static_assert(PicksNothing(kPixelShuffles, 0, kGreenRedHigh) &&
                  PicksNothing(kPixelShuffles, 2, kBlueGreenLow),
              "chunks 0 and 2 use two packs each");

}  // namespace
