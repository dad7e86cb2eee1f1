#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "decoder/bit_reader.h"
#include "decoder/entropy_decoder.h"
#include "tests/decoder/decode_fixture.h"

namespace {

// Decodes macroblocks from a stream made by a BitWriter.
struct MacroblockDecode {
  TestDecoder decoder;
  std::vector<uint8_t> stream;

  void Start(const BitWriter& w, int64_t length = -1) {
    stream = w.Finish();
    const uint32_t n = static_cast<uint32_t>(stream.size());
    SetDecoderInput(*decoder.state, stream.data(), length < 0 ? n : static_cast<uint32_t>(length), n);
    PrimeBitReader(*decoder.state);
  }
  bool Next() { return DecodeMacroblockCoefficients(*decoder.state); }
  const int16_t* Block(int b) const { return decoder.state->coefficients[b]; }
  int ConsumedBits() const {
    return static_cast<int>(decoder.state->reader.fetched * 8) - decoder.state->reader.validBits;
  }
};

void ExpectOnly(const int16_t* block, std::initializer_list<std::pair<int, int>> entries) {
  int16_t expected[64] = {};
  for (auto [index, value] : entries) expected[index] = static_cast<int16_t>(value);
  for (int j = 0; j < 64; ++j) EXPECT_EQ(block[j], expected[j]) << "natural index " << j;
}

TEST(EntropyDecoder, WorkedExampleStream714A) {
  BitWriter w;
  w.LumaDc(2);      // 011 10
  w.LumaAc(0, 1);   // 00 1
  w.LumaAc(0, -3);  // 01 00
  w.LumaEob();      // 1010
  ASSERT_EQ(w.bitCount, 16);
  ASSERT_EQ(w.bytes[0], 0x71);
  ASSERT_EQ(w.bytes[1], 0x4A);
  w.LumaDc(5);  // the next block starts at bit 16
  w.LumaEob();
  w.DcOnlyMacroblock(0, 0, 0);  // Y2, Y3, Cb, Cr and one spare macroblock
  MacroblockDecode d;
  d.Start(w);
  ASSERT_TRUE(d.Next());
  ExpectOnly(d.Block(0), {{0, 2}, {1, 1}, {8, -3}});
  ExpectOnly(d.Block(1), {{0, 7}});
  ExpectOnly(d.Block(2), {{0, 7}});
}

TEST(EntropyDecoder, StreamLengthZeroFailsAtTheFirstCode) {
  BitWriter w;
  w.DcOnlyMacroblock(1, 1, 1);
  MacroblockDecode d;
  d.Start(w, 0);
  EXPECT_EQ(d.decoder.state->reader.fetched, 4u);  // priming read four bytes anyway
  EXPECT_FALSE(d.Next());
}

TEST(EntropyDecoder, DcOnlyBlocksConsumeSixBitsAndTakeThePredictor) {
  BitWriter w;
  w.DcOnlyMacroblock(-7, 3, -2);
  w.DcOnlyMacroblock(0, 0, 0);
  MacroblockDecode d;
  d.Start(w);
  ASSERT_TRUE(d.Next());
  // Y0: code 100 and 3 magnitude bits, end of block 1010; Y1 to Y3: 00 and 1010; Cb and Cr:
  // code 10 and 2 magnitude bits, end of block 00.
  EXPECT_EQ(d.ConsumedBits(), (3 + 3 + 4) + 3 * (2 + 4) + 2 * (2 + 2 + 2));
  ExpectOnly(d.Block(0), {{0, -7}});
  ExpectOnly(d.Block(3), {{0, -7}});
  ExpectOnly(d.Block(4), {{0, 3}});
  ExpectOnly(d.Block(5), {{0, -2}});
  const int before = d.ConsumedBits();
  ASSERT_TRUE(d.Next());
  EXPECT_EQ(d.ConsumedBits() - before, 4 * 6 + 2 * 4);  // category 0 and end of block: 6 and 4 bits
  ExpectOnly(d.Block(0), {{0, -7}});
  ExpectOnly(d.Block(5), {{0, -2}});
}

TEST(EntropyDecoder, FullBlockEndsWithoutEndOfBlock) {
  BitWriter w;
  w.LumaDc(0);
  for (int k = 1; k < 64; ++k) w.LumaAc(0, k % 3 == 0 ? -1 : (k % 3 == 1 ? 2 : 300));
  w.LumaDc(9);  // Y1 starts right after
  w.LumaEob();
  w.EmptyLumaBlocks(2);
  w.ChromaDc(0);
  for (int k = 1; k < 64; ++k) w.ChromaAc(0, k % 2 ? 1 : -40);  // a full chroma block too
  w.ChromaDc(0);
  w.ChromaEob();
  MacroblockDecode d;
  d.Start(w);
  ASSERT_TRUE(d.Next());
  for (int k = 1; k < 64; ++k) {
    EXPECT_EQ(d.Block(0)[kZigZag.natural[k]], k % 3 == 0 ? -1 : (k % 3 == 1 ? 2 : 300)) << k;
    EXPECT_EQ(d.Block(4)[kZigZag.natural[k]], k % 2 ? 1 : -40) << k;
  }
  ExpectOnly(d.Block(1), {{0, 9}});
  ExpectOnly(d.Block(5), {});
}

TEST(EntropyDecoder, RunsOfSixteenZeros) {
  BitWriter w;
  w.LumaDc(1);
  w.LumaAc(15, 0);  // run of sixteen
  w.LumaAc(15, 0);
  w.LumaAc(0, 1);
  w.LumaEob();
  w.EmptyLumaBlocks(3);
  w.ChromaDc(0);
  w.ChromaAc(15, 0);
  w.ChromaAc(3, -5);
  w.ChromaEob();
  w.ChromaDc(0);
  w.ChromaEob();
  MacroblockDecode d;
  d.Start(w);
  ASSERT_TRUE(d.Next());
  ExpectOnly(d.Block(0), {{0, 1}, {kZigZag.natural[33], 1}});
  ExpectOnly(d.Block(4), {{kZigZag.natural[20], -5}});
}

TEST(EntropyDecoder, ZeroRunPastTheBlockStoresAtSixtyThreeThenFails) {
  for (bool chroma : {false, true}) {
    BitWriter w;
    w.OpenAcBlock(chroma);
    for (int k = 1; k < 50; ++k) chroma ? w.ChromaAc(0, 1) : w.LumaAc(0, 1);
    chroma ? w.ChromaAc(15, -1) : w.LumaAc(15, -1);  // k = 50 + 15 = 65
    w.DcOnlyMacroblock(0, 0, 0);
    MacroblockDecode d;
    d.Start(w);
    EXPECT_FALSE(d.Next()) << chroma;
    EXPECT_EQ(d.Block(chroma ? 4 : 0)[63], -1) << chroma;
  }
}

TEST(EntropyDecoder, EveryAcSymbolOfBothTablesDecodes) {
  for (bool chroma : {false, true}) {
    const CanonicalCodes& codes = chroma ? kChromaAcCodes : kLumaAcCodes;
    for (int symbol = 1; symbol < 256; ++symbol) {
      if (codes.length[symbol] == 0) continue;
      const int run = symbol >> 4, size = symbol & 15;
      const int value = size == 0 ? 0 : (symbol % 2 ? (1 << size) - 1 : -(1 << (size - 1)));
      SCOPED_TRACE(testing::Message() << (chroma ? "chroma" : "luma") << " run " << run << " size " << size);
      BitWriter w;
      for (int b = 0; b < 4; ++b) {
        w.LumaDc(0);
        if (!chroma && b == 1) {
          w.LumaAc(run, value);
          w.LumaAc(0, 1);  // a code right after the long one
        }
        w.LumaEob();
      }
      w.ChromaDc(0);
      w.ChromaEob();
      w.ChromaDc(0);
      if (chroma) {
        w.ChromaAc(run, value);
        w.ChromaAc(0, 1);
      }
      w.ChromaEob();
      w.DcOnlyMacroblock(0, 0, 0);
      MacroblockDecode d;
      d.Start(w);
      ASSERT_TRUE(d.Next());
      const int16_t* block = d.Block(chroma ? 5 : 1);
      if (size == 0) {  // sixteen zeros at 1 to 16, then the +1
        ExpectOnly(block, {{kZigZag.natural[2 + run], 1}});
      } else {
        ExpectOnly(block, {{kZigZag.natural[1 + run], value}, {kZigZag.natural[2 + run], 1}});
      }
      ASSERT_TRUE(d.Next());  // and the next macroblock starts in the right place
      ExpectOnly(d.Block(5), {});
    }
  }
}

TEST(EntropyDecoder, EightOneBitsAreLumaCategoryElevenWhateverTheNinthBit) {
  for (uint32_t ninth : {0u, 1u}) {
    BitWriter w;
    w.Put(0xFF, 8);
    w.Put(ninth, 1);
    w.Put(1500, 11);
    w.LumaEob();
    w.EmptyLumaBlocks(3);
    w.EmptyChromaBlocks(2);
    MacroblockDecode d;
    d.Start(w);
    ASSERT_TRUE(d.Next()) << ninth;
    ExpectOnly(d.Block(0), {{0, 1500}});
    ExpectOnly(d.Block(3), {{0, 1500}});
  }
}

TEST(EntropyDecoder, LongChromaDcCodesResolveUpToElevenBits) {
  for (int ones = 4; ones <= 12; ++ones) {
    BitWriter w;
    w.EmptyLumaBlocks(4);
    w.Put((1u << ones) - 1, ones);  // `ones` one-bits, then a zero
    w.Put(0, 1);
    w.Put(0, 16);
    w.Put(0, 16);
    MacroblockDecode d;
    d.Start(w);
    // Category n has the code of n - 1 one-bits and a zero (n >= 3), so 4 to 10 one-bits are
    // categories 5 to 11; eleven or more one-bits are no code.
    if (ones <= 10) {
      EXPECT_TRUE(d.Next()) << ones;
      const int category = ones + 1;
      EXPECT_EQ(d.Block(4)[0], -((1 << category) - 1)) << ones;  // magnitude bits all zero
    } else {
      EXPECT_FALSE(d.Next()) << ones;
    }
  }
}

TEST(EntropyDecoder, SixteenOneBitsAreNoAcCode) {
  for (bool chroma : {false, true}) {
    BitWriter w;
    w.OpenAcBlock(chroma);
    w.Put(0xFFFF, 16);
    w.Put(0, 16);
    w.Put(0, 16);
    MacroblockDecode d;
    d.Start(w);
    EXPECT_FALSE(d.Next()) << chroma;
  }
}

TEST(EntropyDecoder, FfThenZeroIsSixteenDataBits) {
  BitWriter w;
  w.Put(0x1FE, 9);  // luma DC category 11
  w.Put(10, 11);    // magnitude 00000001010: 10 - 2047
  w.LumaEob();
  w.DcOnlyMacroblock(0, 0, 0);
  ASSERT_EQ(w.bytes[0], 0xFF);
  ASSERT_EQ(w.bytes[1], 0x00);
  MacroblockDecode d;
  d.Start(w);
  ASSERT_TRUE(d.Next());
  ExpectOnly(d.Block(0), {{0, -2037}});
  ExpectOnly(d.Block(1), {{0, -2037}});
}

TEST(EntropyDecoder, DcPredictorKeepsOnlyItsLowSixteenBitsInTheCoefficient) {
  BitWriter w;
  for (int m = 0; m < 5; ++m) {  // 20 x 2047 = 40940, beyond the 16-bit range
    for (int b = 0; b < 4; ++b) {
      w.LumaDc(2047);
      w.LumaEob();
    }
    w.EmptyChromaBlocks(2);
  }
  MacroblockDecode d;
  d.Start(w);
  int32_t expected = 0;
  for (int m = 0; m < 5; ++m) {
    ASSERT_TRUE(d.Next());
    for (int b = 0; b < 4; ++b) {
      expected += 2047;
      EXPECT_EQ(d.Block(b)[0], static_cast<int16_t>(expected)) << m << " " << b;
    }
  }
  EXPECT_LT(static_cast<int16_t>(expected), 0);
}

// A zero-bit consumption is subject to the end rule: a frame whose very last consumption is the
// magnitude read (0 bits) after a run-of-sixteen code fails when the reader has fetched its
// bound just before it. The frame is one macroblock whose Cr block ends with that code.
TEST(EntropyDecoder, ZeroBitReadAfterRunOfSixteenObeysTheEndRule) {
  BitWriter w;
  w.EmptyLumaBlocks(4);
  w.ChromaDc(0);
  w.ChromaEob();
  w.ChromaDc(0);
  for (int k = 1; k < 48; ++k) w.ChromaAc(0, 1);  // "01" each
  w.ChromaAc(15, 0);  // positions 48 to 63; its 0-bit magnitude read is the last consumption
  const int beforeLast = w.bitCount;  // bits consumed before the 0-bit read
  const int beforeCode = beforeLast - kChromaAcCodes.length[0xF0];
  auto refillsAfter = [](int consumed) { return consumed <= 16 ? 0 : (consumed - 1) / 16; };
  ASSERT_NE(refillsAfter(beforeLast), refillsAfter(beforeCode)) << "the code must cross a refill";
  // The 0-bit read passes only when 2 * refills < length.
  const uint32_t minimum = 2 * refillsAfter(beforeLast) + 1;
  for (uint32_t length = minimum - 3; length <= minimum + 2; ++length) {
    MacroblockDecode d;
    d.Start(w, length);
    EXPECT_EQ(d.Next(), length >= minimum) << "length " << length;
  }
}


// The fast form against the plain form, macroblock by macroblock, on long coded streams that
// hold every kind of code: short codes that come in pairs, blocks that fill position 63 with the
// next block's DC code right after (where a pair must not reach), runs of sixteen zeros, long
// codes, every DC category, and last a zero run past the block as the second of a pair. The
// stream is long, so all but its last macroblocks take the form without end tests.
TEST(EntropyDecoder, FastFormMatchesThePlainFormOnEveryKindOfCode) {
  std::mt19937 random(11);
  auto value = [&](int size) {  // a value of the given size, either sign
    const int magnitude = (1 << (size - 1)) + static_cast<int>(random() % (1u << (size - 1)));
    return random() % 2 ? magnitude : -magnitude;
  };
  auto block = [&](BitWriter& w, bool chroma) {
    const int dcSize = static_cast<int>(random() % 12);
    const int dc = dcSize == 0 ? 0 : value(dcSize);
    chroma ? w.ChromaDc(dc) : w.LumaDc(dc);
    const uint32_t kind = random() % 4;  // 0: short codes, 1: any codes, 2: fill to 63, 3: empty
    int k = 1;
    while (kind != 3 && k < 64) {
      int run = kind == 1 ? static_cast<int>(random() % 16) : static_cast<int>(random() % 3);
      int size = kind == 1 ? 1 + static_cast<int>(random() % 10) : 1 + static_cast<int>(random() % 2);
      if (kind == 1 && random() % 8 == 0) run = 15, size = 0;  // sixteen zeros
      if (k + run > 63) run = 63 - k, size = size == 0 ? 1 : size;
      if (kind != 2 && random() % 12 == 0) break;  // end of block
      chroma ? w.ChromaAc(run, size == 0 ? 0 : value(size)) : w.LumaAc(run, size == 0 ? 0 : value(size));
      k += run + 1;
    }
    if (k < 64) chroma ? w.ChromaEob() : w.LumaEob();
  };
  BitWriter w;
  constexpr int kMacroblocks = 400;
  for (int m = 0; m < kMacroblocks; ++m) {
    for (int b = 0; b < 6; ++b) block(w, b >= 4);
  }
  w.LumaDc(0);
  for (int k = 1; k < 61; ++k) w.LumaAc(0, 1);
  w.LumaAc(0, -1);  // position 61, then (run 3, size 1): 3 + 7 bits, a pair that runs past 63
  w.LumaAc(3, 1);
  for (int i = 0; i < 2000; ++i) w.Put(0, 8);

  MacroblockDecode fast, plain;
  fast.Start(w);
  plain.Start(w);
  int fastForm = 0;
  for (int m = 0; m <= kMacroblocks; ++m) {
    SCOPED_TRACE(testing::Message() << "macroblock " << m);
    fastForm += fast.decoder.state->reader.fetched + kMacroblockFetchBound <= fast.stream.size();
    const bool ok = fast.Next();
    ASSERT_EQ(ok, DecodeMacroblockCoefficientsChecked(*plain.decoder.state));
    ASSERT_EQ(ok, m < kMacroblocks);
    const DecoderState& a = *fast.decoder.state;
    const DecoderState& b = *plain.decoder.state;
    ASSERT_EQ(0, std::memcmp(a.coefficients, b.coefficients, sizeof a.coefficients));
    ASSERT_EQ(0, std::memcmp(a.predictors, b.predictors, sizeof a.predictors));
    if (ok) {
      ASSERT_EQ(fast.ConsumedBits(), plain.ConsumedBits());
    }
  }
  EXPECT_EQ(fast.Block(0)[63], 1);  // the overrunning value, stored at 63 before the failure
  EXPECT_GT(fastForm, kMacroblocks - 20);
}

}  // namespace
