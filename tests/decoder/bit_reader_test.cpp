#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "decoder/bit_reader.h"

namespace {

// Bit i of a byte string, most significant bit first; 0 beyond the end.
uint32_t BitAt(const std::vector<uint8_t>& bytes, size_t i) {
  return i / 8 < bytes.size() ? (bytes[i / 8] >> (7 - i % 8)) & 1 : 0;
}

TEST(BitReader, PrimesWithFourBytesAndReadsAcrossRefills) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 64; ++i) bytes.push_back(static_cast<uint8_t>(i * 37 + 11));
  bytes[9] = 0xFF;  // 0xFF 0x00 is data, not a stuffed byte
  bytes[10] = 0x00;
  BitReader r{};
  PrimeBitReader(r, bytes.data(), static_cast<uint32_t>(bytes.size()), static_cast<uint32_t>(bytes.size()));
  EXPECT_EQ(r.window, (uint32_t{bytes[0]} << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3]);
  EXPECT_EQ(r.validBits, 32);
  EXPECT_EQ(r.fetched, 4u);
  const int widths[] = {0, 1, 16, 3, 7, 16, 0, 2, 11, 5, 16, 9, 16, 13, 1, 16, 4, 8};
  size_t position = 0;
  for (int n : widths) {
    uint32_t expected = 0;
    for (int i = 0; i < n; ++i) expected = (expected << 1) | BitAt(bytes, position + i);
    uint32_t value = 0xDEAD;
    ASSERT_TRUE(ReadBits(r, n, &value)) << "at bit " << position;
    EXPECT_EQ(value, expected) << "at bit " << position << " width " << n;
    position += n;
    EXPECT_GE(r.validBits, 16);
    EXPECT_EQ(r.fetched * 8 - r.validBits, position);  // every fetched bit is consumed or valid
  }
}

// With 1-bit reads, the reader consumes until it has fetched length + 4 bytes: the refill that
// fetches them happens after 16 * ceil(length / 2) + 1 bits, and the next read fails.
TEST(BitReader, EndRuleStopsAfterLengthPlusFourFetchedBytes) {
  const std::vector<uint8_t> bytes(64, 0x5A);
  for (uint32_t length = 0; length <= 9; ++length) {
    BitReader r{};
    PrimeBitReader(r, bytes.data(), length, static_cast<uint32_t>(bytes.size()));
    int successes = 0;
    uint32_t bit;
    while (ReadBits(r, 1, &bit)) ++successes;
    const int refills = static_cast<int>((length + 1) / 2);
    EXPECT_EQ(successes, refills == 0 ? 0 : 16 * refills + 1) << "length " << length;
    EXPECT_EQ(r.fetched, length + 4 + (length % 2)) << "length " << length;
    // A read of 0 bits fails as well, and nothing is consumed.
    const uint32_t window = r.window;
    EXPECT_FALSE(ReadBits(r, 0, &bit));
    EXPECT_EQ(r.window, window);
  }
}

TEST(BitReader, BytesBeyondTheCallersBufferReadAsZero) {
  // Exactly-sized allocations: any read past them is caught by the sanitizer build.
  for (uint32_t readable = 0; readable <= 5; ++readable) {
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[readable ? readable : 1]);
    for (uint32_t i = 0; i < readable; ++i) buffer[i] = 0xFF;
    BitReader r{};
    PrimeBitReader(r, buffer.get(), 100, readable);
    uint32_t value;
    for (uint32_t byte = 0; byte < 12; ++byte) {
      ASSERT_TRUE(ReadBits(r, 8, &value));
      EXPECT_EQ(value, byte < readable ? 0xFFu : 0u) << "readable " << readable << " byte " << byte;
    }
  }
}

}  // namespace
