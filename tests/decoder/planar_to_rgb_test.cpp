// Conversion of planar 4:2:0 frames into bottom-up RGB24, with the capture driver's and the
// decompressor's chroma tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "decoder/cpu_features.h"
#include "decoder/planar_to_rgb.h"
#include "decoder/simd/simd_forms.h"
#include "decoder/simd/wide_forms.h"

namespace {

// The forms of the conversion's rows to test: none (every pixel through the tables), the SSE2
// form where the build has lanes, and the SSSE3 and the decompressor's AVX2 form where the
// processor runs them.
struct RowsForm {
  const char* name;
  PlanarRowsToRgbKernel rows;
};

std::vector<RowsForm> LaneForms() {
  std::vector<RowsForm> forms = {{"scalar", nullptr}};
#if defined(ZR_HAVE_SSE2_FORMS)
  forms.push_back({"SSE2", ConvertPlanarRowsSse2});
#endif
#if defined(ZR_HAVE_SSSE3_FORMS)
  if (CpuHasSsse3()) forms.push_back({"SSSE3", ConvertPlanarRowsSsse3});
#endif
#if defined(ZR_HAVE_AVX2_FORMS)
  if (CpuHasAvx2()) forms.push_back({"AVX2", ConvertPlanarRowsAvx2});
#endif
  return forms;
}

struct Bgr {
  int blue, green, red;
  bool operator==(const Bgr&) const = default;
};

// Converts a 2 x 2 frame of one luma value and one chroma pair and returns its first pixel.
Bgr ConvertOne(const ChromaToRgbTables& chroma, uint8_t y, uint8_t cb, uint8_t cr) {
  PlanarToRgbTables tables;
  BuildPlanarToRgbTables(tables, chroma, ChooseDecoderKernels());
  const uint8_t planar[6] = {y, y, y, y, cb, cr};
  uint8_t rgb[12];
  ConvertPlanarToRgb24(tables, planar, rgb, 2, 2);
  for (int i = 3; i < 12; ++i) EXPECT_EQ(rgb[i], rgb[i % 3]) << "all four pixels share one value";
  return {rgb[0], rgb[1], rgb[2]};
}

struct ColourCase {
  uint8_t y, cb, cr;
  Bgr expected;
};

TEST(PlanarToRgb, DriverTablesGiveTheWorkedExamples) {
  const ColourCase cases[] = {
      {0, 128, 128, {0, 0, 0}},        {255, 128, 128, {255, 255, 255}},
      {100, 130, 130, {103, 97, 102}}, {100, 126, 126, {96, 102, 97}},
      {128, 0, 255, {0, 81, 255}},     {16, 240, 16, {214, 57, 0}},
  };
  for (const ColourCase& c : cases) {
    EXPECT_EQ(ConvertOne(kDriverChromaToRgb, c.y, c.cb, c.cr), c.expected)
        << "Y " << int(c.y) << " Cb " << int(c.cb) << " Cr " << int(c.cr);
  }
}

TEST(PlanarToRgb, ChromaTablesOfBothVariants) {
  // The driver multiplies by integers; the green factors are one below the rounded 16.16 values.
  EXPECT_EQ(kDriverChromaToRgb.crToRed[255], 127 * 91881);
  EXPECT_EQ(kDriverChromaToRgb.cbToBlue[0], -128 * 116129);
  EXPECT_EQ(kDriverChromaToRgb.cbToGreen[129], 22553);
  EXPECT_EQ(kDriverChromaToRgb.crToGreen[127], -46801);
  // The decompressor truncates v x K toward zero, K in double precision.
  EXPECT_EQ(kCodecChromaToRgb.crToRed[131], 275644);    // 3 x 91881.472 = 275644.416
  EXPECT_EQ(kCodecChromaToRgb.crToRed[125], -275644);
  EXPECT_EQ(kCodecChromaToRgb.cbToBlue[255], 14748483);  // 127 x 116129.792 = 14748483.58
  EXPECT_EQ(kCodecChromaToRgb.cbToGreen[130], 45107);    // 2 x 22553.55904 = 45107.118
  EXPECT_EQ(kCodecChromaToRgb.crToGreen[0], -5990640);   // -128 x 46801.87904 = -5990640.52
  for (int c = 0; c < 256; ++c) {
    EXPECT_EQ(kCodecChromaToRgb.crToRed[c] == 0, c == 128);
    EXPECT_LE(std::abs(kCodecChromaToRgb.cbToBlue[c] - kDriverChromaToRgb.cbToBlue[c]), 102);
  }
}

TEST(PlanarToRgb, TwoByTwoFrameStoresTheLowerRowFirst) {
  PlanarToRgbTables tables;
  BuildPlanarToRgbTables(tables, kDriverChromaToRgb, ChooseDecoderKernels());
  const uint8_t planar[6] = {10, 20, 30, 40, 128, 128};
  uint8_t rgb[12] = {};
  ConvertPlanarToRgb24(tables, planar, rgb, 2, 2);
  const uint8_t expected[12] = {30, 30, 30, 40, 40, 40, 10, 10, 10, 20, 20, 20};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(rgb[i], expected[i]) << "byte " << i;
}

// Every pixel of a random frame against the per-pixel formula: bottom-up rows, each 2 x 2 block
// sharing the chroma pair of its position, nothing written past the frame.
// Width 48 runs in 16-pixel groups only; 18 and 34 end with a group of one chroma pair. The AVX2
// form converts 32 pixels per step: 48 and 80 end with an odd group, 18 has a single one, 64 none.
TEST(PlanarToRgb, WholeFrameMatchesThePerPixelFormula) {
  for (const RowsForm& form : LaneForms())
  for (const ChromaToRgbTables* chroma : {&kDriverChromaToRgb, &kCodecChromaToRgb})
  for (const int w : {48, 18, 34, 64, 80}) {
    SCOPED_TRACE(form.name);
    const int h = 10;
    std::mt19937 random(7);
    std::vector<uint8_t> planar(w * h * 3 / 2);
    for (uint8_t& b : planar) b = static_cast<uint8_t>(random());
    std::vector<uint8_t> rgb(w * h * 3 + 16, 0xA5);
    PlanarToRgbTables tables;
    BuildPlanarToRgbTables(tables, *chroma, ChooseDecoderKernels());
    tables.rowsToRgb = form.rows;
    ConvertPlanarToRgb24(tables, planar.data(), rgb.data(), w, h);
    auto clamp = [](int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); };
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const int yv = planar[y * w + x] * 65536;
        const int cb = planar[w * h + (y / 2) * (w / 2) + x / 2];
        const int cr = planar[w * h * 5 / 4 + (y / 2) * (w / 2) + x / 2];
        const uint8_t* pixel = &rgb[((h - 1 - y) * w + x) * 3];
        ASSERT_EQ(pixel[0], clamp((yv + chroma->cbToBlue[cb]) >> 16)) << x << "," << y;
        ASSERT_EQ(pixel[1], clamp((yv - chroma->cbToGreen[cb] - chroma->crToGreen[cr]) >> 16))
            << x << "," << y;
        ASSERT_EQ(pixel[2], clamp((yv + chroma->crToRed[cr]) >> 16)) << x << "," << y;
      }
    }
    for (size_t i = w * h * 3; i < rgb.size(); ++i) EXPECT_EQ(rgb[i], 0xA5);
  }
}

