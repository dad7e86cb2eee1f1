#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "decoder/huffman_tables.h"
#include "decoder/quant_tables.h"

namespace {

// --- The Annex K data agree with libjpeg-turbo's standard tables -------------------------------

struct LibjpegDefaults {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  LibjpegDefaults() {
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    cinfo.in_color_space = JCS_RGB;
    cinfo.input_components = 3;
    jpeg_set_defaults(&cinfo);
  }
  ~LibjpegDefaults() { jpeg_destroy_compress(&cinfo); }
};

void ExpectSameTable(const AnnexKTable& ours, const JHUFF_TBL* theirs, const char* name) {
  SCOPED_TRACE(name);
  ASSERT_NE(theirs, nullptr);
  int total = 0;
  for (int length = 1; length <= 16; ++length) {
    EXPECT_EQ(ours.counts[length - 1], theirs->bits[length]) << "length " << length;
    total += theirs->bits[length];
  }
  ASSERT_EQ(total, ours.symbolCount);
  for (int i = 0; i < total; ++i) EXPECT_EQ(ours.symbols[i], theirs->huffval[i]) << "symbol " << i;
}

TEST(AnnexKData, MatchesLibjpegStandardTables) {
  LibjpegDefaults d;
  ExpectSameTable(kLumaDcAnnexK, d.cinfo.dc_huff_tbl_ptrs[0], "luma DC");
  ExpectSameTable(kChromaDcAnnexK, d.cinfo.dc_huff_tbl_ptrs[1], "chroma DC");
  ExpectSameTable(kLumaAcAnnexK, d.cinfo.ac_huff_tbl_ptrs[0], "luma AC");
  ExpectSameTable(kChromaAcAnnexK, d.cinfo.ac_huff_tbl_ptrs[1], "chroma AC");
}

// --- Look-up tables -----------------------------------------------------------------------------

TEST(LumaDcTable, EntriesAtTheEdges) {
  for (int i = 0x00; i <= 0x3F; ++i) {
    EXPECT_EQ(kLumaDcTable.entry[i].category, 0);
    EXPECT_EQ(kLumaDcTable.entry[i].length, 2);
  }
  for (int i = 0xE0; i <= 0xEF; ++i) {
    EXPECT_EQ(kLumaDcTable.entry[i].category, 6);
    EXPECT_EQ(kLumaDcTable.entry[i].length, 4);
  }
  EXPECT_EQ(kLumaDcTable.entry[0xFF].category, 11);
  EXPECT_EQ(kLumaDcTable.entry[0xFF].length, 9);
  EXPECT_EQ(kLumaDcTable.entry[0xFE].category, 10);
  EXPECT_EQ(kLumaDcTable.entry[0xFE].length, 8);
}

TEST(ChromaDcTables, LengthCategoryAndCodeList) {
  const uint8_t lengths[16] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 4, 5};
  const uint8_t categories[15] = {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 4};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(kChromaDcTables.length[i], lengths[i]) << i;
  for (int i = 0; i < 15; ++i) EXPECT_EQ(kChromaDcTables.category[i], categories[i]) << i;
  EXPECT_EQ(kChromaDcTables.count[2], 3);
  EXPECT_EQ(kChromaDcTables.first[2], 0);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(kChromaDcTables.codeCategory[2][c], c);
  for (int length = 3; length <= 11; ++length) {
    EXPECT_EQ(kChromaDcTables.count[length], 1) << length;
    EXPECT_EQ(kChromaDcTables.first[length], (1 << length) - 2) << length;
    EXPECT_EQ(kChromaDcTables.codeCategory[length][0], length) << length;
  }
}

TEST(LumaAcTable, EndOfBlockAndSevenBitCodes) {
  for (int i = 80; i <= 87; ++i) {
    EXPECT_EQ(kLumaAcTable.entry[i].kind, kAcEndOfBlock) << i;
    EXPECT_EQ(kLumaAcTable.entry[i].length, 4) << i;
  }
  const AcEntry& e = kLumaAcTable.entry[120];
  EXPECT_EQ(e.kind, kAcCode);
  EXPECT_EQ(e.run, 0);
  EXPECT_EQ(e.size, 6);
  EXPECT_EQ(e.length, 7);
  for (int i = 64; i <= 123; ++i) {
    EXPECT_GE(kLumaAcTable.entry[i].length, 3) << i;
    EXPECT_LE(kLumaAcTable.entry[i].length, 7) << i;
  }
  for (int i = 124; i < 128; ++i) EXPECT_EQ(kLumaAcTable.entry[i].kind, kAcLongCode) << i;
}

