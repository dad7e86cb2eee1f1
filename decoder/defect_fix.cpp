/*
 * Repairs listed defect pixels in a planar picture by replacing outliers with a value taken from
 * their neighbours. FixDefectPixels scales each entry from the list's reference size to the
 * picture, then runs the method the entry selects on the Y, Cb and Cr planes in turn, with halved
 * coordinates for chroma. Both methods copy a square of samples, with kAbsent marking positions
 * outside the plane, and replace a sample only when it differs by more than 5 from the median or
 * average. Results go back into the same plane, so later entries see the repairs of earlier ones.
 */
#include "decoder/defect_fix.h"

#include "decoder/byte_order.h"

namespace {

constexpr int16_t kAbsent = -1;  // a sample position outside the plane

// A square of samples around a position, with absent marks outside the plane.
struct Neighbourhood {
  // Nine by nine covers the largest square taken, the median's 4r + 1 at radius 2. Rows are packed
  // `side` samples apart, not 9.
  int16_t value[9 * 9];
  int32_t side;
  int32_t left;  // plane column of the first column
  int32_t top;   // plane row of the first row
};

void TakeNeighbourhood(Neighbourhood& n, const uint8_t* plane, int32_t planeWidth,
                       int32_t planeHeight, int32_t left, int32_t top, int32_t side) {
  n.side = side;
  n.left = left;
  n.top = top;
  for (int32_t row = 0; row < side; ++row) {
    for (int32_t col = 0; col < side; ++col) {
      const int32_t px = left + col;
      const int32_t py = top + row;
      const bool inside = px >= 0 && px < planeWidth && py >= 0 && py < planeHeight;
      n.value[row * side + col] = inside ? plane[py * planeWidth + px] : kAbsent;
    }
  }
}

inline bool Inside(int32_t px, int32_t py, int32_t planeWidth, int32_t planeHeight) {
  return px >= 0 && px < planeWidth && py >= 0 && py < planeHeight;
}

void TraceValues(DebugPrintFn print, const int16_t* values, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    if (values[i] == kAbsent) {
      print("   -");
    } else {
      print(" %3d", values[i]);
    }
  }
  print("\n");
}

void TraceSquare(DebugPrintFn print, const char* title, const Neighbourhood& n, int32_t first,
                 int32_t side) {
  print("  %s %dx%d at (%d,%d):\n", title, side, side, n.left + first, n.top + first);
  for (int32_t row = first; row < first + side; ++row) {
    print("   ");
    TraceValues(print, n.value + row * n.side + first, side);
  }
}

void SortAscending(int16_t* values, int32_t count) {
  for (int32_t i = 1; i < count; ++i) {
    const int16_t v = values[i];
    int32_t j = i;
    for (; j > 0 && values[j - 1] > v; --j) values[j] = values[j - 1];
    values[j] = v;
  }
}

inline int32_t Distance(int32_t a, int32_t b) { return a > b ? a - b : b - a; }

// Neighbour sets of the ring walk, as (row offset, column offset); the centre set counts its left
// and right neighbours twice.
struct NeighbourSet {
  int8_t count;
  int8_t offset[10][2];
};

constexpr NeighbourSet kNeighbourSets[9] = {
    {3, {{-1, -1}, {-1, 0}, {0, -1}}},   // top-left corner
    {3, {{-1, +1}, {-1, 0}, {0, +1}}},   // top-right corner
    {3, {{+1, +1}, {0, +1}, {+1, 0}}},   // bottom-right corner
    {3, {{+1, -1}, {0, -1}, {+1, 0}}},   // bottom-left corner
    {3, {{-1, -1}, {-1, 0}, {-1, +1}}},  // top edge
    {3, {{-1, +1}, {0, +1}, {+1, +1}}},  // right edge
    {3, {{+1, -1}, {+1, 0}, {+1, +1}}},  // bottom edge
    {3, {{-1, -1}, {0, -1}, {+1, -1}}},  // left edge
    {10,
     {{-1, -1}, {-1, 0}, {-1, +1}, {0, -1}, {0, -1}, {0, +1}, {0, +1}, {+1, -1}, {+1, 0}, {+1, +1}}},
};

// The row and column are positions in the copied square, where the block starts at 1 because row
// and column 0 hold its border; the last field indexes kNeighbourSets.
struct RingVisit {
  int8_t row;
  int8_t col;
  int8_t set;
};

