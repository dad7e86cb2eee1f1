/*
 * Exercises a decoder state below the level of the decode buffers: creating it for either variant,
 * loading the multipliers of a quantisation set into it, and building its RGB tables on request.
 * The multipliers are compared with ones built directly from the base tables, and the RGB tables
 * with values worked out by hand. A counting allocator shows how many blocks are held and makes
 * chosen allocations fail.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "decoder/decoder_state.h"
#include "decoder/quant_tables.h"
#include "tests/decoder/counting_allocator.h"

namespace {

TEST(DecoderState, BothVariantsLiveSideBySideAndFreeEverything) {
  CountingAllocator memory;
  DecoderState* driver = CreateDecoderState(kDriverVariant, memory.Get());
  DecoderState* codec = CreateDecoderState(kCodecVariant, memory.Get());
  ASSERT_NE(driver, nullptr);
  ASSERT_NE(codec, nullptr);
  EXPECT_EQ(driver->currentWidth, 0);
  EXPECT_EQ(driver->currentHeight, 0);
  EXPECT_EQ(driver->currentLayout, kNoLayout);
  EXPECT_EQ(driver->currentQuantSet, -1);
  EXPECT_EQ(driver->rgbTables, nullptr);

  ASSERT_TRUE(LoadQuantSetMultipliers(*driver, 0));
  ASSERT_TRUE(LoadQuantSetMultipliers(*codec, 0));
  int16_t expected[64];
  // Set 0 takes its luma multipliers from base table 0 and its chroma multipliers from base table
  // 1.
  BuildDriverMultipliers(kQuantBaseTables.table[0], expected);
  EXPECT_EQ(0, std::memcmp(driver->lumaMultipliers, expected, sizeof expected));
  BuildCodecMultipliers(kQuantBaseTables.table[1], expected);
  EXPECT_EQ(0, std::memcmp(codec->chromaMultipliers, expected, sizeof expected));
  EXPECT_NE(0, std::memcmp(driver->lumaMultipliers, codec->lumaMultipliers, sizeof expected));

  // Set 0, then 2, then 0 again gives the same multipliers for set 0.
  int16_t first[64];
  std::memcpy(first, driver->lumaMultipliers, sizeof first);
  ASSERT_TRUE(LoadQuantSetMultipliers(*driver, 2));
  EXPECT_NE(0, std::memcmp(first, driver->lumaMultipliers, sizeof first));
  ASSERT_TRUE(LoadQuantSetMultipliers(*driver, 0));
  EXPECT_EQ(0, std::memcmp(first, driver->lumaMultipliers, sizeof first));

  EXPECT_FALSE(LoadQuantSetMultipliers(*driver, 4));
  EXPECT_FALSE(LoadQuantSetMultipliers(*driver, -1));
  // A set number out of range is refused before anything is written, so set 0 is still loaded
  // intact.
  EXPECT_EQ(0, std::memcmp(first, driver->lumaMultipliers, sizeof first));

  ASSERT_TRUE(BuildRgbDecodeTables(*driver));
  ASSERT_TRUE(BuildRgbDecodeTables(*driver));  // once only
  // Two states and one block of RGB tables: the second build reported success without allocating.
  EXPECT_EQ(memory.live, 3);
  DestroyDecoderState(driver);
  DestroyDecoderState(codec);
  EXPECT_EQ(memory.live, 0);
}

TEST(DecoderState, AllocationFailuresAreReported) {
  CountingAllocator memory;
  memory.failAfter = 0;
  EXPECT_EQ(CreateDecoderState(kDriverVariant, memory.Get()), nullptr);
  // The state takes the one allocation allowed, so the table build is the step that fails.
  memory.failAfter = 1;
  DecoderState* state = CreateDecoderState(kDriverVariant, memory.Get());
  ASSERT_NE(state, nullptr);
  EXPECT_FALSE(BuildRgbDecodeTables(*state));
  // The pointer stays null after the failure, and the state can still be destroyed normally.
  EXPECT_EQ(state->rgbTables, nullptr);
  DestroyDecoderState(state);
  EXPECT_EQ(memory.live, 0);
}

TEST(RgbDecodeTables, EntriesFloorAndClamp) {
  CountingAllocator memory;
  DecoderState* state = CreateDecoderState(kDriverVariant, memory.Get());
  ASSERT_TRUE(BuildRgbDecodeTables(*state));
  const RgbDecodeTables& t = *state->rgbTables;
  EXPECT_EQ(t.red[100][130], 102);   // 100 + floor(2.80)
  // The second index is the chroma value, centred on 128. Rounding goes down, not towards zero:
  // -2.80 becomes -3 and gives 97, where truncation would give 98.
  EXPECT_EQ(t.red[100][126], 97);    // 100 + floor(-2.80)
  EXPECT_EQ(t.blue[100][130], 103);  // 100 + floor(3.54)
  EXPECT_EQ(t.blue[100][126], 96);
  // About 250 + 178 = 428, held at 255; the blue entry below falls far under zero and is held at
  // 0.
  EXPECT_EQ(t.red[250][255], 255);
  EXPECT_EQ(t.blue[10][0], 0);
  EXPECT_EQ(t.greenCb[130], 0);  // floor(0.69)
  EXPECT_EQ(t.greenCb[126], -1);
  EXPECT_EQ(t.greenCr[130], 1);  // floor(1.43)
  EXPECT_EQ(t.greenCr[126], -2);
  EXPECT_EQ(t.greenCb[128], 0);
  // The green parts are stored signed and unclamped, unlike the red and blue entries, which are
  // finished sample values.
  EXPECT_EQ(t.greenCr[0], -92);  // floor(-91.4)
  // The range table is read at an offset from its origin, so sums from -300 to 499 must all have
  // entries.
  for (int v = -300; v < 500; ++v) {
    EXPECT_EQ(t.range[kRangeTableOrigin + v], v < 0 ? 0 : v > 255 ? 255 : v) << v;
  }
  DestroyDecoderState(state);
}

}  // namespace