TEST(LumaAcExtensionTable, LengthRanges) {
  for (int i = 0; i < 32; ++i) {
    const AcEntry& e = kLumaAcExtensionTable.entry[i];
    const int expected = i <= 11 ? 8 : i <= 21 ? 9 : i <= 26 ? 10 : 0;
    if (expected == 0) {
      EXPECT_EQ(e.kind, kAcLongCode) << i;
      EXPECT_EQ(e.length, 11) << i;
    } else {
      EXPECT_EQ(e.kind, kAcCode) << i;
      EXPECT_EQ(e.length, expected) << i;
    }
  }
}

TEST(ChromaAcTable, ShortCodesAndSearchStarts) {
  for (int i = 16; i <= 59; ++i) {
    EXPECT_EQ(kChromaAcTable.entry[i].kind, kAcCode) << i;
    EXPECT_GE(kChromaAcTable.entry[i].length, 2) << i;
    EXPECT_LE(kChromaAcTable.entry[i].length, 6) << i;
  }
  const int starts[4] = {7, 7, 8, 9};
  for (int i = 60; i < 64; ++i) {
    EXPECT_EQ(kChromaAcTable.entry[i].kind, kAcLongCode) << i;
    EXPECT_EQ(kChromaAcTable.entry[i].length, starts[i - 60]) << i;
  }
}

// Every code of a table, looked up the way the entropy decoder does, resolves to its own symbol.
// `resolve` maps the code, left-aligned in 16 bits, to (length, symbol) or (0, 0) for "search".
template <typename Resolve>
void ExpectEveryCodeResolves(const CanonicalCodes& codes, const AcCodeList& list, Resolve resolve) {
  for (int s = 0; s < 256; ++s) {
    const int length = codes.length[s];
    if (length == 0) continue;
    const uint32_t bits = static_cast<uint32_t>(codes.code[s]) << (16 - length);
    int gotLength = 0, gotSymbol = -1;
    resolve(bits, &gotLength, &gotSymbol);
    if (gotLength == 0) {  // a long code: find it in the code list
      ASSERT_TRUE(list.hasFirst[length]) << s;
      const int index = codes.code[s] - list.first[length];
      ASSERT_GE(index, 0);
      ASSERT_LT(index, list.count[length]);
      gotLength = length;
      gotSymbol = list.run[length][index] * 16 + list.size[length][index];
    }
    EXPECT_EQ(gotLength, length) << "symbol " << s;
    EXPECT_EQ(gotSymbol, s) << "symbol " << s;
  }
}

TEST(AcTables, EveryLumaCodeResolves) {
  ExpectEveryCodeResolves(kLumaAcCodes, kLumaAcCodeList, [](uint32_t bits, int* length, int* symbol) {
    if ((bits >> 14) == 0) {
      *length = 2, *symbol = 0x01;
    } else if ((bits >> 14) == 1) {
      *length = 2, *symbol = 0x02;
    } else if ((bits >> 11) != 31) {
      const AcEntry& e = kLumaAcTable.entry[bits >> 9];
      *length = e.length, *symbol = e.kind == kAcEndOfBlock ? 0 : e.run * 16 + e.size;
    } else {
      const AcEntry& e = kLumaAcExtensionTable.entry[(bits >> 6) & 31];
      if (e.kind == kAcCode) *length = e.length, *symbol = e.run * 16 + e.size;
    }
  });
}

TEST(AcTables, EveryChromaCodeResolves) {
  ExpectEveryCodeResolves(kChromaAcCodes, kChromaAcCodeList, [](uint32_t bits, int* length, int* symbol) {
    if ((bits >> 14) == 0) {
      *length = 2, *symbol = 0x00;
      return;
    }
    const AcEntry& e = kChromaAcTable.entry[bits >> 10];
    if (e.kind == kAcCode) *length = e.length, *symbol = e.run * 16 + e.size;
  });
}

