#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "decoder/block_decoder.h"
#include "decoder/cpu_features.h"
#include "decoder/simd/simd_forms.h"
#include "tests/decoder/decode_fixture.h"

namespace {

// With set 0 the DC multipliers of both tables are 8, so a DC coefficient of 4 (v - 128) gives a
// flat block of sample value v.
int DcFor(int value) { return 4 * (value - 128); }

// Sample values of the flat blocks of macroblock n: four luma blocks, Cb, Cr.
struct FlatMacroblock {
  int y[4], cb, cr;
};
FlatMacroblock FlatValues(int n) {
  FlatMacroblock m;
  for (int b = 0; b < 4; ++b) m.y[b] = 16 + (n * 7 + b * 31) % 220;
  m.cb = 20 + (n * 13) % 200;
  m.cr = 30 + (n * 29) % 190;
  return m;
}

// A stream of flat macroblocks; macroblock `failAt` (if any) holds an invalid AC code.
std::vector<uint8_t> FlatStream(int count, int failAt = -1) {
  BitWriter w;
  int predictor[3] = {};
  for (int n = 0; n < count; ++n) {
    const FlatMacroblock m = FlatValues(n);
    for (int b = 0; b < 4; ++b) {
      w.LumaDc(DcFor(m.y[b]) - predictor[0]);
      predictor[0] = DcFor(m.y[b]);
      if (n == failAt) w.Put(0xFFFF, 16);
      w.LumaEob();
    }
    w.ChromaDc(DcFor(m.cb) - predictor[1]);
    predictor[1] = DcFor(m.cb);
    w.ChromaEob();
    w.ChromaDc(DcFor(m.cr) - predictor[2]);
    predictor[2] = DcFor(m.cr);
    w.ChromaEob();
  }
  return w.Finish();
}

bool DecodeStream(TestDecoder& d, const std::vector<uint8_t>& stream, int32_t kind) {
  const uint32_t n = static_cast<uint32_t>(stream.size());
  return d.Decode(stream.data(), n, n, kind, 0);
}

// The in-decoder conversion by its definition: 16.16 products floored, clamped.
std::array<uint8_t, 3> ExpectedPixel(int y, int cb, int cr) {
  auto clamp = [](int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
  auto floorDiv = [](int64_t v) { return static_cast<int>(v >= 0 ? v / 65536 : -((-v + 65535) / 65536)); };
  return {clamp(y + floorDiv(int64_t{cb - 128} * 116129)),
          clamp(y - floorDiv(int64_t{cb - 128} * 22554) - floorDiv(int64_t{cr - 128} * 46802)),
          clamp(y + floorDiv(int64_t{cr - 128} * 91881))};
}

// What the decoder of `kind` wrote for pixel (x, y) of a picture `width` wide and `height` high:
// its Y, Cb and Cr samples for the planes, its blue, green and red bytes for RGB (rows bottom up).
std::array<uint8_t, 3> Written(const TestDecoder& d, int32_t kind, int x, int y, int width, int height) {
  if (kind == kPlanarDecoderKind) {
    const int chroma = (y / 2) * (width / 2) + x / 2;
    return {d.Y()[y * width + x], d.Cb()[chroma], d.Cr()[chroma]};
  }
  const uint8_t* p = &d.frame[static_cast<size_t>(height - 1 - y) * width * 3 + 3 * x];
  return {p[0], p[1], p[2]};
}

// What it should write there: pixel (x, y) lies in luma block `block` of flat macroblock m.
std::array<uint8_t, 3> Expected(int32_t kind, const FlatMacroblock& m, int block) {
  if (kind == kPlanarDecoderKind) {
    return {static_cast<uint8_t>(m.y[block]), static_cast<uint8_t>(m.cb), static_cast<uint8_t>(m.cr)};
  }
  return ExpectedPixel(m.y[block], m.cb, m.cr);
}

struct Kind {
  const char* name;
  int32_t kind;
  int32_t layout;
};
constexpr Kind kKinds[] = {{"planar", kPlanarDecoderKind, kPlanarLayout}, {"RGB", kRgbDecoderKind, kRgbLayout}};

// A failed pixel ends only its own kind's check.
void ExpectEveryPixelPlaced(const Kind& k) {
  TestDecoder d;
  d.SetGeometry(320, 240, k.layout);
  ASSERT_TRUE(DecodeStream(d, FlatStream(300), k.kind));
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 320; ++x) {
      const FlatMacroblock m = FlatValues((y / 16) * 20 + x / 16);
      const int block = (y % 16) / 8 * 2 + (x % 16) / 8;
      ASSERT_EQ(Written(d, k.kind, x, y, 320, 240), Expected(k.kind, m, block)) << x << "," << y;
    }
  }
  if (k.kind == kPlanarDecoderKind) {
    // The macroblock at (16, 32): Cb sample (row 5, column 3) in entry 240 + 16 + 5, byte 11; Cr
    // in entry 360 + 21, byte 11.
    const FlatMacroblock m = FlatValues(2 * 20 + 1);
    EXPECT_EQ(d.state->lineTable[261][11], m.cb);
    EXPECT_EQ(d.state->lineTable[381][11], m.cr);
  }
}

