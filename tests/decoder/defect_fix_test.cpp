// Defect-pixel repair: the median and ring methods on single planes, and the list over a frame.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "decoder/defect_fix.h"

namespace {

using PlaneFix = void (*)(int32_t, int32_t, int32_t, int32_t, uint8_t*, int32_t, DebugPrintFn);

std::vector<uint8_t> Flat(int w, int h, uint8_t v) { return std::vector<uint8_t>(w * h, v); }

// Every byte of the plane that differs from `before`, as "x,y:value".
std::vector<std::string> Changes(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after,
                                 int w) {
  std::vector<std::string> out;
  for (size_t i = 0; i < after.size(); ++i) {
    if (after[i] != before[i]) {
      out.push_back(std::to_string(i % w) + "," + std::to_string(i / w) + ":" + std::to_string(after[i]));
    }
  }
  return out;
}

struct PlaneCase {
  const char* name;
  PlaneFix fix;
  int radius;
  std::vector<std::pair<int, int>> defects;  // pixels set to `value` in a flat 100 plane
  int value;
  int x, y;                           // the listed position
  std::vector<std::string> expected;  // the changes the repair makes to the damaged plane
};

TEST(DefectPlanes, RepairsOnAFlatPlane) {
  const int w = 12, h = 10;
  const PlaneCase cases[] = {
      {"median r1 replaces an outlier", MedianFixPlane, 1, {{5, 5}}, 200, 5, 5, {"5,5:100"}},
      {"median r1 keeps a difference of 5", MedianFixPlane, 1, {{5, 5}}, 105, 5, 5, {}},
      {"median r1 replaces a difference of 6", MedianFixPlane, 1, {{5, 5}}, 106, 5, 5, {"5,5:100"}},
      {"median r2 replaces a 2x2 cluster", MedianFixPlane, 2, {{4, 4}, {5, 4}, {4, 5}, {5, 5}}, 200, 5, 5,
       {"4,4:100", "5,4:100", "4,5:100", "5,5:100"}},
      {"median r1 leaves pixels outside its square", MedianFixPlane, 1, {{7, 5}}, 200, 5, 5, {}},
      {"ring r1 repairs the centre", RingFixPlane, 1, {{5, 5}}, 200, 5, 5, {"5,5:100"}},
      {"ring r1 repairs its ring", RingFixPlane, 1, {{4, 4}, {6, 5}}, 200, 5, 5, {"4,4:100", "6,5:100"}},
      {"ring r2 repairs the 2x2 above-left of the listed pixel", RingFixPlane, 2,
       {{4, 4}, {5, 4}, {4, 5}, {5, 5}}, 200, 5, 5, {"4,4:100", "5,4:100", "4,5:100", "5,5:100"}},
      {"ring r2 repairs the block's ring", RingFixPlane, 2, {{3, 5}, {6, 3}}, 200, 5, 5,
       {"6,3:100", "3,5:100"}},
      // The fifth row and column of the radius-2 square lie outside the walked 4 x 4 block: they
      // keep their values and serve as the ring's outer neighbours, and the inner 2 x 2 is
      // estimated from the ring as already repaired.
      {"ring r2 leaves its fifth column and row", RingFixPlane, 2, {{7, 5}, {5, 7}}, 200, 5, 5,
       {"5,4:111", "6,4:133", "4,5:111", "5,5:122", "6,5:133", "4,6:133", "5,6:133"}},
  };
  for (const PlaneCase& c : cases) {
    std::vector<uint8_t> plane = Flat(w, h, 100);
    for (auto [x, y] : c.defects) plane[y * w + x] = static_cast<uint8_t>(c.value);
    const std::vector<uint8_t> before = plane;
    c.fix(c.x, c.y, w, h, plane.data(), c.radius, nullptr);
    EXPECT_EQ(Changes(before, plane, w), c.expected) << c.name;
  }
}

TEST(DefectPlanes, OtherRadiiDoNothing) {
  for (PlaneFix fix : {PlaneFix{MedianFixPlane}, PlaneFix{RingFixPlane}}) {
    for (int radius : {0, 3, -1}) {
      std::vector<uint8_t> plane = Flat(8, 8, 100);
      plane[4 * 8 + 4] = 200;
      fix(4, 4, 8, 8, plane.data(), radius, nullptr);
      EXPECT_EQ(plane[4 * 8 + 4], 200);
    }
  }
}

// For an even count the median is the upper middle value.
TEST(DefectPlanes, MedianOfAnEvenCountIsTheUpperMiddle) {
  std::vector<uint8_t> plane = Flat(6, 6, 40);
  plane[0] = 10;
  plane[1] = 20;
  plane[6] = 30;
  plane[7] = 40;
  MedianFixPlane(0, 0, 6, 6, plane.data(), 1, nullptr);
  EXPECT_EQ(plane[0], 30) << "window 10, 20, 30, 40";
}

// In the top-left corner the ring method skips positions with no neighbour inside the plane: at
// radius 2 listed at (1, 1), pixel (0, 0) has none and keeps its value.
TEST(DefectPlanes, RingInTheCornerSkipsPositionsWithoutNeighbours) {
  std::vector<uint8_t> plane = Flat(8, 6, 100);
  for (int i : {0, 1, 8, 9}) plane[i] = 200;
  const std::vector<uint8_t> before = plane;
  RingFixPlane(1, 1, 8, 6, plane.data(), 2, nullptr);
  EXPECT_EQ(Changes(before, plane, 8), (std::vector<std::string>{"1,0:100", "0,1:100", "1,1:100"}));
}

// Listed positions at every corner and edge, and outside the plane, for both methods and radii:
// nothing before or after the plane is written, and inside it only the repaired block may change
// (a write that wrapped into a neighbouring row would change a pixel outside the block).
TEST(DefectPlanes, NeverWriteOutsideThePlane) {
  const int w = 9, h = 7, margin = 4 * w;
  const int positions[][2] = {{0, 0}, {8, 0}, {0, 6}, {8, 6}, {1, 1}, {4, 0}, {0, 3}, {9, 7}, {20, 3}};
  for (PlaneFix fix : {PlaneFix{MedianFixPlane}, PlaneFix{RingFixPlane}}) {
    for (int r : {1, 2}) {
      for (const auto& p : positions) {
        std::vector<uint8_t> buffer(margin + w * h + margin, 0xEE);
        uint8_t* plane = buffer.data() + margin;
        for (int i = 0; i < w * h; ++i) plane[i] = static_cast<uint8_t>((i % w) * 37 + (i / w) * 91);
        const std::vector<uint8_t> before = buffer;
        fix(p[0], p[1], w, h, plane, r, nullptr);
        // The median repairs the square of radius r around the position, the ring method the
        // block from r to the left and above to 1 to the right and below.
        const int right = fix == PlaneFix{MedianFixPlane} ? r : 1;
        for (int i = 0; i < static_cast<int>(buffer.size()); ++i) {
          const int x = (i - margin) % w, y = (i - margin) / w;
          const bool inBlock = i >= margin && i < margin + w * h && x >= p[0] - r && x <= p[0] + right &&
                               y >= p[1] - r && y <= p[1] + right;
          if (!inBlock) {
            ASSERT_EQ(buffer[i], before[i]) << "byte " << i << ", position " << p[0] << "," << p[1];
          }
        }
      }
    }
  }
}

// --- The list over a whole frame --------------------------------------------------------------

struct DefectList {
  uint8_t bytes[kDefectListSize] = {};
  void Word(int offset, uint16_t v) {
    bytes[offset] = static_cast<uint8_t>(v);
    bytes[offset + 1] = static_cast<uint8_t>(v >> 8);
  }
  DefectList(uint16_t flags, uint16_t referenceWidth, uint16_t referenceHeight) {
    Word(0, kDefectListSize);
    Word(kDefectListFlagsOffset, flags);
    Word(kDefectListReferenceWidthOffset, referenceWidth);
    Word(kDefectListReferenceHeightOffset, referenceHeight);
  }
  void Entry(int i, uint16_t x, uint16_t y) {
    Word(kDefectListEntriesOffset + i * kDefectListEntrySize, x);
    Word(kDefectListEntriesOffset + i * kDefectListEntrySize + 2, y);
  }
};

constexpr uint16_t Counts(int first, int second) { return static_cast<uint16_t>(first | (second << 5)); }

struct FrameFixture : testing::Test {
  static constexpr int kW = 64, kH = 48;
  std::vector<uint8_t> frame = std::vector<uint8_t>(kW * kH * 3 / 2, 100);
  uint8_t& luma(int x, int y) { return frame[y * kW + x]; }
  uint8_t& cb(int x, int y) { return frame[kW * kH + y * (kW / 2) + x]; }
  uint8_t& cr(int x, int y) { return frame[kW * kH * 5 / 4 + y * (kW / 2) + x]; }
};

TEST_F(FrameFixture, ListsThatAreOffOrEmptyChangeNothing) {
  luma(10, 10) = 200;
  const std::vector<uint8_t> before = frame;
  DefectList disabled(Counts(1, 0), kW, kH);
  disabled.Entry(0, 10, 10);
  EXPECT_TRUE(FixDefectPixels(disabled.bytes, frame.data(), kW, kH, nullptr));
  DefectList noWidth(kDefectFlagEnable | Counts(1, 0), 0, kH);
  noWidth.Entry(0, 10, 10);
  EXPECT_TRUE(FixDefectPixels(noWidth.bytes, frame.data(), kW, kH, nullptr));
  DefectList tooMany(kDefectFlagEnable | Counts(31, 0), kW, kH);
  tooMany.Entry(0, 10, 10);
  EXPECT_FALSE(FixDefectPixels(tooMany.bytes, frame.data(), kW, kH, nullptr));
  EXPECT_EQ(frame, before);
}

TEST_F(FrameFixture, ActivityTestOfTheOutputPaths) {
  struct Case {
    uint16_t flags;
    bool active;
  };
  const Case cases[] = {{Counts(20, 7), false},
                        {uint16_t(kDefectFlagEnable | Counts(20, 7)), true},
                        {uint16_t(kDefectFlagEnable | Counts(23, 7)), false},
                        {uint16_t(kDefectFlagEnable | Counts(29, 0)), true},
                        {uint16_t(kDefectFlagEnable), true}};
  for (const Case& c : cases) {
    DefectList list(c.flags, kW, kH);
    EXPECT_EQ(DefectListIsActive(list.bytes), c.active) << std::hex << c.flags;
  }
}

// 27 entries (20 + 7) are all repaired, in each plane, at the positions scaled from the reference
// size; the method bit chooses ring or median, and 30 entries are still accepted here.
TEST_F(FrameFixture, EveryEntryIsRepairedInAllPlanes) {
  for (int entries : {27, 30}) {
    std::fill(frame.begin(), frame.end(), 100);
    DefectList list(kDefectFlagEnable | Counts(entries - 7, 7), kW * 2, kH * 2);
    for (int i = 0; i < entries; ++i) {
      const int x = 4 + (i % 6) * 10, y = 4 + (i / 6) * 8;  // frame coordinates, all even
      list.Entry(i, static_cast<uint16_t>((2 * x) | (i % 2 ? kDefectMethodRing : 0)), static_cast<uint16_t>(2 * y));
      luma(x, y) = 200;
      cb(x / 2, y / 2) = 10;
      cr(x / 2, y / 2) = 250;
    }
    ASSERT_TRUE(FixDefectPixels(list.bytes, frame.data(), kW, kH, nullptr));
    EXPECT_EQ(frame, std::vector<uint8_t>(frame.size(), 100)) << entries << " entries";
  }
}

TEST_F(FrameFixture, RadiusBitsChoosePerPlane) {
  // The radius-2 ring block at (21, 21) reaches column 19, the radius-1 block only column 20;
  // in chroma the position is (10, 10) and the blocks reach columns 8 and 9.
  DefectList list(kDefectFlagEnable | kDefectFlagLumaRadius2 | Counts(1, 0), kW, kH);
  list.Entry(0, 21 | kDefectMethodRing, 21);
  luma(19, 21) = 200;
  cb(8, 10) = 200;
  cr(8, 10) = 200;
  ASSERT_TRUE(FixDefectPixels(list.bytes, frame.data(), kW, kH, nullptr));
  EXPECT_EQ(luma(19, 21), 100);
  EXPECT_EQ(cb(8, 10), 200);
  EXPECT_EQ(cr(8, 10), 200);
  luma(19, 21) = 200;
  list.Word(kDefectListFlagsOffset, kDefectFlagEnable | kDefectFlagChromaRadius2 | Counts(1, 0));
  ASSERT_TRUE(FixDefectPixels(list.bytes, frame.data(), kW, kH, nullptr));
  EXPECT_EQ(luma(19, 21), 200);
  EXPECT_EQ(cb(8, 10), 100);
  EXPECT_EQ(cr(8, 10), 100);
}

// --- The trace ----------------------------------------------------------------------------------

std::string* g_trace = nullptr;

uint32_t RecordTrace(const char* format, ...) {
  char line[256];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (g_trace) *g_trace += line;
  return static_cast<uint32_t>(n);
}

TEST_F(FrameFixture, TraceGoesToTheDebugPrintOnlyAndChangesNothing) {
  DefectList list(kDefectFlagEnable | Counts(2, 0), kW, kH);
  list.Entry(0, 10, 10);
  list.Entry(1, 30 | kDefectMethodRing, 20);
  luma(10, 10) = 200;
  luma(30, 20) = 10;
  std::vector<uint8_t> untraced = frame;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(FixDefectPixels(list.bytes, untraced.data(), kW, kH, nullptr));
  std::string trace;
  g_trace = &trace;
  ASSERT_TRUE(FixDefectPixels(list.bytes, frame.data(), kW, kH, RecordTrace));
  g_trace = nullptr;
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(frame, untraced);
  for (const char* part : {"plane Y", "plane Cb", "plane Cr", "median r1 at (10,10)", "ring r1 at (30,20)",
                           "neighbourhood", "sorted", "median 100 pixel 200", "written back"}) {
    EXPECT_NE(trace.find(part), std::string::npos) << part << "\n" << trace.substr(0, 2000);
  }
}

}  // namespace
