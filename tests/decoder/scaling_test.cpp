// Scaling of planar 4:2:0 frames: shrinking, stretching and the dispatch by size pair.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "decoder/cpu_features.h"
#include "decoder/scaling.h"
#include "decoder/simd/simd_forms.h"

namespace {

constexpr uint8_t kUntouched = 0xA5;
constexpr int kGuard = 64;  // bytes after the destination frame that must stay untouched

struct Plane {
  const uint8_t* data;
  int width, height;
  int at(int x, int y) const { return data[y * width + x]; }
};

// The three planes of a planar frame.
struct Frame {
  std::vector<uint8_t> bytes;
  int width, height;
  Frame(int w, int h, size_t extra = 0) : bytes(w * h * 3 / 2 + extra, kUntouched), width(w), height(h) {}
  Plane plane(int p) const {
    const uint8_t* base = bytes.data();
    if (p == 0) return {base, width, height};
    return {base + width * height + (p - 1) * (width / 2) * (height / 2), width / 2, height / 2};
  }
};

Frame RandomFrame(int w, int h, unsigned seed) {
  Frame f(w, h);
  std::mt19937 random(seed);
  for (uint8_t& b : f.bytes) b = static_cast<uint8_t>(random());
  return f;
}

// The source line a shrink keeps for destination line i: groups of period lines lose their last.
int ShrunkFrom(int i, int period) { return (i / (period - 1)) * period + i % (period - 1); }
// The source line a stretch repeats into destination line i: groups of period lines gain a copy
// of their last.
int StretchedFrom(int i, int period) {
  const int k = i % (period + 1);
  return (i / (period + 1)) * period + (k < period ? k : period - 1);
}

void ExpectGuardUntouched(const Frame& f) {
  for (size_t i = f.bytes.size() - kGuard; i < f.bytes.size(); ++i) {
    ASSERT_EQ(f.bytes[i], kUntouched) << "byte " << i << " written past the frame";
  }
}

// Scales a random frame by the pair's operation (through ScalePlanar, or straight through the
// operation for a pair that is not listed) and checks every sample against the source sample it
// comes from.
void ExpectScaledByPeriods(const ScalePair& pair, bool listed) {
  SCOPED_TRACE(testing::Message() << pair.sw << "x" << pair.sh << " -> " << pair.dw << "x" << pair.dh);
  const Frame source = RandomFrame(pair.sw, pair.sh, pair.sw + pair.dw);
  Frame destination(pair.dw, pair.dh, kGuard);
  const bool shrink = pair.operation == ScaleOperation::shrink;
  if (listed) {
    ScalePlanar(source.bytes.data(), destination.bytes.data(), pair.sw, pair.sh, pair.dw, pair.dh);
  } else if (shrink) {
    ShrinkPlanar(source.bytes.data(), destination.bytes.data(), pair.sw, pair.sh, pair.dw, pair.dh);
  } else {
    StretchPlanar(source.bytes.data(), destination.bytes.data(), pair.sw, pair.sh, pair.dw, pair.dh);
  }
  ExpectGuardUntouched(destination);
  const bool horizontal = pair.px != pair.dw;
  for (int p = 0; p < 3; ++p) {
    const Plane s = source.plane(p);
    const Plane d = destination.plane(p);
    for (int y = 0; y < d.height; ++y) {
      for (int x = 0; x < d.width; ++x) {
        const int sx = shrink ? ShrunkFrom(x, pair.px) : (horizontal ? StretchedFrom(x, pair.px) : x);
        const int sy = shrink ? ShrunkFrom(y, pair.py) : StretchedFrom(y, pair.py);
        if (shrink || p == 0) {
          ASSERT_EQ(d.at(x, y), s.at(sx, sy)) << "plane " << p << " at " << x << "," << y;
          continue;
        }
        // Chroma of a stretch: in each group of py source rows the lower rows (from (py+1)/2
        // on) are averaged with the row above, except the group's repeated last column and its
        // repeated last row, which are the source samples.
        const int k = y % (pair.py + 1);
        const bool repeatedColumn = horizontal && x % (pair.px + 1) == pair.px;
        const bool smoothed = k >= (pair.py + 1) / 2 && k < pair.py && !repeatedColumn;
        const int expected = smoothed ? (s.at(sx, sy) + s.at(sx, sy - 1)) / 2 : s.at(sx, sy);
        ASSERT_EQ(d.at(x, y), expected) << "plane " << p << " at " << x << "," << y;
      }
    }
  }
}

TEST(Scaling, ListedPairsUseTheirOperationAndPeriods) {
  for (const ScalePair& pair : kScalePairs) ExpectScaledByPeriods(pair, true);
}

// The operations follow their periods for other sizes too: periods without a form of their own
// (3, 8), chroma rows longer than a stretch smooths on lanes (520 bytes), odd byte counts.
TEST(Scaling, OtherSizesFollowThePeriods) {
  const ScalePair pairs[] = {
      {96, 12, 64, 8, ScaleOperation::shrink, 3, 3},      {1040, 10, 1144, 12, ScaleOperation::stretch, 10, 5},
      {64, 16, 72, 18, ScaleOperation::stretch, 8, 8},    {1040, 10, 1040, 12, ScaleOperation::stretch, 1040, 5},
      {36, 12, 18, 6, ScaleOperation::shrink, 2, 2},
  };
  for (const ScalePair& pair : pairs) ExpectScaledByPeriods(pair, false);
}

TEST(Scaling, HalvingKeepsEvenRowsAndColumns) {
  const Frame source = RandomFrame(320, 240, 1);
  Frame destination(160, 120, kGuard);
  ScalePlanar(source.bytes.data(), destination.bytes.data(), 320, 240, 160, 120);
  for (int p = 0; p < 3; ++p) {
    const Plane d = destination.plane(p);
    for (int y = 0; y < d.height; ++y) {
      for (int x = 0; x < d.width; ++x) ASSERT_EQ(d.at(x, y), source.plane(p).at(2 * x, 2 * y));
    }
  }
}

TEST(Scaling, ShrinkFrom160x112DropsEverySeventhRow) {
  const Frame source = RandomFrame(160, 112, 2);
  Frame destination(128, 96, kGuard);
  ScalePlanar(source.bytes.data(), destination.bytes.data(), 160, 112, 128, 96);
  const Plane s = source.plane(0);
  const Plane d = destination.plane(0);
  // Destination rows 5 and 6 are source rows 5 and 7 (row 6 is dropped); columns 3 and 4 are
  // source columns 3 and 5.
  EXPECT_EQ(d.at(0, 5), s.at(0, 5));
  EXPECT_EQ(d.at(0, 6), s.at(0, 7));
  EXPECT_EQ(d.at(0, 12), s.at(0, 14));  // row 13 dropped too
  EXPECT_EQ(d.at(4, 0), s.at(5, 0));
}

// 160 x 120 -> 176 x 144 on a picture whose luma is its column number and whose chroma rows are
// the values 10, 20, 30, ...: the repeat and smoothing patterns of an enlargement.
TEST(Scaling, StretchRepeatsLumaAndSmoothsChroma) {
  Frame source(160, 120);
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 160; ++x) source.bytes[y * 160 + x] = static_cast<uint8_t>(x % 10 + 10 * (y % 5));
  for (int p = 1; p < 3; ++p) {
    uint8_t* chroma = source.bytes.data() + 160 * 120 + (p - 1) * 80 * 60;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 80; ++x) chroma[y * 80 + x] = static_cast<uint8_t>(10 * (y % 5 + 1) + p);
  }
  Frame destination(176, 144, kGuard);
  ScalePlanar(source.bytes.data(), destination.bytes.data(), 160, 120, 176, 144);
  const Plane y = destination.plane(0);
  const int columns[11] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9};
  const int rows[6] = {0, 10, 20, 30, 40, 40};
  for (int i = 0; i < 11; ++i) EXPECT_EQ(y.at(11 + i, 6), columns[i]);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(y.at(0, 6 + i), rows[i]);
  for (int p = 1; p < 3; ++p) {
    const Plane c = destination.plane(p);
    // c0 .. c4 = 10 .. 50: c0, c1, c2, (c3 + c2) / 2, (c4 + c3) / 2, c4.
    const int expected[6] = {10 + p, 20 + p, 30 + p, 35 + p, 45 + p, 50 + p};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(c.at(0, 6 + i), expected[i]) << "plane " << p << " row " << i;
  }
  ExpectGuardUntouched(destination);
}

