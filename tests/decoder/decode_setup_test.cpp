// The decode entry's working memory, geometry cache and quantisation-set cache.
#include <gtest/gtest.h>

#include <cstring>

#include "decoder/decode_frame.h"
#include "tests/decoder/counting_allocator.h"

namespace {

// Gives each test one state per variant, both drawn from the same counting allocator. Each state
// is a single block, so live stands at 2 before a test allocates anything, and the sums in the
// tests start from that 2.
struct StateFixture : testing::Test {
  CountingAllocator memory;
  DecoderState* driver = nullptr;
  DecoderState* codec = nullptr;
  void SetUp() override {
    driver = CreateDecoderState(kDriverVariant, memory.Get());
    codec = CreateDecoderState(kCodecVariant, memory.Get());
    ASSERT_NE(driver, nullptr);
    ASSERT_NE(codec, nullptr);
  }
  // Some tests end with buffers still allocated, so a count of zero here also requires that
  // destroying a state releases the buffers it holds.
  void TearDown() override {
    DestroyDecoderState(driver);
    DestroyDecoderState(codec);
    EXPECT_EQ(memory.live, 0) << "every block is released";
  }
};

TEST_F(StateFixture, AllocAndFreeForBothVariants) {
  ASSERT_TRUE(AllocDecoderBuffers(*driver));
  EXPECT_NE(driver->scratchA, nullptr);
  EXPECT_NE(driver->scratchB, nullptr);
  EXPECT_NE(driver->workingFrame, nullptr);
  EXPECT_NE(driver->rgbTables, nullptr);
  EXPECT_EQ(driver->planarToRgb.chroma, &kDriverChromaToRgb);
  // The clamp table is indexed from an origin inside it, so negative values have entries too: the
  // entry for -5 holds 0.
  EXPECT_EQ(driver->planarToRgb.clamp[kClampTableOrigin - 5], 0);
  EXPECT_EQ(driver->currentLayout, kNoLayout);
  EXPECT_EQ(driver->currentQuantSet, -1);
  // Two states, plus the driver's two scratch buffers, its working frame and its RGB tables.
  EXPECT_EQ(memory.live, 2 + 4);
  // The buffers must hold what the paths put in them; a write at their last byte shows the size.
  driver->workingFrame[kWorkingFrameSize - 1] = 1;
  driver->scratchA[kScratchSize - 1] = 1;
  driver->scratchB[kScratchSize - 1] = 1;

  ASSERT_TRUE(AllocDecoderBuffers(*codec));
  EXPECT_NE(codec->workingFrame, nullptr);
  EXPECT_EQ(codec->scratchA, nullptr) << "the decompressor scales in buffers of its own";
  EXPECT_EQ(codec->rgbTables, nullptr) << "the decompressor never runs the RGB decoder";
  EXPECT_EQ(codec->planarToRgb.chroma, &kCodecChromaToRgb);
  // The codec variant adds one block only, its working frame.
  EXPECT_EQ(memory.live, 2 + 4 + 1);

  // A geometry and a set are made current first, so the checks after the release show that they
  // are reset and not just that they were never set.
  ASSERT_TRUE(SetDecodeGeometry(*driver, 320, 240, kPlanarLayout));
  ASSERT_TRUE(SelectQuantSet(*driver, 2));
  FreeDecoderBuffers(*driver);
  FreeDecoderBuffers(*codec);
  EXPECT_EQ(memory.live, 2);
  EXPECT_EQ(driver->workingFrame, nullptr);
  EXPECT_EQ(driver->rgbTables, nullptr);
  // The cached geometry has to go with the buffers: if it stayed, the same request would count as
  // a cache hit and leave line pointers into released memory.
  EXPECT_EQ(driver->currentWidth, 0);
  EXPECT_EQ(driver->currentQuantSet, -1);
  EXPECT_FALSE(SetDecodeGeometry(*driver, 320, 240, kPlanarLayout)) << "no buffer to lay rows in";
  FreeDecoderBuffers(*driver);  // a second release is harmless
}

TEST_F(StateFixture, AllocFailureAtEveryStepReleasesEverything) {
  // The driver's buffers take four allocations, so 0 to 3 successes put the failure at each of
  // them in turn.
  for (int succeed = 0; succeed < 4; ++succeed) {
    // Starts the count again, so that failAfter applies to this call and not to the blocks already
    // taken in SetUp.
    memory.allocations = 0;
    memory.failAfter = succeed;
    EXPECT_FALSE(AllocDecoderBuffers(*driver)) << succeed << " allocations succeed";
    // Only the two states remain, so the failing call itself gives back what it had already
    // obtained.
    EXPECT_EQ(memory.live, 2);
    EXPECT_EQ(driver->scratchA, nullptr);
    EXPECT_EQ(driver->scratchB, nullptr);
    EXPECT_EQ(driver->workingFrame, nullptr);
    EXPECT_EQ(driver->rgbTables, nullptr);
  }
  // A negative limit turns the failures off; the state must still be usable after four failed
  // attempts.
  memory.failAfter = -1;
  EXPECT_TRUE(AllocDecoderBuffers(*driver));
}

struct GeometryCase {
  int32_t width, height, layout;
  bool accepted;
};

TEST_F(StateFixture, GeometryFillsTheLineTable) {
  ASSERT_TRUE(AllocDecoderBuffers(*driver));
  const GeometryCase cases[] = {
      {160, 112, kPlanarLayout, true}, {320, 240, kPlanarLayout, true}, {640, 480, kPlanarLayout, true},
      {160, 112, kRgbLayout, true},    {320, 240, kRgbLayout, true},    {640, 480, kRgbLayout, true},
      {1024, 768, kRgbLayout, true},   {1024, 768, kPlanarLayout, false}, {320, 200, kPlanarLayout, false},
      {176, 144, kRgbLayout, false},   {320, 240, 2, false},            {640, 480, kNoLayout, false},
      // With no geometry current, asking for "none" again is no geometry either.
      {0, 0, kNoLayout, false},
  };
  // The cases run in order on one state. The first rejected one follows an accepted 1024 x 768, so
  // the zeros checked below prove that a rejection clears the geometry that was current.
  for (const GeometryCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " layout " << c.layout);
    ASSERT_EQ(SetDecodeGeometry(*driver, c.width, c.height, c.layout), c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(driver->currentWidth, 0);
      EXPECT_EQ(driver->currentHeight, 0);
      EXPECT_EQ(driver->currentLayout, kNoLayout);
      continue;
    }
    EXPECT_EQ(driver->currentWidth, c.width);
    EXPECT_EQ(driver->currentHeight, c.height);
    EXPECT_EQ(driver->currentLayout, c.layout);
    const uint8_t* base = driver->workingFrame;
    const int w = c.width, h = c.height;
    // The first two rows, the last chroma row and the last row of the frame.
    for (int r : {0, 1, h / 2 - 1, h - 1}) {
      if (c.layout == kRgbLayout) {
        // RGB rows are stored bottom up at three bytes a pixel: at 320 x 240, row 0 lies at 239 *
        // 960 = 229440 and row 239 at 0.
        EXPECT_EQ(driver->lineTable[r] - base, (h - 1 - r) * w * 3) << "row " << r;
        continue;
      }
      EXPECT_EQ(driver->lineTable[r] - base, r * w) << "Y row " << r;
      if (r < h / 2) {
        // The table holds h luma rows, then h / 2 Cb rows, then h / 2 Cr rows. At 320 x 240 the Cb
        // rows are entries 240 to 359, starting at byte 76800, and the Cr rows are entries 360 to
        // 479, starting at byte 96000.
        EXPECT_EQ(driver->lineTable[h + r] - base, w * h + r * w / 2) << "Cb row " << r;
        EXPECT_EQ(driver->lineTable[h * 3 / 2 + r] - base, w * h * 5 / 4 + r * w / 2) << "Cr row " << r;
      }
    }
  }
  // The macroblock at (16, 32) of a 320 x 240 frame: Cb row 21 is entry 261, Cr row 21 entry 381.
  ASSERT_TRUE(SetDecodeGeometry(*driver, 320, 240, kPlanarLayout));
  // Chroma row 21 belongs to this macroblock because its chroma starts at row 32 / 2 = 16 and is 8
  // rows high; 240 + 21 = 261 and 360 + 21 = 381.
  EXPECT_EQ(driver->lineTable[261] - driver->workingFrame, 320 * 240 + 21 * 160);
  EXPECT_EQ(driver->lineTable[381] - driver->workingFrame, 320 * 300 + 21 * 160);
}

