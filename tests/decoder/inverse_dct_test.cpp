#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <cstdint>
#include <random>

#include "decoder/inverse_dct.h"
#include "decoder/quant_tables.h"
#include "tests/decoder/reference_idct.h"

namespace {

struct Multipliers {
  int16_t m[64];
  explicit Multipliers(int table) { BuildDriverMultipliers(kQuantBaseTables.table[table], m); }
};

void ExpectAll(const uint8_t* samples, int value, const char* what) {
  for (int j = 0; j < 64; ++j) EXPECT_EQ(samples[j], value) << what << " sample " << j;
}

TEST(InverseDct, DcOnlyBlocks) {
  const Multipliers luma0(0);
  ASSERT_EQ(luma0.m[0], 8);
  struct Case {
    int dc;
    int sample;
  };
  // 10 * 8 = 80, 80 >> 5 = 2; -1 * 8 >> 5 = -1 (toward minus infinity); 1023 * 8 saturates the
  // sample; 5000 * 8 = 40000 wraps to -25536 in the dequantisation, far below 0.
  const Case cases[] = {{10, 130}, {-1, 127}, {0, 128}, {1023, 255}, {-1023, 0}, {5000, 0}, {4, 129}, {-4, 127}};
  for (const Case& c : cases) {
    int16_t coefficients[64] = {};
    coefficients[0] = static_cast<int16_t>(c.dc);
    uint8_t samples[64];
    InverseDctBlock(coefficients, luma0.m, samples);
    ExpectAll(samples, c.sample, std::to_string(c.dc).c_str());
  }
}

TEST(InverseDct, WorkedExampleBlockOfThreeCoefficients) {
  const Multipliers luma0(0);
  ASSERT_EQ(luma0.m[1], 5);
  ASSERT_EQ(luma0.m[8], 5);
  int16_t coefficients[64] = {};
  coefficients[0] = 20;
  coefficients[1] = -5;
  coefficients[8] = 3;
  uint8_t samples[64];
  InverseDctBlock(coefficients, luma0.m, samples);
  const uint8_t expected[8][8] = {
      {132, 132, 133, 133, 133, 133, 134, 134}, {132, 132, 132, 133, 133, 133, 134, 134},
      {132, 132, 132, 133, 133, 133, 133, 134}, {132, 132, 132, 132, 133, 133, 133, 133},
      {132, 132, 132, 132, 133, 133, 133, 133}, {131, 132, 132, 132, 132, 133, 133, 133},
      {131, 131, 132, 132, 132, 133, 133, 133}, {131, 131, 132, 132, 132, 132, 133, 133},
  };
  for (int r = 0; r < 8; ++r) {
    for (int c = 0; c < 8; ++c) EXPECT_EQ(samples[8 * r + c], expected[r][c]) << "row " << r << " column " << c;
  }
}

// The transform is an inverse DCT: against the exact floating-point transform of the same
// dequantised block, the integer form stays within a few levels on ordinary blocks.
TEST(InverseDct, CloseToTheExactTransform) {
  std::mt19937 random(5);
  const Multipliers luma3(6);
  int worst = 0;
  double errorSum = 0;
  int errorCount = 0;
  for (int trial = 0; trial < 500; ++trial) {
    int16_t coefficients[64] = {};
    coefficients[0] = static_cast<int16_t>(std::uniform_int_distribution<int>(-120, 120)(random));
    const int count = std::uniform_int_distribution<int>(0, 12)(random);
    for (int i = 0; i < count; ++i) {
      const int j = std::uniform_int_distribution<int>(1, 20)(random);
      coefficients[j] = static_cast<int16_t>(std::uniform_int_distribution<int>(-8, 8)(random));
    }
    uint8_t samples[64];
    InverseDctBlock(coefficients, luma3.m, samples);
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        double sum = 0;
        for (int v = 0; v < 8; ++v) {
          for (int u = 0; u < 8; ++u) {
            const double cu = u == 0 ? std::sqrt(0.5) : 1, cv = v == 0 ? std::sqrt(0.5) : 1;
            const double dequantised = double(coefficients[8 * v + u]) * kQuantBaseTables.table[6][8 * v + u];
            sum += cu * cv * dequantised * std::cos((2 * x + 1) * u * M_PI / 16) * std::cos((2 * y + 1) * v * M_PI / 16);
          }
        }
        const double exact = std::clamp(sum / 4 + 128, 0.0, 255.0);
        const double error = std::abs(exact - samples[8 * y + x]);
        worst = std::max(worst, static_cast<int>(std::lround(error)));
        errorSum += error;
        ++errorCount;
      }
    }
  }
  // The multipliers fall short of the exact scaling by up to 2.3 and every multiply and the final
  // shift truncate, so single samples may be several levels off; on average the error is small.
  EXPECT_LE(worst, 6);
  EXPECT_LT(errorSum / errorCount, 1.0);
  std::printf("integer inverse DCT vs exact: worst %d, mean %.3f levels\n", worst, errorSum / errorCount);
}

