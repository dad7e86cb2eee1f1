#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "decoder/bit_reader.h"
#include "decoder/entropy_decoder.h"
#include "tests/decoder/decode_fixture.h"

namespace {

// One macroblock stream decoded by the fast form and by the plain form side by side.
struct SideBySide {
  std::vector<uint8_t> stream;
  TestDecoder fast, plain;

  static int Consumed(const DecoderState& s) { return static_cast<int>(s.reader.fetched * 8) - s.reader.validBits; }

  // Decodes the next macroblock with both forms, the stream cut to `length`; false (with a test
  // failure) where they disagree.
  bool Agree(uint32_t length) {
    const uint32_t n = static_cast<uint32_t>(stream.size());
    for (DecoderState* s : {fast.state, plain.state}) {
      SetDecoderInput(*s, stream.data(), length, n);
      PrimeBitReader(*s);
    }
    const bool ok = DecodeMacroblockCoefficients(*fast.state);
    EXPECT_EQ(ok, DecodeMacroblockCoefficientsChecked(*plain.state));
    const DecoderState& a = *fast.state;
    const DecoderState& b = *plain.state;
    EXPECT_EQ(0, std::memcmp(a.coefficients, b.coefficients, sizeof a.coefficients));
    EXPECT_EQ(0, std::memcmp(a.predictors, b.predictors, sizeof a.predictors));
    if (ok) {
      EXPECT_EQ(Consumed(a), Consumed(b));
    }
    return !testing::Test::HasFailure();
  }
};

// The DC code with its difference is taken in one consumption, but the end rule counts the
// difference's read (the code's own, for category 0). Every category of both tables (the chroma
// codes past the look-up among them) at many bit positions, in a stream cut at every length: the
// fast form, which tests the end rule before each code near the end of the stream, fails exactly
// where the plain form does and otherwise gives the same coefficients, predictors and position.
TEST(EntropyWindow, DcCodesMeetTheEndRuleAsThePlainFormDoes) {
  for (bool chroma : {false, true}) {
    for (int category = 0; category <= 11; ++category) {
      for (int shift = 0; shift <= 11; ++shift) {
        SCOPED_TRACE(testing::Message() << (chroma ? "chroma" : "luma") << " category " << category << " after "
                                        << shift);
        const int dc = category == 0 ? 0 : (shift % 2 ? (1 << category) - 1 : -(1 << (category - 1)));
        BitWriter w;
        w.LumaDc(shift == 0 ? 0 : 1 << (shift - 1));  // moves the code under test by its bits
        w.LumaEob();
        w.EmptyLumaBlocks(2);
        if (chroma) {
          w.EmptyLumaBlocks(1);
          w.EmptyChromaBlocks(1);
          w.ChromaDc(dc);
          w.ChromaEob();
        } else {
          w.LumaDc(dc);
          w.LumaEob();
          w.EmptyChromaBlocks(2);
        }
        SideBySide d;
        d.stream = w.Finish();
        for (uint32_t length = 0; length <= d.stream.size(); ++length) {
          ASSERT_TRUE(d.Agree(length)) << "length " << length;
        }
      }
    }
  }
}

}  // namespace