TEST_F(StateFixture, GeometryIsCachedOnWidthAndLayout) {
  ASSERT_TRUE(AllocDecoderBuffers(*driver));
  ASSERT_TRUE(SetDecodeGeometry(*driver, 320, 240, kPlanarLayout));
  // An address that no rebuild gives to row 0, so finding it again proves the table was left
  // alone.
  uint8_t* const marker = driver->workingFrame + 7;
  driver->lineTable[0] = marker;
  EXPECT_TRUE(SetDecodeGeometry(*driver, 320, 240, kPlanarLayout));
  EXPECT_EQ(driver->lineTable[0], marker) << "same width and layout: nothing rebuilt";
  EXPECT_TRUE(SetDecodeGeometry(*driver, 320, 240, kRgbLayout));
  EXPECT_EQ(driver->lineTable[0] - driver->workingFrame, 239 * 960) << "another layout rebuilds";
  // Width and layout match the cached ones here, so a hit decided on those two alone would wrongly
  // accept the height.
  EXPECT_FALSE(SetDecodeGeometry(*driver, 320, 200, kRgbLayout)) << "cached width, another height";
  EXPECT_EQ(driver->currentLayout, kNoLayout) << "a rejected geometry leaves none current";
  // Makes a geometry current again, so that the next rejection, this time with another layout,
  // also has something to clear.
  EXPECT_TRUE(SetDecodeGeometry(*driver, 320, 240, kRgbLayout));
  EXPECT_FALSE(SetDecodeGeometry(*driver, 320, 999, kPlanarLayout));
  EXPECT_EQ(driver->currentLayout, kNoLayout) << "a rejected geometry leaves none current";
  EXPECT_TRUE(SetDecodeGeometry(*driver, 320, 240, kPlanarLayout));
  EXPECT_EQ(driver->lineTable[0], driver->workingFrame);
}