TEST(Scaling, StretchFrom160x112KeepsFullRows) {
  const Frame source = RandomFrame(160, 112, 3);
  Frame destination(160, 120, kGuard);
  ScalePlanar(source.bytes.data(), destination.bytes.data(), 160, 112, 160, 120);
  const Plane s = source.plane(0);
  const Plane d = destination.plane(0);
  // Luma rows 13, 27, 41, ... are repeated; every row is copied at full width.
  for (int x = 0; x < 160; ++x) {
    ASSERT_EQ(d.at(x, 13), s.at(x, 13));
    ASSERT_EQ(d.at(x, 14), s.at(x, 13));
    ASSERT_EQ(d.at(x, 15), s.at(x, 14));
    ASSERT_EQ(d.at(x, 29), s.at(x, 27));
  }
  // Chroma 80 x 56 -> 80 x 60: rows 0-6 copied, 7-13 averaged with the row above, 13 repeated.
  const Plane sc = source.plane(1);
  const Plane dc = destination.plane(1);
  for (int x = 0; x < 80; ++x) {
    ASSERT_EQ(dc.at(x, 6), sc.at(x, 6));
    ASSERT_EQ(dc.at(x, 7), (sc.at(x, 7) + sc.at(x, 6)) / 2);
    ASSERT_EQ(dc.at(x, 13), (sc.at(x, 13) + sc.at(x, 12)) / 2);
    ASSERT_EQ(dc.at(x, 14), sc.at(x, 13));
    ASSERT_EQ(dc.at(x, 15), sc.at(x, 14));
  }
}

