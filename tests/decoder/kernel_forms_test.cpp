// The lane forms of the inverse DCT and of the RGB decoder's macroblock conversion against their
// scalar forms, on the inputs where the lane forms branch: every extent of the non-zero
// coefficients a block can have, and macroblocks whose sums reach both clamps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "decoder/block_decoder.h"
#include "decoder/cpu_features.h"
#include "decoder/inverse_dct.h"
#include "decoder/kernels.h"
#include "decoder/planar_to_rgb.h"
#include "decoder/quant_tables.h"
#include "decoder/simd/simd_forms.h"
#include "decoder/simd/wide_forms.h"
#include "tests/decoder/decode_fixture.h"

namespace {

using BlockForm = void (*)(const int16_t*, const int16_t*, uint8_t*);
using RowsForm = void (*)(const int16_t*, const int16_t*, uint8_t* const*, int);

struct InverseDctForm {
  const char* name;
  BlockForm block;
  RowsForm rows;
};

std::vector<InverseDctForm> InverseDctForms() {
  const DecoderKernels chosen = ChooseDecoderKernels();
  std::vector<InverseDctForm> forms = {{"chosen", chosen.inverseDct, chosen.inverseDctToRows}};
#if defined(ZR_HAVE_SSE2_FORMS)
  forms.push_back({"SSE2", InverseDctBlockSse2, InverseDctBlockToRowsSse2});
#endif
#if defined(ZR_HAVE_SSE41_FORMS)
  if (CpuHasSse41()) forms.push_back({"SSE4.1", InverseDctBlockSse41, InverseDctBlockToRowsSse41});
#endif
  return forms;
}

// The multipliers of every base table with the driver's and the decompressor's arithmetic.
std::vector<std::vector<int16_t>> EveryMultiplierTable() {
  std::vector<std::vector<int16_t>> tables;
  for (const auto& base : kQuantBaseTables.table) {
    std::vector<int16_t> m(64);
    BuildDriverMultipliers(base, m.data());
    tables.push_back(m);
    BuildCodecMultipliers(base, m.data());
    tables.push_back(m);
  }
  return tables;
}

// A block whose dequantised coefficients are non-zero at (lastRow, lastColumn) and zero below
// row lastRow and right of column lastColumn; inside that corner each coefficient is coded with
// even odds. Extreme values are the 16-bit limits and their neighbours, which wrap every sum.
void FillExtent(std::mt19937& random, int lastRow, int lastColumn, bool extreme, const int16_t* multipliers,
                int16_t block[64]) {
  static constexpr int16_t kExtremes[] = {-32768, -32767, -16384, -1024, -1, 1, 1023, 16383, 32767};
  auto value = [&]() -> int16_t {
    if (extreme) return kExtremes[random() % 9];
    return static_cast<int16_t>(static_cast<int>(random() % 161) - 80);
  };
  for (int j = 0; j < 64; ++j) {
    const int row = j / 8, column = j % 8;
    block[j] = row <= lastRow && column <= lastColumn && random() % 2 == 0 ? value() : 0;
  }
  const int corner = 8 * lastRow + lastColumn;
  do {
    block[corner] = value();
  } while (static_cast<int16_t>(block[corner] * multipliers[corner]) == 0);
}

// Each block of every extent through every form, into a sample block and into rows spread over
// a plane in any order (nothing else of the plane may change), against the scalar form.
TEST(KernelForms, InverseDctOfEveryExtentGivesTheScalarBytes) {
  std::mt19937 random(415);
  const auto tables = EveryMultiplierTable();
  for (const InverseDctForm& form : InverseDctForms()) {
    SCOPED_TRACE(form.name);
    for (int lastRow = 0; lastRow < 8; ++lastRow)
    for (int lastColumn = 0; lastColumn < 8; ++lastColumn)
    for (int trial = 0; trial < 24; ++trial) {
      const bool extreme = trial % 3 == 0;
      const int16_t* multipliers = tables[trial % tables.size()].data();
      int16_t block[64];
      FillExtent(random, lastRow, lastColumn, extreme, multipliers, block);
      SCOPED_TRACE(testing::Message() << "last row " << lastRow << ", last column " << lastColumn << ", trial "
                                      << trial);
      uint8_t expected[64], samples[64];
      InverseDctBlockScalar(block, multipliers, expected);
      form.block(block, multipliers, samples);
      ASSERT_EQ(0, std::memcmp(samples, expected, 64));
      constexpr int kStride = 27, kColumn = 11;
      uint8_t plane[8 * kStride];
      std::memset(plane, 0x5A, sizeof plane);
      uint8_t* rows[8];
      for (int r = 0; r < 8; ++r) rows[r] = plane + kStride * ((3 * r + 5) % 8);
      form.rows(block, multipliers, rows, kColumn);
      for (int r = 0; r < 8; ++r) {
        for (int x = 0; x < kStride; ++x) {
          const bool inside = x >= kColumn && x < kColumn + 8;
          ASSERT_EQ(rows[r][x], inside ? expected[8 * r + x - kColumn] : 0x5A) << "row " << r << " byte " << x;
        }
      }
    }
  }
}

#if defined(ZR_HAVE_AVX2_FORMS)
// The AVX2 pair form takes a shortcut only where it holds for both blocks: every extent beside
// every other, with multipliers of every set.
TEST(KernelForms, Avx2InverseDctPairOfEveryTwoExtentsGivesTheScalarBytes) {
  if (!CpuHasAvx2()) GTEST_SKIP() << "the processor has no AVX2";
  std::mt19937 random(416);
  const auto tables = EveryMultiplierTable();
  for (int first = 0; first < 64; ++first)
  for (int second = 0; second < 64; ++second) {
    const int trial = 64 * first + second;
    const int16_t* multipliers = tables[trial % tables.size()].data();
    const bool extreme = trial % 5 == 0;
    int16_t a[64], b[64];
    FillExtent(random, first / 8, first % 8, extreme, multipliers, a);
    FillExtent(random, second / 8, second % 8, extreme, multipliers, b);
    SCOPED_TRACE(testing::Message() << "extents " << first << " and " << second);
    constexpr int kStride = 24;
    uint8_t expected[8 * kStride], plane[8 * kStride];
    std::memset(expected, 0x5A, sizeof expected);
    std::memset(plane, 0x5A, sizeof plane);
    uint8_t *expectedRows[8], *rows[8];
    for (int r = 0; r < 8; ++r) expectedRows[r] = expected + kStride * r, rows[r] = plane + kStride * r;
    InverseDctBlockToRowsScalar(a, multipliers, expectedRows, 2);
    InverseDctBlockToRowsScalar(b, multipliers, expectedRows, 10);
    InverseDctPairToRowsAvx2(a, b, multipliers, rows, 2, rows, 10);
    ASSERT_EQ(0, std::memcmp(plane, expected, sizeof plane));
  }
}
#endif

#if defined(ZR_HAVE_SSE2_FORMS)
// Whole macroblocks through every lane form of the conversion against the table form: random
// samples, samples of only the extreme values (every clamp of every channel), and flat chroma
// with a luma ramp. Picture rows go to rows of a frame in any order, at a byte offset; nothing
// else of the frame may change.
TEST(KernelForms, MacroblockConversionGivesTheTableBytes) {
  std::vector<std::pair<const char*, MacroblockToRgbKernel>> forms = {{"SSE2", ConvertMacroblockInDecoderSse2}};
#if defined(ZR_HAVE_SSSE3_FORMS)
  if (CpuHasSsse3()) forms.push_back({"SSSE3", ConvertMacroblockInDecoderSsse3});
#endif
#if defined(ZR_HAVE_SSE41_FORMS)
  if (CpuHasSsse3() && CpuHasSse41()) forms.push_back({"SSE4.1", ConvertMacroblockInDecoderSse41});
#endif
  TestDecoder d;
  const RgbDecodeTables& tables = *d.state->rgbTables;
  std::mt19937 random(417);
  constexpr int kOffset = 9, kRowBytes = kOffset + 48 + 7;
  for (const auto& [name, convert] : forms) {
    SCOPED_TRACE(name);
    for (int trial = 0; trial < 300; ++trial) {
      alignas(16) uint8_t samples[6][64];
      for (int b = 0; b < 6; ++b) {
        for (int j = 0; j < 64; ++j) {
          const uint8_t r = static_cast<uint8_t>(random());
          const uint8_t ramp = static_cast<uint8_t>(b < 4 ? 4 * j : trial);
          samples[b][j] = trial % 3 == 0 ? r : trial % 3 == 1 ? static_cast<uint8_t>((r & 1) * 255) : ramp;
        }
      }
      std::vector<uint8_t> expected(16 * kRowBytes, 0x5A), frame(16 * kRowBytes, 0x5A);
      uint8_t *expectedRows[16], *rows[16];
      for (int r = 0; r < 16; ++r) {
        const int at = kRowBytes * ((7 * r + 3) % 16);
        expectedRows[r] = expected.data() + at;
        rows[r] = frame.data() + at;
      }
      ConvertMacroblockInDecoderScalar(tables, samples, expectedRows, kOffset);
      convert(tables, samples, rows, kOffset);
      ASSERT_TRUE(frame == expected) << "trial " << trial;
    }
  }
}
#endif

#if defined(ZR_HAVE_SSE41_FORMS)
// The SSE4.1 conversions, whose loads widen the bytes, on every (Y, Cb, Cr) triple: the row pairs
// of the RGB decoder against the tables (each call's four pixels of a chroma pair take four luma
// values, nothing beyond the 48 bytes of a row written), and the planar row pairs and single rows
// of both variants against every pixel through the tables (a 512 x 512 frame per Cr whose chroma
// pair in column k holds Cb = k and whose luma rows cycle through every value at every position
// of a pair).
TEST(KernelForms, Sse41ConversionsGiveTheTableBytesForEveryTriple) {
  if (!CpuHasSsse3() || !CpuHasSse41()) GTEST_SKIP() << "the processor has no SSSE3 and SSE4.1";
  TestDecoder d;
  const RgbDecodeTables& t = *d.state->rgbTables;
  int mismatches = 0;
  for (int cbValue = 0; cbValue < 256; ++cbValue)
  for (int crBase = 0; crBase < 256; crBase += 8)
  for (int yBase = 0; yBase < 256; yBase += 4) {
    uint8_t left[16], right[16], cb[8], cr[8], rows[2][48 + 8];
    for (int j = 0; j < 8; ++j) cb[j] = static_cast<uint8_t>(cbValue), cr[j] = static_cast<uint8_t>(crBase + j);
    for (int j = 0; j < 16; ++j) left[j] = right[j] = static_cast<uint8_t>(yBase + 2 * (j / 8) + (j & 1));
    std::memset(rows, 0xA5, sizeof rows);
    ConvertRowPairInDecoderSse41(left, right, cb, cr, rows[0], rows[1]);
    for (int r = 0; r < 2; ++r) {
      for (int p = 0; p < 16; ++p) {
        uint8_t expected[3];
        ConvertPixelInDecoder(t, (p < 8 ? left : right)[8 * r + p % 8], cb[p / 2], cr[p / 2], expected);
        if (std::memcmp(expected, rows[r] + 3 * p, 3) != 0 && ++mismatches <= 5) {
          ADD_FAILURE() << "row pair: Cb " << cbValue << " Cr " << int{cr[p / 2]} << " luma base " << yBase;
        }
      }
      for (int g = 48; g < 56; ++g) {
        if (rows[r][g] != 0xA5 && ++mismatches <= 5) ADD_FAILURE() << "row pair: byte " << g << " written";
      }
    }
  }
  EXPECT_EQ(mismatches, 0);

  const int w = 512, h = 512;
  std::vector<uint8_t> planar(w * h * 3 / 2), expected(w * h * 3), rgb(w * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) planar[y * w + x] = static_cast<uint8_t>(y / 2 + 64 * (x % 2) + 128 * (y % 2));
  for (int i = 0; i < w * h / 4; ++i) planar[w * h + i] = static_cast<uint8_t>(i % (w / 2));
  for (const ChromaToRgbTables* chroma : {&kDriverChromaToRgb, &kCodecChromaToRgb}) {
    PlanarToRgbTables tables;
    BuildPlanarToRgbTables(tables, *chroma, ScalarDecoderKernels());
    for (int cr = 0; cr < 256; ++cr) {
      std::fill(planar.begin() + w * h * 5 / 4, planar.end(), static_cast<uint8_t>(cr));
      tables.rowsToRgb = nullptr;
      ConvertPlanarToRgb24(tables, planar.data(), expected.data(), w, h);
      tables.rowsToRgb = ConvertPlanarRowsSse41;
      ConvertPlanarToRgb24(tables, planar.data(), rgb.data(), w, h);
      ASSERT_TRUE(rgb == expected) << "planar rows: Cr " << cr
                                   << (chroma == &kDriverChromaToRgb ? " driver" : " decompressor");
      // The one-row form on the picture's last row, which is stored first.
      const bool codec = chroma == &kCodecChromaToRgb;
      std::vector<uint8_t> row(w * 3 + 16, 0xA5);
      ConvertPlanarRowSse41(&planar[(h - 1) * w], &planar[w * h + (h / 2 - 1) * (w / 2)],
                            &planar[w * h * 5 / 4 + (h / 2 - 1) * (w / 2)], w / 16, codec, row.data());
      ASSERT_TRUE(std::equal(row.begin(), row.begin() + w * 3, expected.begin())) << "one row: Cr " << cr;
      ASSERT_EQ(std::vector<uint8_t>(row.begin() + w * 3, row.end()), std::vector<uint8_t>(16, 0xA5));
    }
  }
}
#endif

}  // namespace