// Every (Y, Cb, Cr) triple of both table sets: one 512 x 512 frame per Cr, the chroma pair in
// column k holding Cb = k, the four luma samples of the pair in chroma row r being r, r + 64,
// r + 128 and r + 192 (mod 256), so each pixel position of a group sees every luma value.
TEST(PlanarToRgb, EveryLumaAndChromaTripleGivesTheTableBytes) {
  const int w = 512, h = 512;
  std::vector<uint8_t> planar(w * h * 3 / 2), rgb(w * h * 3), expected(w * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) planar[y * w + x] = static_cast<uint8_t>(y / 2 + 64 * (x % 2) + 128 * (y % 2));
  for (int i = 0; i < w * h / 4; ++i) planar[w * h + i] = static_cast<uint8_t>(i % (w / 2));
  auto clamp = [](int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); };
  for (const RowsForm& form : LaneForms())
  for (const ChromaToRgbTables* chroma : {&kDriverChromaToRgb, &kCodecChromaToRgb}) {
    PlanarToRgbTables tables;
    BuildPlanarToRgbTables(tables, *chroma, ChooseDecoderKernels());
    tables.rowsToRgb = form.rows;
    for (int cr = 0; cr < 256; ++cr) {
      std::fill(planar.begin() + w * h * 5 / 4, planar.end(), static_cast<uint8_t>(cr));
      ConvertPlanarToRgb24(tables, planar.data(), rgb.data(), w, h);
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const int yv = planar[y * w + x] * 65536, cb = x / 2;
          uint8_t* pixel = &expected[((h - 1 - y) * w + x) * 3];
          pixel[0] = clamp((yv + chroma->cbToBlue[cb]) >> 16);
          pixel[1] = clamp((yv - chroma->cbToGreen[cb] - chroma->crToGreen[cr]) >> 16);
          pixel[2] = clamp((yv + chroma->crToRed[cr]) >> 16);
        }
      }
      ASSERT_TRUE(rgb == expected) << "Cr " << cr << (chroma == &kDriverChromaToRgb ? " driver" : " decompressor")
                                   << " " << form.name;
    }
  }
}

TEST(PlanarToRgb, ClampTableCoversItsWholeRange) {
  PlanarToRgbTables tables;
  BuildPlanarToRgbTables(tables, kDriverChromaToRgb, ChooseDecoderKernels());
  EXPECT_EQ(tables.clamp[0], 0);                          // -384
  EXPECT_EQ(tables.clamp[kClampTableOrigin - 1], 0);      // -1
  EXPECT_EQ(tables.clamp[kClampTableOrigin + 200], 200);
  EXPECT_EQ(tables.clamp[kClampTableOrigin + 256], 255);
  EXPECT_EQ(tables.clamp[kClampTableSize - 1], 255);      // 639
  EXPECT_EQ(tables.luma[255], 255 * 65536);
}

}  // namespace
