// FourCC codes as little-endian 32-bit numbers, and the ones the camera software names.
#pragma once

#include <cstdint>

inline constexpr uint32_t MakeFourCc(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) |
         (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}

// The outputs: 0 is RGB24 (BI_RGB); "I420" and "IYUV" are one planar layout.
inline constexpr uint32_t kFourCcRgb24 = 0;
inline constexpr uint32_t kFourCcI420 = MakeFourCc('I', '4', '2', '0');
inline constexpr uint32_t kFourCcIyuv = MakeFourCc('I', 'Y', 'U', 'V');
// The camera's compressed frames, as the driver delivers them and the decompressor takes them.
inline constexpr uint32_t kFourCcKwj6 = MakeFourCc('K', 'W', 'J', '6');
