/*
 * Checks the decoder's constant Huffman, zig-zag and quantisation tables against the values
 * libjpeg-turbo produces at run time, with a few hand-worked numbers where the library has no
 * counterpart. A compressor set to its defaults supplies the reference: its raw tables are
 * compared directly, and its derived codes are copied into arrays of code and length by symbol.
 * Small search helpers then work out, from those arrays alone, which code lies under a given bit
 * pattern, and the look-up tables have to agree. The quantisation tests go from base tables to the
 * multipliers built from them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "decoder/huffman_tables.h"
#include "decoder/quant_tables.h"

namespace {

// --- The Annex K data agree with libjpeg-turbo's standard tables -------------------------------

struct LibjpegDefaults {
  jpeg_compress_struct cinfo;
  // `cinfo.err` points at this member, so an object of this type must stay where it was
  // constructed; a copy would refer to the old object's error manager and destroy the same
  // compressor twice.
  jpeg_error_mgr errors;
  LibjpegDefaults() {
    // The error manager has to be in place before the compressor is created, because creation
    // already reports its failures through it.
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    // `jpeg_set_defaults` chooses the JPEG colour space from the input one, so this must be set
    // first. The call also installs the standard Huffman tables, luminance in slot 0 and
    // chrominance in slot 1.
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
    // libjpeg leaves `bits[0]` unused and indexes by the length itself, while `counts` starts at
    // length 1, hence the shift by one.
    EXPECT_EQ(ours.counts[length - 1], theirs->bits[length]) << "length " << length;
    total += theirs->bits[length];
  }
  // Fatal on a mismatch, so that the loop below cannot run past the symbols our table holds.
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

// --- Look-up tables, against the codes libjpeg-turbo writes -----------------------------------

// libjpeg-turbo's compressor form of a Huffman table (its jchuff.h): the code and the code length
// of every symbol, as its entropy coder writes them (length 0: no code).
struct LibjpegEncoderTable {
  unsigned int ehufco[256];
  char ehufsi[256];
};
// Declared by hand because it belongs to the library's internal header. It fills the structure
// through the pointer, so the fields above must keep the layout the library uses.
extern "C" void jpeg_make_c_derived_tbl(j_compress_ptr cinfo, boolean isDC, int tblno, LibjpegEncoderTable** pdtbl);

// A copy by value of the library's codes, which stays valid after the compressor that produced
// them is destroyed. A length of 0 marks a symbol without a code.
struct StandardCodes {
  uint16_t code[256];
  uint8_t length[256];
};

// Table 0 is the luminance table, 1 the chrominance one.
StandardCodes LibjpegCodes(bool dc, int table) {
  LibjpegDefaults d;
  // A null pointer makes the library allocate the table from the compressor's own memory pool; it
  // goes away with `d`, so the codes are copied out before returning.
  LibjpegEncoderTable* derived = nullptr;
  jpeg_make_c_derived_tbl(&d.cinfo, dc ? TRUE : FALSE, table, &derived);
  StandardCodes codes{};
  for (int s = 0; s < 256; ++s) {
    codes.code[s] = static_cast<uint16_t>(derived->ehufco[s]);
    codes.length[s] = static_cast<uint8_t>(derived->ehufsi[s]);
  }
  return codes;
}

// Each set of codes is derived once, on first use, and the returned reference stays valid for the
// tests that follow.
const StandardCodes& LumaDc() { static const StandardCodes c = LibjpegCodes(true, 0); return c; }
const StandardCodes& ChromaDc() { static const StandardCodes c = LibjpegCodes(true, 1); return c; }
const StandardCodes& LumaAc() { static const StandardCodes c = LibjpegCodes(false, 0); return c; }
const StandardCodes& ChromaAc() { static const StandardCodes c = LibjpegCodes(false, 1); return c; }

// The symbol whose code lies under the `bits`-bit string `index`: a code of at most `bits` bits
// that is a prefix of it, or (with `longer`) a longer code that starts with it. -1 for none.
int SymbolUnder(const StandardCodes& codes, int bits, int index, bool longer = false) {
  for (int s = 0; s < 256; ++s) {
    const int length = codes.length[s];
    if (length == 0) continue;
    // A short code is compared with the top bits of the index: the 2-bit code 01 lies under the
    // 4-bit strings 0100 to 0111, since each shifted right by 2 gives 1. No code is a prefix of
    // another, so at most one short code fits. Several longer codes may share the index as prefix;
    // the lowest symbol number then wins.
    if (length <= bits ? (index >> (bits - length)) == codes.code[s] : longer && (codes.code[s] >> (length - bits)) == index) {
      return s;
    }
  }
  return -1;
}

// The shortest code that starts with the `bits`-bit string `index` and is longer than it.
int ShortestLongerCode(const StandardCodes& codes, int bits, int index) {
  // One more than the longest possible code of 16 bits, so 17 is returned when no longer code
  // starts with these bits.
  int shortest = 17;
  for (int s = 0; s < 256; ++s) {
    const int length = codes.length[s];
    if (length > bits && (codes.code[s] >> (length - bits)) == index) shortest = std::min(shortest, length);
  }
  return shortest;
}

// The symbols of one code length, in code order.
std::vector<int> SymbolsOfLength(const StandardCodes& codes, int length) {
  std::vector<int> symbols;
  for (int s = 0; s < 256; ++s) {
    if (codes.length[s] == length) symbols.push_back(s);
  }
  // Sorting by code makes a symbol's position its distance from the first code of that length,
  // which is how the code lists are indexed.
  std::sort(symbols.begin(), symbols.end(), [&](int a, int b) { return codes.code[a] < codes.code[b]; });
  return symbols;
}

TEST(CanonicalCodes, AreTheCodesLibjpegWrites) {
  const struct {
    const char* name;
    const CanonicalCodes& ours;
    const StandardCodes& theirs;
  } tables[] = {{"luma DC", kLumaDcCodes, LumaDc()},
                {"chroma DC", kChromaDcCodes, ChromaDc()},
                {"luma AC", kLumaAcCodes, LumaAc()},
                {"chroma AC", kChromaAcCodes, ChromaAc()}};
  for (const auto& t : tables) {
    SCOPED_TRACE(t.name);
    for (int s = 0; s < 256; ++s) {
      EXPECT_EQ(t.ours.length[s], t.theirs.length[s]) << "symbol " << s;
      // A symbol without a code has only its length, 0, compared; its code value means nothing.
      if (t.theirs.length[s] != 0) {
        EXPECT_EQ(t.ours.code[s], t.theirs.code[s]) << "symbol " << s;
      }
    }
    for (int length = 1; length <= 16; ++length) {
      const std::vector<int> symbols = SymbolsOfLength(t.theirs, length);
      EXPECT_EQ(t.ours.count[length], symbols.size()) << "length " << length;
      if (!symbols.empty()) {
        EXPECT_EQ(t.ours.first[length], t.theirs.code[symbols[0]]) << "length " << length;
      }
    }
  }
}

// Every entry of the 8-bit look-up: the code under its bits, category 11's 9-bit code included.
TEST(LumaDcTable, EveryEntryIsTheCodeUnderItsBits) {
  for (int i = 0; i < 256; ++i) {
    // Only index 255 needs the longer search: category 11 has the code 111111110, whose first
    // eight bits are 255. That entry's length is therefore 9, more than the bits looked up.
    const int s = SymbolUnder(LumaDc(), 8, i, true);
    ASSERT_GE(s, 0) << i;
    EXPECT_EQ(kLumaDcTable.entry[i].category, s) << i;
    EXPECT_EQ(kLumaDcTable.entry[i].length, LumaDc().length[s]) << i;
  }
}

TEST(ChromaDcTables, LookUpOfTheShortCodesAndCodeListOfTheLongOnes) {
  for (int i = 0; i < 16; ++i) {
    const int s = SymbolUnder(ChromaDc(), 4, i);
    // Only index 15 gets here, as the codes 00, 01, 10, 110 and 1110 cover the rest. Its category
    // is not compared, because four bits cannot tell the remaining codes apart.
    if (s < 0) {
      EXPECT_EQ(kChromaDcTables.length[i], 5) << i << ": a code longer than 4 bits";
    } else {
      EXPECT_EQ(kChromaDcTables.length[i], ChromaDc().length[s]) << i;
      EXPECT_EQ(kChromaDcTables.category[i], s) << i;
    }
  }
  for (int length = 2; length <= 11; ++length) {
    SCOPED_TRACE(length);
    const std::vector<int> symbols = SymbolsOfLength(ChromaDc(), length);
    ASSERT_EQ(kChromaDcTables.count[length], symbols.size());
    for (std::size_t k = 0; k < symbols.size(); ++k) {
      // Codes of one length are consecutive, so the k-th is the first plus k.
      EXPECT_EQ(kChromaDcTables.first[length] + k, ChromaDc().code[symbols[k]]);
      EXPECT_EQ(kChromaDcTables.codeCategory[length][k], symbols[k]);
    }
  }
}

// An AC look-up entry holds the code under its bits; where no code of the table's reach lies
// under them, it sends the decoder on (`longLength`: the length it holds then, 0 for the
// shortest code under the bits).
template <int N>
void ExpectAcEntries(const AcEntry (&entry)[N], const StandardCodes& codes, int bits, int skip, int prefix,
                     int longLength) {
  for (int i = 0; i < N; ++i) {
    SCOPED_TRACE(i);
    // Puts back the bits consumed before this table: with prefix 31 and 5 bits, entry 3 stands for
    // 31 * 32 + 3 = 995, the string 1111100011.
    const int index = (prefix << bits) | i;
    const int s = SymbolUnder(codes, bits + skip, index);
    // A code that ends within the skipped bits does not belong to this table and counts as not
    // found.
    if (s >= 0 && codes.length[s] > skip) {
      EXPECT_EQ(entry[i].kind, s == 0 ? kAcEndOfBlock : kAcCode);
      EXPECT_EQ(entry[i].length, codes.length[s]);
      // An AC symbol holds the zero run in its high four bits and the size in its low four: 0x31
      // is run 3, size 1.
      EXPECT_EQ(entry[i].run, s >> 4);
      EXPECT_EQ(entry[i].size, s & 15);
    } else {
      EXPECT_EQ(entry[i].kind, kAcLongCode);
      const int shortest = ShortestLongerCode(codes, bits + skip, index);
      EXPECT_EQ(entry[i].length, longLength != 0 ? longLength : shortest);
      // The stored length may be lower than the shortest fitting code but not higher. Luma entry
      // 126 (1111110) holds 8 although its shortest code has 9 bits, which costs one fruitless
      // step; a 10 would miss that code.
      EXPECT_LE(entry[i].length, shortest) << "the search would start past the code";
    }
  }
}

TEST(AcTables, EveryEntryIsTheCodeUnderItsBitsOrSendsTheSearchOn) {
  {
    SCOPED_TRACE("luma, 7 bits; five one-bits go to the extension table");
    // Codes of up to 7 bits end at 1111011, so the entries that send the decoder on are 124 to
    // 127.
    ExpectAcEntries(kLumaAcTable.entry, LumaAc(), 7, 0, 0, 8);
  }
  {
    SCOPED_TRACE("luma extension, 5 bits after five one-bits");
    ExpectAcEntries(kLumaAcExtensionTable.entry, LumaAc(), 5, 5, 31, 11);
  }
  {
    SCOPED_TRACE("chroma, 6 bits; the search starts at the shortest code");
    ExpectAcEntries(kChromaAcTable.entry, ChromaAc(), 6, 0, 0, 0);
  }
}

// Every code of a table, looked up the way the entropy decoder does, resolves to its own symbol.
// `resolve` maps the code, left-aligned in 16 bits, to (length, symbol) or (0, 0) for "search".
template <typename Resolve>
void ExpectEveryCodeResolves(const StandardCodes& codes, const AcCodeList& list, Resolve resolve) {
  for (int s = 0; s < 256; ++s) {
    const int length = codes.length[s];
    if (length == 0) continue;
    // The bits after the code are zero: the 5-bit code 11010 becomes 26 << 11 = 0xD000. Other
    // fillings are covered by the tests of the table entries.
    const uint32_t bits = static_cast<uint32_t>(codes.code[s]) << (16 - length);
    // `resolve` leaves both untouched when its tables have no answer; only a length of 0 is taken
    // as the request to search.
    int gotLength = 0, gotSymbol = -1;
    resolve(bits, &gotLength, &gotSymbol);
    if (gotLength == 0) {  // a long code: find it in the code list
      // These assertions also guard the array accesses below against a length or index outside the
      // list.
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
  ExpectEveryCodeResolves(LumaAc(), kLumaAcCodeList, [](uint32_t bits, int* length, int* symbol) {
    // The two 2-bit codes, 00 and 01, are resolved ahead of the tables.
    if ((bits >> 14) == 0) {
      *length = 2, *symbol = 0x01;
    } else if ((bits >> 14) == 1) {
      *length = 2, *symbol = 0x02;
    } else if ((bits >> 11) != 31) {
      // The top seven bits are enough here: without five leading ones, a luma code has at most 7
      // bits, so the entry's kind needs no check for a long code.
      const AcEntry& e = kLumaAcTable.entry[bits >> 9];
      *length = e.length, *symbol = e.kind == kAcEndOfBlock ? 0 : e.run * 16 + e.size;
    } else {
      // Takes the five bits that follow the five leading ones. A long-code entry leaves the length
      // at 0, which starts the search in the code list.
      const AcEntry& e = kLumaAcExtensionTable.entry[(bits >> 6) & 31];
      if (e.kind == kAcCode) *length = e.length, *symbol = e.run * 16 + e.size;
    }
  });
}

TEST(AcTables, EveryChromaCodeResolves) {
  ExpectEveryCodeResolves(ChromaAc(), kChromaAcCodeList, [](uint32_t bits, int* length, int* symbol) {
    // In the chroma table the code 00 is the end of block, symbol 0, unlike luma, where it is
    // symbol 0x01.
    if ((bits >> 14) == 0) {
      *length = 2, *symbol = 0x00;
      return;
    }
    const AcEntry& e = kChromaAcTable.entry[bits >> 10];
    if (e.kind == kAcCode) *length = e.length, *symbol = e.run * 16 + e.size;
  });
}

TEST(AcCodeLists, EveryLengthsCodesInCodeOrder) {
  const struct {
    const char* name;
    const AcCodeList& list;
    const StandardCodes& codes;
  } lists[] = {{"luma", kLumaAcCodeList, LumaAc()}, {"chroma", kChromaAcCodeList, ChromaAc()}};
  for (const auto& l : lists) {
    for (int length = 2; length <= 16; ++length) {
      SCOPED_TRACE(std::string(l.name) + " length " + std::to_string(length));
      const std::vector<int> symbols = SymbolsOfLength(l.codes, length);
      ASSERT_EQ(l.list.hasFirst[length], !symbols.empty());
      ASSERT_EQ(l.list.count[length], symbols.size());
      for (std::size_t k = 0; k < symbols.size(); ++k) {
        EXPECT_EQ(l.list.first[length] + k, l.codes.code[symbols[k]]) << k;
        EXPECT_EQ(l.list.run[length][k], symbols[k] >> 4) << k;
        EXPECT_EQ(l.list.size[length][k], symbols[k] & 15) << k;
      }
    }
  }
}

TEST(AcLengthGrid, EverySymbolsLengthAndNonExistentSymbolsNeverMatch) {
  for (int run = 0; run < 16; ++run) {
    for (int size = 0; size <= 10; ++size) {
      const int s = run * 16 + size;
      // With size 0 only run 0 (end of block) and run 15 (sixteen zeros) are real symbols; the
      // others are checked separately below.
      if (size == 0 && run != 0 && run != 15) continue;
      EXPECT_EQ(kLumaAcGrid.length[run][size], LumaAc().length[s]) << run << " " << size;
      EXPECT_EQ(kChromaAcGrid.length[run][size], ChromaAc().length[s]) << run << " " << size;
    }
  }
  for (int run = 1; run <= 14; ++run) {
    // 255 exceeds the longest code length, 16, so no real length can equal it.
    EXPECT_EQ(kLumaAcGrid.length[run][0], 255);
    EXPECT_EQ(kChromaAcGrid.length[run][0], 255);
  }
  for (int run = 0; run < 16; ++run) {
    for (int size = 11; size < 16; ++size) {
      EXPECT_EQ(kLumaAcGrid.length[run][size], 0);
      EXPECT_EQ(kChromaAcGrid.length[run][size], 0);
    }
  }
}

TEST(SmallTables, ExtensionThresholdsAndMasks) {
  for (int s = 1; s <= 11; ++s) {
    EXPECT_EQ(kExtendThreshold[s], 1 << (s - 1));
    EXPECT_EQ(kExtendMask[s], (1 << s) - 1);
    // A raw value below the threshold stands for a negative number and has the mask subtracted:
    // for size 2 the threshold is 2 and the mask 3, so raw 1 gives -2 while raw 2 stays 2.
    EXPECT_EQ(ExtendMagnitude(0, s), -((1 << s) - 1));
    EXPECT_EQ(ExtendMagnitude((1u << s) - 1, s), (1 << s) - 1);
  }
  EXPECT_EQ(ExtendMagnitude(0, 0), 0);
  EXPECT_EQ(ExtendMagnitude(2, 2), 2);
  EXPECT_EQ(ExtendMagnitude(1, 2), -2);
}

// libjpeg-turbo's zig-zag order, with its 16 extra entries of 63 for a run past the block's end.
extern "C" const int jpeg_natural_order[];

TEST(ZigZag, LibjpegsScanOrderAndOverrunEntries) {
  // Stops at 80 because the library's array ends there; the entries up to 127 can only be compared
  // with the constant 63.
  for (int k = 0; k < 64 + 16; ++k) EXPECT_EQ(kZigZag.natural[k], jpeg_natural_order[k]) << k;
  for (int k = 64; k < 128; ++k) EXPECT_EQ(kZigZag.natural[k], 63) << k;
}

// --- Quantisation ---------------------------------------------------------------------------

// libjpeg's quality scaling uses the same rounding: qualities 95, 90, 80 and 85 scale the example
// tables by 10, 20, 40 and 30 percent.
TEST(QuantBaseTables, MatchLibjpegQualityScaling) {
  const int qualities[4] = {95, 90, 80, 85};
  for (int set = 0; set < 4; ++set) {
    LibjpegDefaults d;
    // TRUE limits the entries to 255, the baseline range. The call replaces the tables the
    // defaults installed.
    jpeg_set_quality(&d.cinfo, qualities[set], TRUE);
    for (int j = 0; j < 64; ++j) {
      // Even tables are luminance, odd ones chrominance. For set 0 the first luminance entry, 16,
      // becomes (16 * 10 + 50) / 100 = 2.
      EXPECT_EQ(kQuantBaseTables.table[2 * set][j], d.cinfo.quant_tbl_ptrs[0]->quantval[j]) << set << " " << j;
      EXPECT_EQ(kQuantBaseTables.table[2 * set + 1][j], d.cinfo.quant_tbl_ptrs[1]->quantval[j]) << set << " " << j;
    }
  }
}

TEST(QuantBaseTables, PerDeviceCopyInTableOrder) {
  // The extra byte stays 0xCC unless the copy writes past its stated size.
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
  // Table 5 is the chrominance table of set 2, at 40 percent: its first entry, 17, scales to 7,
  // and 4 * 7 = 28. The second is also 7, and 28 * 1.387 = 38.8 is cut to 38.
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
      // Four times the base entry, times one factor for the column and one for the row. In table
      // 0, entry 9 is 1, so the product is about 7.7; the multiplier is 6, short by about 1.7.
      const double exact = 4.0 * kQuantBaseTables.table[t][j] * factor(j % 8) * factor(j / 8);
      // The tiny allowance absorbs floating-point error when the exact product is a whole number.
      EXPECT_LE(m[j], exact + 1e-9) << t << " " << j;
      EXPECT_GT(m[j], exact - 2.3) << t << " " << j;
      if (m[j] > largest) largest = m[j];
    }
  }
  EXPECT_EQ(largest, 245);
}

TEST(CodecMultipliers, ScaleFactorsAreTheLibraryDoubles) {
  EXPECT_EQ(kCodecScaleFactor[0], 1.0);
  // Compared without tolerance: the constants must be the very doubles this expression yields,
  // since a last-digit difference could change a truncated multiplier.
  for (int k = 1; k < 8; ++k) EXPECT_EQ(kCodecScaleFactor[k], std::sqrt(2.0) * std::cos(k * M_PI / 16)) << k;
}

TEST(CodecMultipliers, ExceedTheDriverByOneOrTwoInTwelveToTwentyEntries) {
  for (int t = 0; t < 8; ++t) {
    int16_t driver[64], codec[64];
    BuildDriverMultipliers(kQuantBaseTables.table[t], driver);
    // Both builders get the same base table, so any difference comes from their arithmetic alone.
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
    // Logs the count for each table, showing how close it lies to the bounds of 12 and 20.
    std::printf("base table %d: %d codec multipliers above the driver's\n", t, differing);
  }
}

}  // namespace
