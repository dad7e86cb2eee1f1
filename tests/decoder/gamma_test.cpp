// Gamma lift: the ten curves, the level caches and the application to the luma plane.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "decoder/gamma.h"

namespace {

// Entries are rounded down, not to nearest. Curve 5 has exponent 1 / 2.0, so entry 64 is 255 *
// sqrt(64 / 255) = 127.75, stored as 127.
TEST(Gamma, CurvesFollowTheirFormulaInDoublePrecision) {
  for (int k = 0; k < kGammaCurveCount; ++k) {
    const double exponent = 1.0 / (1.0 + 0.2 * k);
    for (int i = 0; i < 256; ++i) {
      const int expected = static_cast<int>(std::floor(255.0 * std::pow(i / 255.0, exponent)));
      ASSERT_EQ(kGammaCurves.curve[k][i], expected) << "curve " << k << " entry " << i;
    }
    // 0 and 1 raised to any positive exponent stay as they are, so black and white are fixed
    // points of every curve.
    EXPECT_EQ(kGammaCurves.curve[k][0], 0);
    EXPECT_EQ(kGammaCurves.curve[k][255], 255);
  }
  for (int i = 0; i < 256; ++i) EXPECT_EQ(kGammaCurves.curve[0][i], i) << "curve 0 is the identity";
}

// The decompressor computes curves 1 to 9 as floor(255 (i c)^(1/g)), c = 1/255, g = 1.2 ... 2.8;
// the result is the same table.
TEST(Gamma, DecompressorFormulaGivesTheSameCurves) {
  const double g[] = {1.2, 1.4, 1.6, 1.8, 2.0, 2.2, 2.4, 2.6, 2.8};
  const double c = 1.0 / 255.0;
  for (int k = 1; k < kGammaCurveCount; ++k) {
    for (int i = 0; i < 256; ++i) {
      // i * c can differ from i / 255.0 in the last bit. After the floor that would matter only
      // for a product lying right at a whole number, so every entry is compared.
      const int codec = static_cast<int>(std::floor(255.0 * std::pow(i * c, 1.0 / g[k - 1])));
      ASSERT_EQ(kGammaCurves.curve[k][i], codec) << "curve " << k << " entry " << i;
    }
  }
}

TEST(Gamma, SampleEntries) {
  struct Sample {
    int curve, in1, in64, in128;
  };
  // Literal values that do not depend on the pow of the machine running the test, unlike the two
  // tests above. Entry 1 of curve 5 is 15.97 before the floor and 15 after it.
  for (const Sample& s : {Sample{1, 2, 80, 143}, Sample{5, 15, 127, 180}, Sample{9, 35, 155, 199}}) {
    EXPECT_EQ(kGammaCurves.curve[s.curve][1], s.in1);
    EXPECT_EQ(kGammaCurves.curve[s.curve][64], s.in64);
    EXPECT_EQ(kGammaCurves.curve[s.curve][128], s.in128);
  }
}

struct GammaFixture : testing::Test {
  GammaState gamma;
  DecodeSettings settings{};
  // The tables have to be reset before the first level is set; googletest builds a new fixture for
  // each test, so no level carries over between tests.
  void SetUp() override { ResetGammaState(gamma); }
  bool AppliedIsCurve(int k) const {
    for (int i = 0; i < 256; ++i)
      if (gamma.appliedTable[i] != kGammaCurves.curve[k][i]) return false;
    return true;
  }
};

TEST_F(GammaFixture, LevelsSelectTheirCurveAndStoreTheLowByte) {
  struct Case {
    int32_t level;
    uint8_t storedByte;
    int curve;
  };
  // The curve is chosen from the full level and capped at 9, while the settings keep only its low
  // byte: 300 stores 300 - 256 = 44 but selects curve 9, and -1 stores 255 but selects the
  // identity. The cases share one state, so the closing 5 also shows the curve coming down again.
  const Case cases[] = {{1, 1, 1}, {9, 9, 9}, {12, 12, 9}, {-1, 255, 0}, {300, 44, 9}, {5, 5, 5}};
  for (const Case& c : cases) {
    SetGammaLevel(gamma, settings, c.level);
    EXPECT_EQ(settings.gammaLevel, c.storedByte) << "level " << c.level;
    EXPECT_TRUE(AppliedIsCurve(c.curve)) << "level " << c.level;
  }
}

TEST_F(GammaFixture, LevelZeroLeavesTheTablesAsTheyAre) {
  SetGammaLevel(gamma, settings, 0);
  EXPECT_EQ(settings.gammaLevel, 0);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(gamma.appliedTable[i], 0) << "zero until a level is set";
  SetGammaLevel(gamma, settings, 7);
  // Level 0 changes the stored byte only; curve 7 stays in the applied table.
  SetGammaLevel(gamma, settings, 0);
  EXPECT_EQ(settings.gammaLevel, 0);
  EXPECT_TRUE(AppliedIsCurve(7));
}

// 3, then 0, then 3: the second 3 does not select the curve again (a change made to the selected
// curve in between survives) but copies it into the applied table again.
TEST_F(GammaFixture, SameLevelAgainReusesTheSelectedCurve) {
  SetGammaLevel(gamma, settings, 3);
  EXPECT_TRUE(AppliedIsCurve(3));
  // Two different marks tell the tables apart. After the second 3, a 1 at entry 100 means it was
  // copied from selectedCurve; a 2 would mean no copy, and the true entry would mean the curve was
  // selected afresh.
  gamma.selectedCurve[100] = 1;
  gamma.appliedTable[100] = 2;
  SetGammaLevel(gamma, settings, 0);
  EXPECT_EQ(gamma.appliedTable[100], 2);
  SetGammaLevel(gamma, settings, 3);
  EXPECT_EQ(settings.gammaLevel, 3);
  EXPECT_EQ(gamma.appliedTable[100], 1);
  EXPECT_EQ(gamma.appliedTable[128], kGammaCurves.curve[3][128]);
  SetGammaLevel(gamma, settings, 4);
  // A new level selects its curve again, and the full comparison shows the mark at entry 100 is
  // gone.
  EXPECT_TRUE(AppliedIsCurve(4));
}

TEST(GammaApply, ChangesOnlyTheLumaPlane) {
  GammaState gamma;
  ResetGammaState(gamma);
  DecodeSettings settings{};
  SetGammaLevel(gamma, settings, 5);
  const int w = 4, h = 2;
  // Eight luma bytes, then two of Cb and two of Cr. The chroma bytes are 64, which curve 5 would
  // turn into 127, so running past the luma plane would show.
  std::vector<uint8_t> frame = {64, 0, 255, 128, 1, 64, 64, 200, /* Cb */ 64, 64, /* Cr */ 64, 64};
  ApplyGammaToLuma(gamma.appliedTable, frame.data(), w, h);
  const std::vector<uint8_t> expected = {127, 0, 255, 180, 15, 127, 127, kGammaCurves.curve[5][200],
                                         64,  64, 64,  64};
  EXPECT_EQ(frame, expected);
}

}  // namespace