TEST_F(StateFixture, QuantSetIsCachedAndChecked) {
  // -1 is also the mark for no current set, so comparing it with currentQuantSet before checking
  // the range would report success.
  EXPECT_FALSE(SelectQuantSet(*driver, -1)) << "with no set current, -1 is still no set";
  EXPECT_EQ(driver->currentQuantSet, -1);
  ASSERT_TRUE(SelectQuantSet(*driver, 1));
  EXPECT_EQ(driver->currentQuantSet, 1);
  int16_t set1[64];
  std::memcpy(set1, driver->lumaMultipliers, sizeof set1);
  // A planted value that survives only if the multipliers are not built again.
  driver->lumaMultipliers[0] = 999;
  EXPECT_TRUE(SelectQuantSet(*driver, 1));
  EXPECT_EQ(driver->lumaMultipliers[0], 999) << "the current set is not rebuilt";
  // Unlike a rejected geometry, a rejected set leaves the previous one current.
  for (int32_t bad : {4, -1, 255}) {
    EXPECT_FALSE(SelectQuantSet(*driver, bad));
    EXPECT_EQ(driver->currentQuantSet, 1);
  }
  ASSERT_TRUE(SelectQuantSet(*driver, 0));
  EXPECT_EQ(driver->lumaMultipliers[0], 8);
  ASSERT_TRUE(SelectQuantSet(*driver, 1));
  // Passing through set 0 forces set 1 to be built anew, which replaces the planted 999 with the
  // value copied earlier.
  EXPECT_EQ(0, std::memcmp(set1, driver->lumaMultipliers, sizeof set1));
  // The variants differ only in their multipliers.
  ASSERT_TRUE(SelectQuantSet(*codec, 1));
  EXPECT_NE(0, std::memcmp(set1, codec->lumaMultipliers, sizeof set1));
}

// An output size is looked up by its exact width and height and names the larger or equal camera
// size it is made from.
TEST(OutputSizes, EveryOfferedSizeHasItsCameraSize) {
  const OutputSize* size = FindOutputSize(176, 144);
  ASSERT_NE(size, nullptr);
  EXPECT_EQ(size->sourceWidth, 320);
  EXPECT_EQ(size->sourceHeight, 240);
  ASSERT_NE(FindOutputSize(128, 96), nullptr);
  EXPECT_EQ(FindOutputSize(128, 96)->sourceHeight, 112);
  EXPECT_EQ(FindOutputSize(640, 480)->sourceWidth, 640);
  // Accepted above as an RGB decode geometry, yet not an offered output size.
  EXPECT_EQ(FindOutputSize(1024, 768), nullptr);
  // A matching width is not enough; the height must match as well.
  EXPECT_EQ(FindOutputSize(176, 120), nullptr);
}

}  // namespace
