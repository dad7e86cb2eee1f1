// Rows a stretch repeats: the scaler names the row groups it ends with a repeated row, and the
// conversion to RGB24 converts such a row pair once, with the bytes of the whole conversion.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "decoder/cpu_features.h"
#include "decoder/planar_to_rgb.h"
#include "decoder/scaling.h"
#include "decoder/simd/simd_forms.h"

namespace {

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(n);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

// Every listed pair: a stretch's destination has, in each group of RepeatedRowGroup luma rows,
// a last row equal to the one before it (and, on random samples, no other row equal to its
// predecessor); a shrink, and a pair that is not listed, names none.
TEST(RepeatedRows, TheScalerNamesTheRowsItRepeats) {
  for (const ScalePair& pair : kScalePairs) {
    SCOPED_TRACE(testing::Message() << pair.sw << "x" << pair.sh << " -> " << pair.dw << "x" << pair.dh);
    const int32_t group = RepeatedRowGroup(pair.sw, pair.sh, pair.dw, pair.dh);
    if (pair.operation == ScaleOperation::shrink) {
      EXPECT_EQ(group, 0);
      continue;
    }
    ASSERT_GT(group, 1);
    const std::vector<uint8_t> source = RandomBytes(static_cast<size_t>(pair.sw) * pair.sh * 3 / 2, 3);
    std::vector<uint8_t> stretched(static_cast<size_t>(pair.dw) * pair.dh * 3 / 2);
    ScalePlanar(source.data(), stretched.data(), pair.sw, pair.sh, pair.dw, pair.dh);
    for (int row = 1; row < pair.dh; ++row) {
      const bool same = std::memcmp(&stretched[row * pair.dw], &stretched[(row - 1) * pair.dw], pair.dw) == 0;
      EXPECT_EQ(same, row % group == group - 1) << "row " << row;
    }
  }
  EXPECT_EQ(RepeatedRowGroup(320, 240, 352, 280), 0);
  EXPECT_EQ(RepeatedRowGroup(640, 480, 704, 576), 0);
}

// The one-row forms of the conversion write what the two-row forms write for either row.
TEST(RepeatedRows, OneRowFormsGiveTheRowsOfThePairForms) {
  struct Forms {
    const char* name;
    PlanarRowsToRgbKernel rows;
    PlanarRowToRgbKernel row;
  };
  std::vector<Forms> forms;
#if defined(ZR_HAVE_SSE2_FORMS)
  forms.push_back({"SSE2", ConvertPlanarRowsSse2, ConvertPlanarRowSse2});
#endif
#if defined(ZR_HAVE_SSSE3_FORMS)
  if (CpuHasSsse3()) forms.push_back({"SSSE3", ConvertPlanarRowsSsse3, ConvertPlanarRowSsse3});
#endif
  if (forms.empty()) GTEST_SKIP() << "no lane forms in this build";
  for (const Forms& form : forms)
  for (const bool codec : {false, true})
  for (const int32_t groups : {1, 2, 11, 22, 40}) {
    SCOPED_TRACE(testing::Message() << form.name << (codec ? " decompressor" : " driver") << " groups " << groups);
    const std::vector<uint8_t> luma = RandomBytes(32 * groups, groups);
    const std::vector<uint8_t> chroma = RandomBytes(16 * groups, groups + 100);
    const uint8_t* cb = chroma.data();
    const uint8_t* cr = chroma.data() + 8 * groups;
    std::vector<uint8_t> upper(48 * groups), lower(48 * groups), one(48 * groups + 16, 0xA5);
    form.rows(luma.data(), luma.data() + 16 * groups, cb, cr, groups, codec, upper.data(), lower.data());
    form.row(luma.data(), cb, cr, groups, codec, one.data());
    EXPECT_TRUE(std::equal(upper.begin(), upper.end(), one.begin())) << "upper row";
    EXPECT_EQ(std::vector<uint8_t>(one.begin() + 48 * groups, one.end()), std::vector<uint8_t>(16, 0xA5));
    form.row(luma.data() + 16 * groups, cb, cr, groups, codec, one.data());
    EXPECT_TRUE(std::equal(lower.begin(), lower.end(), one.begin())) << "lower row";
  }
}

// Frames whose row groups end in a repeated row convert to the bytes of the whole conversion,
// through the lane forms with and without their one-row form and pixel by pixel, for widths that
// end in pixels beyond the last group of sixteen, and for groups whose repeated row is the upper
// row of a pair (which is converted whole).
TEST(RepeatedRows, StretchedFramesConvertToTheBytesOfTheWholeConversion) {
  struct Frame {
    int32_t width, height, group;
  };
  const Frame frames[] = {{352, 288, 6}, {176, 144, 6}, {18, 12, 6}, {34, 30, 15}, {160, 120, 15}, {48, 16, 4}};
  const DecoderKernels chosen = ChooseDecoderKernels();
  struct Form {
    const char* name;
    PlanarRowsToRgbKernel rows;
    PlanarRowToRgbKernel row;
  };
  const Form forms[] = {{"chosen", chosen.planarRowsToRgb, chosen.planarRowToRgb},
                        {"pairs only", chosen.planarRowsToRgb, nullptr},
                        {"scalar", nullptr, nullptr}};
  for (const Form& form : forms)
  for (const ChromaToRgbTables* chroma : {&kDriverChromaToRgb, &kCodecChromaToRgb})
  for (const Frame& f : frames) {
    SCOPED_TRACE(testing::Message() << form.name << " " << f.width << "x" << f.height << " group " << f.group);
    std::vector<uint8_t> planar = RandomBytes(static_cast<size_t>(f.width) * f.height * 3 / 2, f.width);
    for (int row = f.group - 1; row < f.height; row += f.group) {
      std::memcpy(&planar[row * f.width], &planar[(row - 1) * f.width], f.width);
    }
    PlanarToRgbTables tables;
    BuildPlanarToRgbTables(tables, *chroma, chosen);
    tables.rowsToRgb = form.rows;
    tables.rowToRgb = form.row;
    const size_t bytes = static_cast<size_t>(f.width) * f.height * 3;
    std::vector<uint8_t> whole(bytes), once(bytes + 16, 0xA5);
    ConvertPlanarToRgb24(tables, planar.data(), whole.data(), f.width, f.height);
    ConvertStretchedPlanarToRgb24(tables, planar.data(), once.data(), f.width, f.height, f.group);
    EXPECT_TRUE(std::equal(whole.begin(), whole.end(), once.begin()));
    EXPECT_EQ(std::vector<uint8_t>(once.begin() + bytes, once.end()), std::vector<uint8_t>(16, 0xA5));
  }
}

}  // namespace