// Pairs that are not listed, and direct calls whose periods do not tile the planes, write nothing.
TEST(Scaling, UnknownPairsWriteNothing) {
  struct Sizes {
    int sw, sh, dw, dh;
  };
  const Sizes unknown[] = {{320, 240, 176, 144}, {640, 480, 320, 240}, {160, 120, 160, 120},
                           {160, 112, 176, 144}, {320, 240, 128, 96}};
  for (const Sizes& s : unknown) {
    const Frame source = RandomFrame(s.sw, s.sh, 4);
    Frame destination(s.dw, s.dh, kGuard);
    ScalePlanar(source.bytes.data(), destination.bytes.data(), s.sw, s.sh, s.dw, s.dh);
    for (uint8_t b : destination.bytes) ASSERT_EQ(b, kUntouched) << s.sw << "x" << s.sh << " -> " << s.dw;
  }
  const Sizes untileable[] = {{100, 60, 70, 40}, {64, 64, 32, 64}, {30, 30, 34, 34}, {44, 44, 32, 32}};
  for (const Sizes& s : untileable) {
    const Frame source = RandomFrame(s.sw, s.sh, 5);
    Frame destination(s.dw, s.dh, kGuard);
    ShrinkPlanar(source.bytes.data(), destination.bytes.data(), s.sw, s.sh, s.dw, s.dh);
    StretchPlanar(source.bytes.data(), destination.bytes.data(), s.sw, s.sh, s.dw, s.dh);
    for (uint8_t b : destination.bytes) ASSERT_EQ(b, kUntouched) << s.sw << "x" << s.sh << " -> " << s.dw;
  }
}

#if defined(ZR_HAVE_SSSE3_FORMS)
// The SSSE3 stretch by groups of ten against the stretch's own moves: lines of every group count
// up to three blocks and beyond (blocks of sixteen groups and the groups left over), plain and
// smoothed, and whole frames of the pairs stretched by tens (the 1040-wide one has chroma rows too
// long to be smoothed on lanes first).
TEST(Scaling, Ssse3StretchByTensGivesTheSameBytes) {
  if (!CpuHasSsse3()) GTEST_SKIP() << "the processor has no SSSE3";
  std::mt19937 random(15);
  for (int groups = 1; groups <= 50; ++groups) {
    std::vector<uint8_t> from(10 * groups), ends(10 * groups);
    for (uint8_t& b : from) b = static_cast<uint8_t>(random());
    for (uint8_t& b : ends) b = static_cast<uint8_t>(random());
    for (const bool smoothed : {false, true}) {
      const uint8_t* endsOf = smoothed ? ends.data() : from.data();
      std::vector<uint8_t> lanes(11 * groups + kGuard, kUntouched), expected(11 * groups + kGuard, kUntouched);
      StretchTenthsSsse3(from.data(), endsOf, lanes.data(), groups);
      for (int g = 0; g < groups; ++g) {
        for (int i = 0; i < 10; ++i) expected[11 * g + i] = from[10 * g + i];
        expected[11 * g + 10] = endsOf[10 * g + 9];
      }
      ASSERT_EQ(lanes, expected) << groups << " groups" << (smoothed ? ", smoothed" : "");
    }
  }
  const ScalePair pairs[] = {{160, 120, 176, 144, ScaleOperation::stretch, 10, 5},
                             {320, 240, 352, 288, ScaleOperation::stretch, 10, 5},
                             {1040, 10, 1144, 12, ScaleOperation::stretch, 10, 5}};
  for (const ScalePair& pair : pairs) {
    const Frame source = RandomFrame(pair.sw, pair.sh, pair.dw);
    Frame lanes(pair.dw, pair.dh, kGuard), own(pair.dw, pair.dh, kGuard);
    StretchPlanar(source.bytes.data(), lanes.bytes.data(), pair.sw, pair.sh, pair.dw, pair.dh, StretchTenthsSsse3);
    StretchPlanar(source.bytes.data(), own.bytes.data(), pair.sw, pair.sh, pair.dw, pair.dh);
    EXPECT_EQ(lanes.bytes, own.bytes) << pair.sw << "x" << pair.sh;
  }
}
#endif

}  // namespace