TEST(AcCodeLists, FirstCodesAndCounts) {
  // first(L) for L = 2 to 16; -1 for none.
  const int lumaFirst[15] = {0, 4, 10, 26, 58, 120, 248, 502, 1014, 2038, 4084, -1, -1, 32704, 65410};
  const int chromaFirst[15] = {0, 4, 10, 24, 56, 120, 246, 500, 1014, 2038, 4084, -1, 16352, 32706, 65416};
  for (int length = 2; length <= 16; ++length) {
    SCOPED_TRACE(length);
    EXPECT_EQ(kLumaAcCodeList.hasFirst[length], lumaFirst[length - 2] >= 0);
    EXPECT_EQ(kChromaAcCodeList.hasFirst[length], chromaFirst[length - 2] >= 0);
    if (lumaFirst[length - 2] >= 0) {
      EXPECT_EQ(kLumaAcCodeList.first[length], lumaFirst[length - 2]);
    }
    if (chromaFirst[length - 2] >= 0) {
      EXPECT_EQ(kChromaAcCodeList.first[length], chromaFirst[length - 2]);
    }
    EXPECT_EQ(kLumaAcCodeList.count[length], kLumaAcAnnexK.counts[length - 1]);
    EXPECT_EQ(kChromaAcCodeList.count[length], kChromaAcAnnexK.counts[length - 1]);
  }
  EXPECT_EQ(kLumaAcCodeList.count[16], 125);
  EXPECT_EQ(kLumaAcCodeList.run[16][0], 0);
  EXPECT_EQ(kLumaAcCodeList.size[16][0], 9);
  EXPECT_EQ(kLumaAcCodeList.count[13], 0);
  EXPECT_EQ(kLumaAcCodeList.count[14], 0);
  EXPECT_EQ(kChromaAcCodeList.count[16], 119);
  EXPECT_EQ(kChromaAcCodeList.count[13], 0);
  EXPECT_EQ(kChromaAcCodeList.count[14], 1);
  EXPECT_EQ(kChromaAcCodeList.run[14][0], 14);
  EXPECT_EQ(kChromaAcCodeList.size[14][0], 1);
}

TEST(AcLengthGrid, NonExistentSymbolsNeverMatch) {
  for (int run = 1; run <= 14; ++run) {
    EXPECT_EQ(kLumaAcGrid.length[run][0], 255);
    EXPECT_EQ(kChromaAcGrid.length[run][0], 255);
  }
  for (int size = 11; size < 16; ++size) {
    EXPECT_EQ(kLumaAcGrid.length[3][size], 0);
    EXPECT_EQ(kChromaAcGrid.length[15][size], 0);
  }
  EXPECT_EQ(kLumaAcGrid.length[0][0], 4);    // end of block 1010
  EXPECT_EQ(kLumaAcGrid.length[15][0], 11);  // run of sixteen zeros
  EXPECT_EQ(kChromaAcGrid.length[0][0], 2);
}

TEST(SmallTables, ExtensionThresholdsAndMasks) {
  for (int s = 1; s <= 11; ++s) {
    EXPECT_EQ(kExtendThreshold[s], 1 << (s - 1));
    EXPECT_EQ(kExtendMask[s], (1 << s) - 1);
    EXPECT_EQ(ExtendMagnitude(0, s), -((1 << s) - 1));
    EXPECT_EQ(ExtendMagnitude((1u << s) - 1, s), (1 << s) - 1);
  }
  EXPECT_EQ(ExtendMagnitude(0, 0), 0);
  EXPECT_EQ(ExtendMagnitude(2, 2), 2);
  EXPECT_EQ(ExtendMagnitude(1, 2), -2);
}

TEST(ZigZag, ScanOrderAndOverrunEntries) {
  const uint8_t start[10] = {0, 1, 8, 16, 9, 2, 3, 10, 17, 24};
  for (int k = 0; k < 10; ++k) EXPECT_EQ(kZigZag.natural[k], start[k]);
  EXPECT_EQ(kZigZag.natural[63], 63);
  EXPECT_EQ(kZigZag.natural[62], 62);
  EXPECT_EQ(kZigZag.natural[61], 55);
  bool seen[64] = {};
  for (int k = 0; k < 64; ++k) {
    ASSERT_FALSE(seen[kZigZag.natural[k]]);
    seen[kZigZag.natural[k]] = true;
  }
  for (int k = 64; k < 128; ++k) EXPECT_EQ(kZigZag.natural[k], 63);
}

// --- Quantisation ---------------------------------------------------------------------------

TEST(QuantBaseTables, FirstRowsAndRange) {
  const uint8_t firstRows[8][8] = {
      {2, 1, 1, 2, 2, 4, 5, 6},     {2, 2, 2, 5, 10, 10, 10, 10},  {3, 2, 2, 3, 5, 8, 10, 12},
      {3, 4, 5, 9, 20, 20, 20, 20}, {6, 4, 4, 6, 10, 16, 20, 24},  {7, 7, 10, 19, 40, 40, 40, 40},
      {5, 3, 3, 5, 7, 12, 15, 18},  {5, 5, 7, 14, 30, 30, 30, 30},
  };
  int largest[8] = {};
  for (int t = 0; t < 8; ++t) {
    for (int j = 0; j < 8; ++j) EXPECT_EQ(kQuantBaseTables.table[t][j], firstRows[t][j]) << t << " " << j;
    for (int j = 0; j < 64; ++j) {
      EXPECT_GE(kQuantBaseTables.table[t][j], 1);
      largest[t] = std::max<int>(largest[t], kQuantBaseTables.table[t][j]);
    }
  }
  // Chroma tables top out at 40 (set 2). The luma table of set 2 goes higher: K.1's 121 scaled
  // by 40 % is 48.
  const int expectedLargest[8] = {12, 10, 24, 20, 48, 40, 36, 30};
  for (int t = 0; t < 8; ++t) EXPECT_EQ(largest[t], expectedLargest[t]) << t;
  EXPECT_EQ(kQuantBaseTables.table[0][0], 2);
  EXPECT_EQ(kQuantBaseTables.table[5][63], 40);
}