TEST(Placement, EveryPixelLandsWhereTheLineTableSays) {
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.name);
    ExpectEveryPixelPlaced(k);
  }
}

TEST(RgbPlacement, InDecoderConversionExamples) {
  struct Case {
    int y, cb, cr;
    std::array<uint8_t, 3> bgr;
  };
  const Case cases[] = {
      {0, 128, 128, {0, 0, 0}},       {255, 128, 128, {255, 255, 255}}, {100, 130, 130, {103, 99, 102}},
      {100, 126, 126, {96, 103, 97}}, {128, 0, 255, {0, 83, 255}},      {16, 240, 16, {214, 58, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.y) + " " + std::to_string(c.cb) + " " + std::to_string(c.cr));
    EXPECT_EQ(ExpectedPixel(c.y, c.cb, c.cr), c.bgr) << "the definition";
    BitWriter w;
    for (int b = 0; b < 4; ++b) {
      w.LumaDc(b == 0 ? DcFor(c.y) : 0);
      w.LumaEob();
    }
    w.ChromaDc(DcFor(c.cb));
    w.ChromaEob();
    w.ChromaDc(DcFor(c.cr));
    w.ChromaEob();
    TestDecoder d;
    d.SetGeometry(16, 16, kRgbLayout);
    ASSERT_TRUE(DecodeStream(d, w.Finish(), kRgbDecoderKind));
    for (int p = 0; p < 256; ++p) ASSERT_EQ(Written(d, kRgbDecoderKind, p % 16, p / 16, 16, 16), c.bgr) << p;
  }
}

TEST(BlockDecoder, FailureInTheTenthMacroblockLeavesNinePlaced) {
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.name);
    TestDecoder d;
    d.SetGeometry(320, 240, k.layout, 0xCD);
    EXPECT_FALSE(DecodeStream(d, FlatStream(300, 9), k.kind));
    for (int n = 0; n < 20; ++n) {
      const int x = 16 * n + 3, y = 5;  // a pixel of Y0 of macroblock n
      const std::array<uint8_t, 3> untouched = {0xCD, 0xCD, 0xCD};
      EXPECT_EQ(Written(d, k.kind, x, y, 320, 240), n < 9 ? Expected(k.kind, FlatValues(n), 0) : untouched)
          << "macroblock " << n;
    }
  }
}