// The block's outer ring clockwise from its top-left corner, then inwards.
constexpr RingVisit kRingVisitsRadius1[] = {
    {1, 1, 0}, {1, 2, 4}, {1, 3, 1}, {2, 3, 5}, {3, 3, 2}, {3, 2, 6}, {3, 1, 3}, {2, 1, 7}, {2, 2, 8},
};
// A 4 x 4 block: twelve outer positions, then the four inner ones. The inner four use the corner
// sets, so each averages three positions that were visited before it.
constexpr RingVisit kRingVisitsRadius2[] = {
    {1, 1, 0}, {1, 2, 4}, {1, 3, 4}, {1, 4, 1}, {2, 4, 5}, {3, 4, 5}, {4, 4, 2}, {4, 3, 6},
    {4, 2, 6}, {4, 1, 3}, {3, 1, 7}, {2, 1, 7}, {2, 2, 0}, {2, 3, 1}, {3, 3, 2}, {3, 2, 3},
};

// Works in place on the copied square, so a later visit averages samples that may already be
// replaced; the visit order is part of the result.
void RingVisitOne(Neighbourhood& g, const RingVisit& visit) {
  int16_t& sample = g.value[visit.row * g.side + visit.col];
  if (sample == kAbsent) return;
  const NeighbourSet& set = kNeighbourSets[visit.set];
  int32_t sum = 0;
  int32_t present = 0;
  for (int i = 0; i < set.count; ++i) {
    const int16_t v = g.value[(visit.row + set.offset[i][0]) * g.side + visit.col + set.offset[i][1]];
    if (v == kAbsent) continue;
    sum += v;
    ++present;
  }
  if (present == 0) return;
  // The division truncates: neighbours 100, 102 and 105 average to 102, so a sample of 108 is
  // replaced and one of 107 stays.
  const int32_t average = sum / present;
  if (Distance(sample, average) > 5) sample = static_cast<int16_t>(average);
}

const char* const kPlaneNames[3] = {"Y", "Cb", "Cr"};

uint16_t ListFlags(const uint8_t* list) { return ReadLe16(list + kDefectListFlagsOffset); }

}  // namespace

bool DefectListIsActive(const uint8_t* list) {
  const uint16_t flags = ListFlags(list);
  return (flags & kDefectFlagEnable) != 0 && DefectEntryCount(flags) < kDefectListMaxEntries;
}

void MedianFixPlane(int32_t x, int32_t y, int32_t planeWidth, int32_t planeHeight, uint8_t* plane,
                    int32_t radius, DebugPrintFn print) {
  if (radius != 1 && radius != 2) return;
  const int32_t r = radius;
  // Medians come from this copy, not from the plane, so a pixel replaced early in the loop does
  // not influence its neighbours and the loop order does not matter. A window centred on the
  // block's edge reaches 2r from the defect, hence the side of 4r + 1.
  Neighbourhood snapshot;
  TakeNeighbourhood(snapshot, plane, planeWidth, planeHeight, x - 2 * r, y - 2 * r, 4 * r + 1);
  if (print) {
    print(" median r%d at (%d,%d) in %dx%d\n", r, x, y, planeWidth, planeHeight);
    TraceSquare(print, "neighbourhood", snapshot, 0, snapshot.side);
  }
  const int32_t window = 2 * r + 1;
  for (int32_t px = x - r; px <= x + r; ++px) {
    for (int32_t py = y - r; py <= y + r; ++py) {
      if (!Inside(px, py, planeWidth, planeHeight)) continue;
      // The window centred on p, in snapshot coordinates.
      const int32_t col0 = px - snapshot.left - r;
      // With y = 50 and r = 1 the snapshot's top is 48, so py from 49 to 51 gives first rows 0 to
      // 2, and the three-row window stays inside the five rows taken.
      const int32_t row0 = py - snapshot.top - r;
      int16_t values[25];
      int32_t n = 0;
      for (int32_t row = row0; row < row0 + window; ++row) {
        for (int32_t col = col0; col < col0 + window; ++col) {
          const int16_t v = snapshot.value[row * snapshot.side + col];
          if (v != kAbsent) values[n++] = v;
        }
      }
      if (n == 0) continue;
      SortAscending(values, n);
      // With an even count this is the upper of the two middle values: 10, 12, 14, 200 at a plane
      // corner gives 14, and a pixel of 200 becomes 14.
      const int32_t median = values[n / 2];
      uint8_t& pixel = plane[py * planeWidth + px];
      if (print) {
        print("  (%d,%d) sorted", px, py);
        TraceValues(print, values, n);
        print("   median %d pixel %d\n", median, pixel);
      }
      if (Distance(pixel, median) > 5) pixel = static_cast<uint8_t>(median);
    }
  }
  if (print) {
    Neighbourhood block;
    TakeNeighbourhood(block, plane, planeWidth, planeHeight, x - r, y - r, window);
    TraceSquare(print, "written back", block, 0, window);
  }
}

