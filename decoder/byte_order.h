// Little-endian field access on byte layouts, independent of the host's byte order and alignment.
#pragma once

#include <cstdint>

inline constexpr uint16_t ReadLe16(const uint8_t* p) {
  // Bytes 0x34, 0x12 give 0x1234; the promotion to int leaves room for the shift.
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline constexpr uint32_t ReadLe32(const uint8_t* p) {
  // Widened before shifting: as a promoted int, a top byte of 0x80 or more would shift into the
  // sign bit.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline constexpr void WriteLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

inline constexpr void WriteLe32(uint8_t* p, uint32_t v) {
  // Each cast keeps only the low eight bits, so 0x12345678 is stored as 0x78, 0x56, 0x34, 0x12.
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