// libjpeg's quality scaling uses the same rounding: qualities 95, 90, 80 and 85 scale the example
// tables by 10, 20, 40 and 30 percent.
TEST(QuantBaseTables, MatchLibjpegQualityScaling) {
  const int qualities[4] = {95, 90, 80, 85};
  for (int set = 0; set < 4; ++set) {
    LibjpegDefaults d;
    jpeg_set_quality(&d.cinfo, qualities[set], TRUE);
    for (int j = 0; j < 64; ++j) {
      EXPECT_EQ(kQuantBaseTables.table[2 * set][j], d.cinfo.quant_tbl_ptrs[0]->quantval[j]) << set << " " << j;
      EXPECT_EQ(kQuantBaseTables.table[2 * set + 1][j], d.cinfo.quant_tbl_ptrs[1]->quantval[j]) << set << " " << j;
    }
  }
}

TEST(QuantBaseTables, PerDeviceCopyInTableOrder) {
  uint8_t copy[kQuantBaseCopySize + 1];
  std::memset(copy, 0xCC, sizeof copy);
  CopyQuantBaseTables(copy);
  for (int t = 0; t < 8; ++t) EXPECT_EQ(0, std::memcmp(copy + 64 * t, kQuantBaseTables.table[t], 64)) << t;
  EXPECT_EQ(copy[kQuantBaseCopySize], 0xCC);
}

TEST(DriverMultipliers, WorkedExamples) {
  int16_t luma0[64], chroma2[64];
  BuildDriverMultipliers(kQuantBaseTables.table[0], luma0);
  BuildDriverMultipliers(kQuantBaseTables.table[5], chroma2);
  const int16_t row0[8] = {8, 5, 5, 9, 8, 12, 10, 6};
  const int16_t row1[8] = {5, 6, 6, 12, 16, 24, 16, 8};
  const int16_t chromaRow0[8] = {28, 38, 52, 89, 160, 125, 86, 44};
  for (int c = 0; c < 8; ++c) {
    EXPECT_EQ(luma0[c], row0[c]) << c;
    EXPECT_EQ(luma0[8 + c], row1[c]) << c;
    EXPECT_EQ(chroma2[c], chromaRow0[c]) << c;
  }
}

TEST(DriverMultipliers, NeverAboveTheExactProductAndShortByLessThan2Point3) {
  int largest = 0;
  for (int t = 0; t < 8; ++t) {
    int16_t m[64];
    BuildDriverMultipliers(kQuantBaseTables.table[t], m);
    for (int j = 0; j < 64; ++j) {
      auto factor = [](int i) { return i == 0 ? 1.0 : std::sqrt(2.0) * std::cos(i * M_PI / 16); };
      const double exact = 4.0 * kQuantBaseTables.table[t][j] * factor(j % 8) * factor(j / 8);
      EXPECT_LE(m[j], exact + 1e-9) << t << " " << j;
      EXPECT_GT(m[j], exact - 2.3) << t << " " << j;
      if (m[j] > largest) largest = m[j];
    }
  }
  EXPECT_EQ(largest, 245);
}

TEST(CodecMultipliers, ScaleFactorsAreTheLibraryDoubles) {
  EXPECT_EQ(kCodecScaleFactor[0], 1.0);
  for (int k = 1; k < 8; ++k) EXPECT_EQ(kCodecScaleFactor[k], std::sqrt(2.0) * std::cos(k * M_PI / 16)) << k;
}

TEST(CodecMultipliers, ExceedTheDriverByOneOrTwoInTwelveToTwentyEntries) {
  for (int t = 0; t < 8; ++t) {
    int16_t driver[64], codec[64];
    BuildDriverMultipliers(kQuantBaseTables.table[t], driver);
    BuildCodecMultipliers(kQuantBaseTables.table[t], codec);
    int differing = 0;
    for (int j = 0; j < 64; ++j) {
      const int d = codec[j] - driver[j];
      EXPECT_GE(d, 0) << t << " " << j;
      EXPECT_LE(d, 2) << t << " " << j;
      if (d != 0) ++differing;
    }
    EXPECT_GE(differing, 12) << "table " << t;
    EXPECT_LE(differing, 20) << "table " << t;
    std::printf("base table %d: %d codec multipliers above the driver's\n", t, differing);
  }
}

}  // namespace