void RingFixPlane(int32_t x, int32_t y, int32_t planeWidth, int32_t planeHeight, uint8_t* plane,
                  int32_t radius, DebugPrintFn print) {
  if (radius != 1 && radius != 2) return;
  const int32_t r = radius;
  Neighbourhood g;
  // One extra row and column on each side give the block's outer positions their neighbours. At
  // radius 2 the square is 7 x 7 and the walked 4 x 4 block covers columns x - 2 to x + 1.
  TakeNeighbourhood(g, plane, planeWidth, planeHeight, x - r - 1, y - r - 1, 2 * r + 3);
  if (print) {
    print(" ring r%d at (%d,%d) in %dx%d\n", r, x, y, planeWidth, planeHeight);
    TraceSquare(print, "neighbourhood", g, 0, g.side);
  }
  if (r == 1) {
    for (const RingVisit& visit : kRingVisitsRadius1) RingVisitOne(g, visit);
  } else {
    for (const RingVisit& visit : kRingVisitsRadius2) RingVisitOne(g, visit);
  }
  // The (2r + 1) x (2r + 1) square from grid row and column 1. At radius 2 its last row and
  // column lie outside the walked block and are written back as they were taken.
  const int32_t side = 2 * r + 1;
  for (int32_t row = 1; row <= side; ++row) {
    for (int32_t col = 1; col <= side; ++col) {
      const int32_t px = g.left + col;
      const int32_t py = g.top + row;
      // Absent positions still hold -1 here; without this test they would be written outside the
      // plane or into a neighbouring row.
      if (Inside(px, py, planeWidth, planeHeight)) {
        plane[py * planeWidth + px] = static_cast<uint8_t>(g.value[row * g.side + col]);
      }
    }
  }
  if (print) TraceSquare(print, "written back", g, 1, side);
}

bool FixDefectPixels(const uint8_t* list, uint8_t* frame, int32_t width, int32_t height,
                     DebugPrintFn print) {
  const uint16_t flags = ListFlags(list);
  const uint32_t referenceWidth = ReadLe16(list + kDefectListReferenceWidthOffset);
  const uint32_t referenceHeight = ReadLe16(list + kDefectListReferenceHeightOffset);
  // A zero reference size would divide by zero below; like a disabled list, it counts as nothing
  // to do and reports success.
  if ((flags & kDefectFlagEnable) == 0 || referenceWidth == 0 || referenceHeight == 0) return true;
  const uint32_t count = DefectEntryCount(flags);
  // The two counts can add up to 31 + 7 = 38, but the list has room for 30 entries, so a larger
  // count would read past its end.
  if (count > kDefectListMaxEntries) return false;
  const int32_t lumaRadius = (flags & kDefectFlagLumaRadius2) ? 2 : 1;
  const int32_t chromaRadius = (flags & kDefectFlagChromaRadius2) ? 2 : 1;
  const int32_t chromaWidth = width / 2;
  const int32_t chromaHeight = height / 2;
  // The planes lie back to back without padding: at 320 x 240, Cb starts at byte 76800 and Cr at
  // 96000.
  uint8_t* planes[3] = {frame, frame + width * height,
                        frame + width * height + chromaWidth * chromaHeight};
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* entry = list + kDefectListEntriesOffset + i * kDefectListEntrySize;
    const uint16_t xWord = ReadLe16(entry);
    const uint16_t yWord = ReadLe16(entry + 2);
    // Scaling rounds down: x 101 at a reference width of 640 becomes 50 in a picture 320 wide. A
    // result beyond the plane is tolerated, since both methods skip positions outside it.
    const int32_t px = static_cast<int32_t>((xWord & kDefectCoordinateMask) *
                                            static_cast<uint32_t>(width) / referenceWidth);
    const int32_t py = static_cast<int32_t>((yWord & kDefectCoordinateMask) *
                                            static_cast<uint32_t>(height) / referenceHeight);
    const bool ring = (xWord & kDefectMethodRing) != 0;
    auto fix = ring ? RingFixPlane : MedianFixPlane;
    for (int plane = 0; plane < 3; ++plane) {
      const bool luma = plane == 0;
      if (print) print("defect %d: plane %s\n", static_cast<int>(i), kPlaneNames[plane]);
      fix(luma ? px : px / 2, luma ? py : py / 2, luma ? width : chromaWidth,
          luma ? height : chromaHeight, planes[plane], luma ? lumaRadius : chromaRadius, print);
    }
  }
  return true;
}