// 16-bit wrap-around inside the transform: large AC values overflow the intermediate sums, and
// the result must be the wrapped one, not the mathematically exact one.
TEST(InverseDct, IntermediateValuesWrapAround) {
  int16_t multipliers[64];
  for (int16_t& m : multipliers) m = 100;
  int16_t coefficients[64] = {};
  coefficients[0] = 200;  // d = 20000
  coefficients[4] = 200;  // t10 = 40000, wraps to -25536
  uint8_t samples[64];
  InverseDctBlock(coefficients, multipliers, samples);
  // Columns 0 and 4 pass 20000 to every row. Each row then has a0 = a4 = 20000: t10 wraps to
  // -25536, t11 = 0, so e0 = e3 = -25536 and e1 = e2 = 0, giving -25536 (>> 5 = -798, sample 0)
  // in columns 0, 3, 4, 7 and 0 (sample 128) in columns 1, 2, 5, 6. Without the wrap-around
  // columns 0, 3, 4 and 7 would be 255.
  for (int r = 0; r < 8; ++r) {
    for (int c = 0; c < 8; ++c) {
      const int expected = (c == 0 || c == 3 || c == 4 || c == 7) ? 0 : 128;
      EXPECT_EQ(samples[8 * r + c], expected) << r << " " << c;
    }
  }
}

TEST(InverseDct, SetsDifferOnlyThroughTheirMultipliers) {
  int16_t coefficients[64] = {};
  coefficients[0] = 17;
  coefficients[1] = -4;
  coefficients[9] = 2;
  coefficients[16] = 3;
  int16_t scaled[64];
  // Set 2's multipliers applied to the coefficients equal set 0's applied to pre-scaled ones when
  // the products match: check against a direct transform of the dequantised values.
  const Multipliers set0(0), set2(4);
  uint8_t a[64], b[64];
  InverseDctBlock(coefficients, set2.m, a);
  for (int j = 0; j < 64; ++j) scaled[j] = static_cast<int16_t>(coefficients[j] * set2.m[j]);
  int16_t ones[64];
  for (int16_t& m : ones) m = 1;
  InverseDctBlock(scaled, ones, b);
  for (int j = 0; j < 64; ++j) EXPECT_EQ(a[j], b[j]) << j;
  InverseDctBlock(coefficients, set0.m, b);
  EXPECT_NE(0, std::memcmp(a, b, 64));
}

}  // namespace

namespace {

TEST(InverseDct, EveryFormIsBitExactWithTheDefinition) {
  std::mt19937 random(11);
  for (int trial = 0; trial < 20000; ++trial) {
    int16_t coefficients[64] = {}, multipliers[64];
    const int mode = trial % 4;  // full-range noise, sparse, zero columns, realistic
    for (int j = 0; j < 64; ++j) {
      multipliers[j] = static_cast<int16_t>(std::uniform_int_distribution<int>(mode == 0 ? -32768 : 1, mode == 0 ? 32767 : 245)(random));
      const bool coded = mode == 0 || (mode == 1 && random() % 8 == 0) || (mode == 2 && j % 8 < 2) ||
                         (mode == 3 && j < 24 && random() % 3 == 0);
      if (coded) {
        const int range = mode == 0 ? 32767 : mode == 3 ? 30 : 1023;
        coefficients[j] = static_cast<int16_t>(std::uniform_int_distribution<int>(-range, range)(random));
      }
    }
    uint8_t reference[64], scalar[64], chosen[64];
    ReferenceInverseDct(coefficients, multipliers, reference);
    InverseDctBlockScalar(coefficients, multipliers, scalar);
    InverseDctBlock(coefficients, multipliers, chosen);
    ASSERT_EQ(0, std::memcmp(scalar, reference, 64)) << "trial " << trial;
    ASSERT_EQ(0, std::memcmp(chosen, reference, 64)) << "trial " << trial;
#if defined(ZR_HAVE_SSE2_IDCT)
    uint8_t simd[64];
    InverseDctBlockSse2(coefficients, multipliers, simd);
    ASSERT_EQ(0, std::memcmp(simd, reference, 64)) << "trial " << trial;
#endif
  }
}

}  // namespace
