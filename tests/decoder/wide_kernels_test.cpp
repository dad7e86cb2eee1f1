// The decompressor's AVX2 forms: each gives the scalar forms' bytes on the same inputs, and only
// the decompressor's own choice (ChooseWideKernels) ever puts one into a kernel table: a decoder
// state of either variant, as CreateDecoderState and AllocDecoderBuffers make it, holds none.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "decoder/cpu_features.h"
#include "decoder/decode_frame.h"
#include "decoder/inverse_dct.h"
#include "decoder/planar_to_rgb.h"
#include "decoder/simd/wide_forms.h"
#include "decoder/wide_kernels.h"
#include "tests/decoder/counting_allocator.h"

namespace {

#if defined(ZR_HAVE_AVX2_FORMS)

// Every output width of the decompressor and a few rows, random planes and planes of the extreme
// values (every clamp reached), with both table sets: the AVX2 rows against every pixel through
// the tables.
TEST(WideForms, Avx2ConversionGivesTheScalarBytes) {
  if (!CpuHasAvx2()) GTEST_SKIP() << "the processor has no AVX2";
  std::mt19937 random(20);
  for (const ChromaToRgbTables* chroma : {&kDriverChromaToRgb, &kCodecChromaToRgb})
  for (const int w : {128, 160, 176, 240, 320, 352, 640})
  for (const bool extremes : {false, true}) {
    SCOPED_TRACE(testing::Message() << "width " << w << (extremes ? " extremes" : " random")
                                    << (chroma == &kCodecChromaToRgb ? " decompressor" : " driver"));
    const int h = 12;
    std::vector<uint8_t> planar(w * h * 3 / 2);
    for (uint8_t& b : planar) b = static_cast<uint8_t>(extremes ? (random() % 2) * 255 : random());
    PlanarToRgbTables tables;
    BuildPlanarToRgbTables(tables, *chroma, ScalarDecoderKernels());
    std::vector<uint8_t> scalar(w * h * 3), wide(w * h * 3 + 32, 0x5A);
    tables.rowsToRgb = nullptr;
    ConvertPlanarToRgb24(tables, planar.data(), scalar.data(), w, h);
    tables.rowsToRgb = ConvertPlanarRowsAvx2;
    ConvertPlanarToRgb24(tables, planar.data(), wide.data(), w, h);
    for (int i = 0; i < w * h * 3; ++i) ASSERT_EQ(wide[i], scalar[i]) << "byte " << i;
    for (size_t i = w * h * 3; i < wide.size(); ++i) ASSERT_EQ(wide[i], 0x5A) << "written past the frame";
  }
}

// Pairs of blocks of every shape the transform treats apart (only the DC value, only the first
// row, only the first column, the top-left quarter, the upper four rows, full noise at the
// 16-bit limits), each shape beside every other, with shared multipliers: the AVX2 pair form
// against two calls of the scalar form, for blocks side by side in one set of rows and for blocks
// in rows of their own.
TEST(WideForms, Avx2InverseDctPairGivesTheScalarBytes) {
  if (!CpuHasAvx2()) GTEST_SKIP() << "the processor has no AVX2";
  enum Shape { kDcOnly, kFirstRow, kFirstColumn, kQuarter, kUpperRows, kSparse, kFull, kShapes };
  std::mt19937 random(21);
  auto fill = [&](Shape shape, bool extreme, int16_t (&block)[64]) {
    for (int j = 0; j < 64; ++j) {
      const int row = j / 8, column = j % 8;
      const bool coded = shape == kFull || (shape == kDcOnly && j == 0) || (shape == kFirstRow && row == 0) ||
                         (shape == kFirstColumn && column == 0) || (shape == kQuarter && row < 4 && column < 4) ||
                         (shape == kUpperRows && row < 4) || (shape == kSparse && random() % 6 == 0);
      const int16_t value = static_cast<int16_t>(extreme ? static_cast<int16_t>(random()) : static_cast<int>(random() % 129) - 64);
      block[j] = coded ? value : 0;
    }
  };
  for (int trial = 0; trial < 4000; ++trial) {
    const Shape firstShape = static_cast<Shape>(trial % kShapes), secondShape = static_cast<Shape>(trial / kShapes % kShapes);
    const bool extreme = trial % 3 == 0;
    int16_t first[64], second[64], multipliers[64];
    fill(firstShape, extreme, first);
    fill(secondShape, extreme, second);
    for (int16_t& m : multipliers) m = static_cast<int16_t>(extreme ? static_cast<int16_t>(random()) : 1 + random() % 64);
    SCOPED_TRACE(testing::Message() << "trial " << trial << ", shapes " << firstShape << " and " << secondShape);
    constexpr int kStride = 40;
    uint8_t expected[16 * kStride], plane[16 * kStride];
    std::memset(expected, 0xA5, sizeof expected);
    std::memset(plane, 0xA5, sizeof plane);
    uint8_t *expectedRows[8], *rows[8], *expectedLower[8], *lower[8];
    for (int r = 0; r < 8; ++r) {
      expectedRows[r] = expected + kStride * (7 - r);  // any order of rows
      rows[r] = plane + kStride * (7 - r);
      expectedLower[r] = expected + kStride * (8 + r);
      lower[r] = plane + kStride * (8 + r);
    }
    // Side by side at columns 3 and 11, then at column 5 of the other rows.
    InverseDctBlockToRowsScalar(first, multipliers, expectedRows, 3);
    InverseDctBlockToRowsScalar(second, multipliers, expectedRows, 11);
    InverseDctPairToRowsAvx2(first, second, multipliers, rows, 3, rows, 11);
    InverseDctBlockToRowsScalar(second, multipliers, expectedLower, 5);
    InverseDctPairToRowsAvx2(second, second, multipliers, lower, 5, lower, 5);
    ASSERT_EQ(0, std::memcmp(plane, expected, sizeof plane));
    InverseDctBlockToRowsScalar(first, multipliers, expectedLower, 21);
    InverseDctPairToRowsAvx2(second, first, multipliers, lower, 5, lower, 21);
    ASSERT_EQ(0, std::memcmp(plane, expected, sizeof plane));
  }
}

bool IsWideForm(const void* kernel) {
  return kernel == reinterpret_cast<const void*>(ConvertPlanarRowsAvx2) ||
         kernel == reinterpret_cast<const void*>(InverseDctPairToRowsAvx2);
}

#else

bool IsWideForm(const void*) { return false; }

#endif

std::vector<const void*> EntriesOf(const DecoderKernels& k) {
  return {reinterpret_cast<const void*>(k.inverseDct), reinterpret_cast<const void*>(k.inverseDctToRows),
          reinterpret_cast<const void*>(k.inverseDctPairToRows), reinterpret_cast<const void*>(k.macroblockToRgb),
          reinterpret_cast<const void*>(k.planarRowsToRgb), reinterpret_cast<const void*>(k.stretchTenths)};
}

TEST(WideKernels, NoDecoderStateHoldsAWideFormOfItsOwnAccord) {
  CountingAllocator memory;
  for (const DecoderVariant variant : {kDriverVariant, kCodecVariant}) {
    SCOPED_TRACE(variant == kDriverVariant ? "driver" : "decompressor");
    DecoderState* state = CreateDecoderState(variant, memory.Get());
    ASSERT_NE(state, nullptr);
    ASSERT_TRUE(AllocDecoderBuffers(*state));
    EXPECT_EQ(EntriesOf(state->kernels), EntriesOf(ChooseDecoderKernels()));
    for (const void* kernel : EntriesOf(state->kernels)) EXPECT_FALSE(IsWideForm(kernel));
    EXPECT_FALSE(IsWideForm(reinterpret_cast<const void*>(state->planarToRgb.rowsToRgb)));
    FreeDecoderBuffers(*state);
    DestroyDecoderState(state);
  }
  EXPECT_EQ(memory.live, 0);
}

TEST(WideKernels, TheDecompressorsChoiceTakesTheAvx2FormsWhereTheProcessorHasThem) {
  const DecoderKernels chosen = ChooseDecoderKernels();
  DecoderKernels wide = chosen;
  ChooseWideKernels(wide);
  const std::vector<const void*> before = EntriesOf(chosen), after = EntriesOf(wide);
  int widened = 0;
  for (size_t i = 0; i < before.size(); ++i) {
    if (after[i] != before[i]) {
      EXPECT_TRUE(IsWideForm(after[i])) << "entry " << i << " replaced by a form that is not a wide one";
      ++widened;
    }
  }
#if defined(ZR_HAVE_AVX2_FORMS)
  if (CpuHasAvx2()) {
    EXPECT_EQ(reinterpret_cast<const void*>(wide.planarRowsToRgb), reinterpret_cast<const void*>(ConvertPlanarRowsAvx2));
    EXPECT_EQ(reinterpret_cast<const void*>(wide.inverseDctPairToRows),
              reinterpret_cast<const void*>(InverseDctPairToRowsAvx2));
  } else {
    EXPECT_EQ(widened, 0);
  }
#else
  EXPECT_EQ(widened, 0);
#endif
}

}  // namespace
