// The scaler's lane forms against its own moves: every listed size pair through every table of
// forms a decoder state may hold, on random planes and on the planes of a real picture; and the
// SSSE3 plane forms on their own, on line lengths, band shapes and periods the listed pairs do not
// reach (blocks of sixteen groups and the groups after them, units and the groups after them).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "decoder/cpu_features.h"
#include "decoder/kernels.h"
#include "decoder/scaling.h"
#include "decoder/simd/simd_forms.h"
#include "decoder/wide_kernels.h"
#include "tools/framesource/camera_frame_source.h"

namespace {

constexpr uint8_t kUntouched = 0xA5;
constexpr size_t kGuard = 64;  // bytes after a destination that must stay untouched

size_t PlanarSize(int w, int h) { return static_cast<size_t>(w) * h * 3 / 2; }

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(n);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

// libjpeg-turbo's planes of the generated scene coded at the next size of whole macroblocks,
// each plane cut to w x h.
std::vector<uint8_t> RealPlanes(int w, int h) {
  const int cw = (w + 15) / 16 * 16, ch = (h + 15) / 16 * 16;
  EncodedFrame frame;
  std::string error;
  EXPECT_TRUE(EncodeCameraFrame(MakeNamedPicture("scene", cw, ch), 2, &frame, &error)) << error;
  std::vector<uint8_t> coded;
  int width = 0, height = 0;
  EXPECT_TRUE(DecodeJpegToPlanes(frame.jpeg, &coded, &width, &height, &error)) << error;
  EXPECT_EQ(width, cw);
  EXPECT_EQ(height, ch);
  std::vector<uint8_t> planes;
  const uint8_t* plane = coded.data();
  for (int p = 0; p < 3; ++p) {
    const int pw = p == 0 ? cw : cw / 2, ph = p == 0 ? ch : ch / 2;
    const int keepW = p == 0 ? w : w / 2, keepH = p == 0 ? h : h / 2;
    for (int y = 0; y < keepH; ++y) planes.insert(planes.end(), plane + y * pw, plane + y * pw + keepW);
    plane += pw * ph;
  }
  return planes;
}

struct Forms {
  std::string name;
  DecoderKernels kernels;
};

// The tables of forms the decode entry can hand the scaler, and the SSSE3 forms one by one.
std::vector<Forms> ScalerForms() {
  std::vector<Forms> forms = {{"chosen", ChooseDecoderKernels()}};
  DecoderKernels wide = ChooseDecoderKernels();
  ChooseWideKernels(wide);
  forms.push_back({"decompressor", wide});
#if defined(ZR_HAVE_SSSE3_FORMS)
  if (CpuHasSsse3()) {
    DecoderKernels lines{};
    lines.stretchTenths = StretchTenthsSsse3;
    forms.push_back({"SSSE3 lines", lines});
    DecoderKernels planes{};
    planes.stretchTenthsPlane = StretchTenthsPlaneSsse3;
    planes.shrinkPlane = ShrinkPlaneSsse3;
    forms.push_back({"SSSE3 planes", planes});
  }
#endif
  return forms;
}

TEST(ScalingForms, EveryFormGivesTheOwnMovesBytesForEveryListedPair) {
  const std::vector<Forms> forms = ScalerForms();
  for (const ScalePair& pair : kScalePairs) {
    SCOPED_TRACE(testing::Message() << pair.sw << "x" << pair.sh << " -> " << pair.dw << "x" << pair.dh);
    const std::vector<uint8_t> sources[] = {RandomBytes(PlanarSize(pair.sw, pair.sh), pair.sw + pair.dh),
                                            RealPlanes(pair.sw, pair.sh)};
    for (const std::vector<uint8_t>& source : sources) {
      ASSERT_EQ(source.size(), PlanarSize(pair.sw, pair.sh));
      std::vector<uint8_t> expected(PlanarSize(pair.dw, pair.dh) + kGuard, kUntouched);
      ScalePlanar(source.data(), expected.data(), pair.sw, pair.sh, pair.dw, pair.dh, ScalarDecoderKernels());
      for (size_t i = expected.size() - kGuard; i < expected.size(); ++i) ASSERT_EQ(expected[i], kUntouched);
      for (const Forms& form : forms) {
        std::vector<uint8_t> scaled(expected.size(), kUntouched);
        ScalePlanar(source.data(), scaled.data(), pair.sw, pair.sh, pair.dw, pair.dh, form.kernels);
        EXPECT_EQ(scaled, expected) << form.name << (&source == &sources[0] ? ", random planes" : ", real planes");
      }
    }
  }
}

#if defined(ZR_HAVE_SSSE3_FORMS)
// The stretch of a plane as its kernel describes it, sample by sample.
std::vector<uint8_t> ExpectedStretch(const std::vector<uint8_t>& s, int groups, int rows, int bands, int smoothFrom) {
  const int in = 10 * groups, out = 11 * groups;
  std::vector<uint8_t> d;
  for (int band = 0; band < bands; ++band) {
    for (int row = 0; row <= rows; ++row) {
      const int line = band * rows + (row < rows ? row : rows - 1);
      const bool smoothed = row < rows && row >= smoothFrom;
      for (int x = 0; x < out; ++x) {
        const bool repeated = x % 11 == 10;
        const int from = line * in + 10 * (x / 11) + (repeated ? 9 : x % 11);
        d.push_back(smoothed && !repeated ? static_cast<uint8_t>((s[from] + s[from - in]) / 2) : s[from]);
      }
    }
  }
  return d;
}

TEST(ScalingForms, Ssse3StretchOfAPlaneMakesItsBandsForEveryShape) {
  if (!CpuHasSsse3()) GTEST_SKIP() << "the processor has no SSSE3";
  for (int groups = 1; groups <= 50; ++groups) {
    for (int rows = 1; rows <= 6; ++rows) {
      for (int smoothFrom = 1; smoothFrom <= rows; ++smoothFrom) {
        constexpr int kBands = 2;
        const std::vector<uint8_t> source = RandomBytes(static_cast<size_t>(10 * groups) * rows * kBands, groups * 31 + rows);
        std::vector<uint8_t> expected = ExpectedStretch(source, groups, rows, kBands, smoothFrom);
        expected.resize(expected.size() + kGuard, kUntouched);
        std::vector<uint8_t> stretched(expected.size(), kUntouched);
        StretchTenthsPlaneSsse3(source.data(), stretched.data(), groups, rows, kBands, smoothFrom);
        ASSERT_EQ(stretched, expected) << groups << " groups, bands of " << rows << " lines smoothed from " << smoothFrom;
      }
    }
  }
}

TEST(ScalingForms, Ssse3ShrinkOfAPlaneKeepsItsBytesForEveryPeriod) {
  if (!CpuHasSsse3()) GTEST_SKIP() << "the processor has no SSSE3";
  for (const int px : {2, 4, 5}) {
    for (const int py : {2, 3, 7}) {
      for (int groups = 1; groups <= 70; ++groups) {
        const int width = px * groups, height = 2 * py;
        const std::vector<uint8_t> source = RandomBytes(static_cast<size_t>(width) * height, px * 1000 + groups);
        std::vector<uint8_t> expected;
        for (int y = 0; y < height; ++y) {
          for (int x = 0; x < width; ++x) {
            if (y % py != py - 1 && x % px != px - 1) expected.push_back(source[y * width + x]);
          }
        }
        expected.resize(expected.size() + kGuard, kUntouched);
        std::vector<uint8_t> shrunk(expected.size(), kUntouched);
        ASSERT_TRUE(ShrinkPlaneSsse3(source.data(), shrunk.data(), width, height, px, py));
        ASSERT_EQ(shrunk, expected) << "period " << px << " x " << py << ", " << groups << " groups";
      }
    }
  }
  // A period it has no moves for is left to the scaler's own.
  const std::vector<uint8_t> source = RandomBytes(60 * 6, 1);
  std::vector<uint8_t> untouched(source.size(), kUntouched);
  EXPECT_FALSE(ShrinkPlaneSsse3(source.data(), untouched.data(), 60, 6, 3, 2));
  EXPECT_EQ(untouched, std::vector<uint8_t>(source.size(), kUntouched));
}
#endif

}  // namespace
