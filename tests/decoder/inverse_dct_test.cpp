#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <cstdint>
#include <random>

#include "decoder/inverse_dct.h"
#include "decoder/kernels.h"
#include "decoder/simd/simd_forms.h"
#include "decoder/quant_tables.h"
#include "decoder/bit_reader.h"
#include "decoder/entropy_decoder.h"
#include "decoder/frame_format.h"
#include "tests/decoder/decode_fixture.h"
#include "tests/decoder/reference_idct.h"
#include "tools/framesource/camera_frame_source.h"

namespace {

// The transform as the decoder runs it on this processor.
void InverseDctBlock(const int16_t coefficients[64], const int16_t multipliers[64], uint8_t samples[64]) {
  ChooseDecoderKernels().inverseDct(coefficients, multipliers, samples);
}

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

// Every form against the definition, for one block: the block forms and the row forms, the row
// forms writing exactly 8 bytes into each of 8 rows spread over a larger buffer.
void ExpectEveryFormExact(const int16_t* coefficients, const int16_t* multipliers, const std::string& what) {
  uint8_t reference[64];
  ReferenceInverseDct(coefficients, multipliers, reference);
  using BlockForm = void (*)(const int16_t*, const int16_t*, uint8_t*);
  using RowForm = void (*)(const int16_t*, const int16_t*, uint8_t* const*, int);
  struct Forms {
    const char* name;
    BlockForm block;
    RowForm rows;
  };
  const Forms forms[] = {
    {"scalar", InverseDctBlockScalar, InverseDctBlockToRowsScalar},
    {"chosen", ChooseDecoderKernels().inverseDct, ChooseDecoderKernels().inverseDctToRows},
#if defined(ZR_HAVE_SSE2_FORMS)
    {"sse2", InverseDctBlockSse2, InverseDctBlockToRowsSse2},
#endif
  };
  constexpr int kStride = 29, kColumn = 5;
  for (const Forms& f : forms) {
    uint8_t samples[64];
    f.block(coefficients, multipliers, samples);
    ASSERT_EQ(0, std::memcmp(samples, reference, 64)) << f.name << " " << what;
    uint8_t plane[8 * kStride];
    std::memset(plane, 0xA5, sizeof plane);
    uint8_t* rows[8];
    for (int r = 0; r < 8; ++r) rows[r] = plane + kStride * (7 - r);  // any order of rows
    f.rows(coefficients, multipliers, rows, kColumn);
    for (int r = 0; r < 8; ++r) {
      for (int x = 0; x < kStride; ++x) {
        const bool inside = x >= kColumn && x < kColumn + 8;
        ASSERT_EQ(rows[r][x], inside ? reference[8 * r + x - kColumn] : 0xA5)
            << f.name << " rows form, row " << r << " byte " << x << " " << what;
      }
    }
  }
}

// Random and extreme blocks, with the shapes the transform treats apart (only the DC value, only
// the first row, only the first column) among them: full-range noise that wraps every sum, values
// at the 16-bit limits, and ordinary sparse blocks.
TEST(InverseDct, EveryFormIsBitExactWithTheDefinition) {
  enum Shape { kFull, kSparse, kTwoColumns, kRealistic, kDcOnly, kFirstRow, kFirstColumn, kLowQuarter, kShapes };
  const int16_t extremes[] = {-32768, -32767, -16384, -1024, -1, 0, 1, 1023, 16383, 32767};
  std::mt19937 random(11);
  auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  for (int trial = 0; trial < 40000; ++trial) {
    const Shape shape = static_cast<Shape>(trial % kShapes);
    const bool extreme = (trial / kShapes) % 3 == 0;  // values at the limits instead of in a range
    int16_t coefficients[64] = {}, multipliers[64];
    for (int j = 0; j < 64; ++j) {
      const bool wide = shape == kFull || extreme;
      multipliers[j] = static_cast<int16_t>(wide ? uniform(-32768, 32767) : uniform(1, 245));
      const int row = j / 8, column = j % 8;
      bool coded = false;
      switch (shape) {
        case kFull: coded = true; break;
        case kSparse: coded = random() % 8 == 0; break;
        case kTwoColumns: coded = column < 2; break;
        case kRealistic: coded = j < 24 && random() % 3 == 0; break;
        case kDcOnly: coded = j == 0; break;
        case kFirstRow: coded = row == 0 && (column == 0 || random() % 2 == 0); break;
        case kFirstColumn: coded = column == 0 && (row == 0 || random() % 2 == 0); break;
        case kLowQuarter: coded = row < 4 && column < 4 && random() % 2 == 0; break;
        case kShapes: break;
      }
      if (!coded) continue;
      if (extreme) {
        coefficients[j] = extremes[uniform(0, 9)];
      } else {
        const int range = shape == kFull ? 32767 : shape == kRealistic ? 30 : 1023;
        coefficients[j] = static_cast<int16_t>(uniform(-range, range));
      }
    }
    ExpectEveryFormExact(coefficients, multipliers, "trial " + std::to_string(trial));
    if (HasFatalFailure()) return;
  }
}

// Every block of real frames of pictures of different character, with the multipliers of every
// quantisation set, through every form.
TEST(InverseDct, EveryFormIsBitExactOnEveryBlockOfRealFrames) {
  for (const char* picture : {"scene", "gradient", "edges", "noise"}) {
    for (int set = 0; set < 4; ++set) {
      EncodedFrame frame;
      std::string error;
      ASSERT_TRUE(EncodeCameraFrame(MakeNamedPicture(picture, 320, 240), set, &frame, &error)) << error;
      TestDecoder d;
      ASSERT_TRUE(LoadQuantSetMultipliers(*d.state, set));
      const uint8_t* f = frame.cameraFrame.data();
      SetDecoderInput(*d.state, f + kCameraFrameStreamOffset, CameraFrameStreamLength(f),
                      static_cast<uint32_t>(frame.cameraFrame.size()) - kCameraFrameStreamOffset);
      PrimeBitReader(*d.state);
      for (int macroblock = 0; macroblock < 20 * 15; ++macroblock) {
        ASSERT_TRUE(DecodeMacroblockCoefficients(*d.state)) << picture << " set " << set << " macroblock " << macroblock;
        for (int b = 0; b < kBlocksPerMacroblock; ++b) {
          ExpectEveryFormExact(d.state->coefficients[b], b < 4 ? d.state->lumaMultipliers : d.state->chromaMultipliers,
                               std::string(picture) + " set " + std::to_string(set) + " macroblock " +
                                   std::to_string(macroblock) + " block " + std::to_string(b));
          if (HasFatalFailure()) return;
        }
      }
    }
  }
}

}  // namespace
