// The decompressor's AVX2 forms: each gives the scalar form's bytes on the same inputs, and only
// the decompressor's own choice (ChooseWideKernels) ever puts one into a kernel table: a decoder
// state of either variant, as CreateDecoderState and AllocDecoderBuffers make it, holds none.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "decoder/cpu_features.h"
#include "decoder/decode_frame.h"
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

bool IsWideForm(const void* kernel) { return kernel == reinterpret_cast<const void*>(ConvertPlanarRowsAvx2); }

#else

bool IsWideForm(const void*) { return false; }

#endif

std::vector<const void*> EntriesOf(const DecoderKernels& k) {
  return {reinterpret_cast<const void*>(k.inverseDct), reinterpret_cast<const void*>(k.inverseDctToRows),
          reinterpret_cast<const void*>(k.macroblockToRgb), reinterpret_cast<const void*>(k.planarRowsToRgb)};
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
  } else {
    EXPECT_EQ(widened, 0);
  }
#else
  EXPECT_EQ(widened, 0);
#endif
}

}  // namespace