TEST(BlockDecoder, RefusesAGeometryThatDoesNotFitTheKind) {
  const std::vector<uint8_t> stream = FlatStream(300);
  const struct {
    int32_t layout;
    int32_t kind;
    const char* why;
  } cases[] = {
      {kRgbLayout, kPlanarDecoderKind, "planar needs the planar line table"},
      {kRgbLayout, 2, "no such kind"},
      {kPlanarLayout, kRgbDecoderKind, "RGB needs the RGB line table"},
      {kNoLayout, kPlanarDecoderKind, "no geometry"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    TestDecoder d;
    d.SetGeometry(320, 240, c.layout == kNoLayout ? kPlanarLayout : c.layout, 0xCD);
    d.state->currentLayout = c.layout;
    EXPECT_FALSE(DecodeStream(d, stream, c.kind));
    for (uint8_t b : d.frame) ASSERT_EQ(b, 0xCD);
  }

  CountingAllocator memory;
  DecoderState* bare = CreateDecoderState(kDriverVariant, memory.Get());  // no RGB tables
  std::vector<uint8_t> frame(16 * 16 * 3, 0xCD);
  for (int r = 0; r < 16; ++r) bare->lineTable[r] = frame.data() + (15 - r) * 48;
  bare->currentWidth = 16;
  bare->currentHeight = 16;
  bare->currentLayout = kRgbLayout;
  LoadQuantSetMultipliers(*bare, 0);
  SetDecoderInput(*bare, stream.data(), 100, 100);
  EXPECT_FALSE(RunBlockDecoder(*bare, kRgbDecoderKind));
  for (uint8_t b : frame) ASSERT_EQ(b, 0xCD);
  DestroyDecoderState(bare);
}

#if defined(ZR_HAVE_SSE2_FORMS)
// The lane forms compute the table values instead of reading the tables: every (Y, Cb, Cr)
// triple, so every pair of the red and blue tables and every green sum, must give the bytes of the
// table form, and no byte beyond the 48 of each row may be written. Each form the processor runs.
TEST(RgbPlacement, SimdRowsGiveTheTableBytesForEveryLumaAndChromaTriple) {
  using Form = void (*)(const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, uint8_t*, uint8_t*);
  std::vector<std::pair<const char*, Form>> forms = {{"SSE2", ConvertRowPairInDecoderSse2}};
#if defined(ZR_HAVE_SSSE3_FORMS)
  if (CpuHasSsse3()) forms.push_back({"SSSE3", ConvertRowPairInDecoderSsse3});
#endif
  for (const auto& [name, convert] : forms) {
    SCOPED_TRACE(name);
    TestDecoder d;
    const RgbDecodeTables& t = *d.state->rgbTables;
    constexpr int kGuard = 8;
    uint8_t left[16], right[16], cb[8], cr[8];
    uint8_t rows[2][48 + kGuard];
    int mismatches = 0;
    for (int cbValue = 0; cbValue < 256; ++cbValue) {
      for (int crBase = 0; crBase < 256; crBase += 8) {
        for (int j = 0; j < 8; ++j) cb[j] = static_cast<uint8_t>(cbValue), cr[j] = static_cast<uint8_t>(crBase + j);
        // Pixel p of row r uses chroma sample p / 2; its four pixels take four luma values a call.
        for (int yBase = 0; yBase < 256; yBase += 4) {
          for (int r = 0; r < 2; ++r) {
            for (int p = 0; p < 8; ++p) {
              left[8 * r + p] = static_cast<uint8_t>(yBase + 2 * r + (p & 1));
              right[8 * r + p] = static_cast<uint8_t>(yBase + 2 * r + (p & 1));
            }
          }
          __builtin_memset(rows, 0xA5, sizeof(rows));
          convert(left, right, cb, cr, rows[0], rows[1]);
          for (int r = 0; r < 2; ++r) {
            for (int p = 0; p < 16; ++p) {
              const uint8_t y = p < 8 ? left[8 * r + p] : right[8 * r + p - 8];
              uint8_t expected[3];
              ConvertPixelInDecoder(t, y, cb[p / 2], cr[p / 2], expected);
              if (__builtin_memcmp(expected, rows[r] + 3 * p, 3) != 0 && ++mismatches <= 5) {
                ADD_FAILURE() << "Y " << int{y} << " Cb " << int{cb[p / 2]} << " Cr " << int{cr[p / 2]};
              }
            }
            for (int g = 0; g < kGuard; ++g) {
              if (rows[r][48 + g] != 0xA5 && ++mismatches <= 5) ADD_FAILURE() << "byte " << 48 + g << " written";
            }
          }
        }
      }
    }
    EXPECT_EQ(mismatches, 0);
  }
}
#endif

}  // namespace

namespace {

TEST(ChromaSampleMap, EachLumaSampleFindsTheChromaSampleOfItsGroup) {
  for (int k = 0; k < 64; ++k) {
    const int row = k / 8, column = k % 8;
    EXPECT_EQ(kChromaSampleMap.index[k], 8 * (row / 2) + column / 2) << k;
  }
  EXPECT_EQ(kChromaSampleMap.index[9], 0);
  EXPECT_EQ(kChromaSampleMap.index[18], 9);
  EXPECT_EQ(kChromaSampleMap.index[63], 27);
  // With the quarter offsets, the four luma blocks cover the whole chroma block exactly once per
  // 2 x 2 group.
  int uses[64] = {};
  for (int b = 0; b < 4; ++b) {
    for (int k = 0; k < 64; ++k) ++uses[kChromaSampleMap.index[k] + kChromaQuarterOffset[b]];
  }
  for (int c = 0; c < 64; ++c) EXPECT_EQ(uses[c], 4) << c;
}

}  // namespace
