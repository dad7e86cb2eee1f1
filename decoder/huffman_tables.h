// Look-up forms of the four fixed Huffman code tables, the AC code lists for long codes and the
// small constant tables of the entropy decoder. All of it is compile-time data built from the
// Annex K counts and symbol lists (decoder/annex_k.h) by the canonical code assignment.
//
// Bit strings are read most significant bit first: "the next n bits" as an index is the number
// whose top bit is the first bit of the stream.
#pragma once

#include <cstdint>

#include "decoder/annex_k.h"

// ---------------------------------------------------------------------------------------------
// Canonical codes
// ---------------------------------------------------------------------------------------------

// The code of every symbol of one table (length 0: the symbol has no code).
struct CanonicalCodes {
  uint16_t code[256];
  uint8_t length[256];
  // First code of each length L (index L, 1 to 16) and whether any code has that length.
  uint16_t first[17];
  uint8_t count[17];
};

// Canonical assignment of T.81 Annex C: codes of one length are consecutive, in symbol-list
// order; the first code of length L + 1 is (last code of length L + 1) << 1.
constexpr CanonicalCodes BuildCanonicalCodes(const AnnexKTable& table) {
  CanonicalCodes c{};
  uint32_t code = 0;
  int k = 0;
  for (int length = 1; length <= 16; ++length) {
    c.first[length] = static_cast<uint16_t>(code);
    c.count[length] = table.counts[length - 1];
    for (int i = 0; i < table.counts[length - 1]; ++i, ++k) {
      c.code[table.symbols[k]] = static_cast<uint16_t>(code);
      c.length[table.symbols[k]] = static_cast<uint8_t>(length);
      ++code;
    }
    code <<= 1;
  }
  return c;
}

inline constexpr CanonicalCodes kLumaDcCodes = BuildCanonicalCodes(kLumaDcAnnexK);
inline constexpr CanonicalCodes kChromaDcCodes = BuildCanonicalCodes(kChromaDcAnnexK);
inline constexpr CanonicalCodes kLumaAcCodes = BuildCanonicalCodes(kLumaAcAnnexK);
inline constexpr CanonicalCodes kChromaAcCodes = BuildCanonicalCodes(kChromaAcAnnexK);

// ---------------------------------------------------------------------------------------------
// DC tables
// ---------------------------------------------------------------------------------------------

struct DcEntry {
  uint8_t length;    // code length in bits
  uint8_t category;  // size category of the difference, 0 to 11
};

struct LumaDcTable {
  DcEntry entry[256];
};

// Indexed by the next 8 bits. Index 255 (eight one-bits, the prefix of the 9-bit code of
// category 11) holds category 11 with length 9, so the table never reports an invalid code.
constexpr LumaDcTable BuildLumaDcTable() {
  LumaDcTable t{};
  for (int s = 0; s < 256; ++s) {
    const int length = kLumaDcCodes.length[s];
    if (length == 0 || length > 8) continue;
    const int from = kLumaDcCodes.code[s] << (8 - length);
    const int to = (kLumaDcCodes.code[s] + 1) << (8 - length);
    for (int i = from; i < to; ++i) t.entry[i] = {static_cast<uint8_t>(length), static_cast<uint8_t>(s)};
  }
  t.entry[255] = {kLumaDcCodes.length[11], 11};
  return t;
}

inline constexpr LumaDcTable kLumaDcTable = BuildLumaDcTable();

// Chroma DC: the 4-bit look-up of length and category, and the code list that resolves the
// codes longer than 4 bits (all of which begin with 1111).
struct ChromaDcTables {
  uint8_t length[16];    // 2, 3 or 4; 5 marks a code longer than 4 bits
  uint8_t category[16];  // category for lengths 2 to 4; entry 15 is never consulted
  // Code list by length L (2 to 11): count[L] codes starting at first[L], with their categories.
  uint16_t first[12];
  uint8_t count[12];
  uint8_t codeCategory[12][3];
};

constexpr ChromaDcTables BuildChromaDcTables() {
  ChromaDcTables t{};
  for (int i = 0; i < 16; ++i) t.length[i] = 5;
  for (int s = 0; s < 12; ++s) {
    const int length = kChromaDcCodes.length[s];
    if (length <= 4) {
      const int from = kChromaDcCodes.code[s] << (4 - length);
      const int to = (kChromaDcCodes.code[s] + 1) << (4 - length);
      for (int i = from; i < to; ++i) {
        t.length[i] = static_cast<uint8_t>(length);
        t.category[i] = static_cast<uint8_t>(s);
      }
    }
    if (t.count[length] == 0) t.first[length] = kChromaDcCodes.code[s];
    t.codeCategory[length][t.count[length]++] = static_cast<uint8_t>(s);
  }
  t.category[15] = 5;
  return t;
}

inline constexpr ChromaDcTables kChromaDcTables = BuildChromaDcTables();

// ---------------------------------------------------------------------------------------------
// AC tables
// ---------------------------------------------------------------------------------------------

enum AcEntryKind : uint8_t {
  kAcCode = 0,        // length, run and size are those of the code
  kAcEndOfBlock = 1,  // the end-of-block code; length is its length
  kAcLongCode = 2,    // the code is longer than the table resolves: search the code list,
                      // starting with length bits consumed
};

struct AcEntry {
  uint8_t length;
  uint8_t run;
  uint8_t size;
  uint8_t kind;
};

// Code list for the long codes: for each length L (2 to 16), count[L] codes starting at
// first[L] (hasFirst[L] false: no code of that length), and each code's (run, size).
struct AcCodeList {
  bool hasFirst[17];
  uint16_t first[17];
  uint8_t count[17];
  uint8_t run[17][160];
  uint8_t size[17][160];
};

// Code length of every (run, size) symbol, indexed [run][size]. Symbols that do not exist
// (run 1 to 14 with size 0) hold 255 and sizes 11 to 15 hold 0, so neither matches a length.
struct AcLengthGrid {
  uint8_t length[16][16];
};

constexpr AcLengthGrid BuildAcLengthGrid(const CanonicalCodes& codes) {
  AcLengthGrid g{};
  for (int run = 0; run < 16; ++run) {
    for (int size = 0; size < 16; ++size) {
      if (size > 10) {
        g.length[run][size] = 0;
      } else if (size == 0 && run != 0 && run != 15) {
        g.length[run][size] = 255;
      } else {
        g.length[run][size] = codes.length[run * 16 + size];
      }
    }
  }
  return g;
}

// For every length that has a first code, scan run 0 to 15 and within a run size 0 to 10; every
// symbol of that length receives the next code, starting at the first code.
constexpr AcCodeList BuildAcCodeList(const AcLengthGrid& grid, const CanonicalCodes& codes) {
  AcCodeList list{};
  for (int length = 2; length <= 16; ++length) {
    list.hasFirst[length] = codes.count[length] != 0;
    if (!list.hasFirst[length]) continue;
    list.first[length] = codes.first[length];
    int n = 0;
    for (int run = 0; run < 16; ++run) {
      for (int size = 0; size <= 10; ++size) {
        if (grid.length[run][size] != length) continue;
        list.run[length][n] = static_cast<uint8_t>(run);
        list.size[length][n] = static_cast<uint8_t>(size);
        ++n;
      }
    }
    list.count[length] = static_cast<uint8_t>(n);
  }
  return list;
}

inline constexpr AcLengthGrid kLumaAcGrid = BuildAcLengthGrid(kLumaAcCodes);
inline constexpr AcLengthGrid kChromaAcGrid = BuildAcLengthGrid(kChromaAcCodes);
inline constexpr AcCodeList kLumaAcCodeList = BuildAcCodeList(kLumaAcGrid, kLumaAcCodes);
inline constexpr AcCodeList kChromaAcCodeList = BuildAcCodeList(kChromaAcGrid, kChromaAcCodes);

// Fills the entries of a table indexed by the next `bits` bits (after `skip` leading bits equal
// to `prefix`) with every code of up to `bits + skip` bits that lies under that prefix.
template <int N>
constexpr void FillAcEntries(AcEntry (&entry)[N], const CanonicalCodes& codes, int bits, int skip,
                             int prefix) {
  const int total = bits + skip;
  for (int s = 0; s < 256; ++s) {
    const int length = codes.length[s];
    if (length == 0 || length > total || length <= skip) continue;
    const int from = codes.code[s] << (total - length);
    const int to = (codes.code[s] + 1) << (total - length);
    if ((from >> bits) != prefix) continue;
    const uint8_t kind = s == 0 ? kAcEndOfBlock : kAcCode;
    for (int i = from; i < to; ++i) {
      entry[i - (prefix << bits)] = {static_cast<uint8_t>(length), static_cast<uint8_t>(s >> 4),
                                     static_cast<uint8_t>(s & 15), kind};
    }
  }
}

// The shortest length of any code whose first `bits` bits equal index.
constexpr int ShortestCodeUnder(const CanonicalCodes& codes, int bits, int index) {
  int best = 17;
  for (int s = 0; s < 256; ++s) {
    const int length = codes.length[s];
    if (length <= bits) continue;
    if ((codes.code[s] >> (length - bits)) == index && length < best) best = length;
  }
  return best;
}

// Luma AC, indexed by the next 7 bits. Indices 64 to 123 hold the codes of 3 to 7 bits
// (80 to 87: end of block); 124 to 127 (five one-bits) go to the extension table. Indices 0 to
// 63 (the two-bit codes 00 and 01) are handled before the look-up and hold their own codes.
struct LumaAcTable {
  AcEntry entry[128];
};

constexpr LumaAcTable BuildLumaAcTable() {
  LumaAcTable t{};
  FillAcEntries(t.entry, kLumaAcCodes, 7, 0, 0);
  for (int i = 124; i < 128; ++i) t.entry[i] = {8, 0, 0, kAcLongCode};
  return t;
}

// Luma AC extension, indexed by the 5 bits after five one-bits: the codes of 8 to 10 bits
// (indices 0 to 26); 27 to 31 mark a code of 11 bits or more.
struct LumaAcExtensionTable {
  AcEntry entry[32];
};

constexpr LumaAcExtensionTable BuildLumaAcExtensionTable() {
  LumaAcExtensionTable t{};
  for (int i = 0; i < 32; ++i) t.entry[i] = {11, 0, 0, kAcLongCode};
  FillAcEntries(t.entry, kLumaAcCodes, 5, 5, 31);
  return t;
}

// Chroma AC, indexed by the next 6 bits: 16 to 59 hold the codes of 2 to 6 bits; 60 to 63 give
// the starting length of the code-list search (7, 7, 8, 9). 0 to 15 are the end-of-block code 00.
struct ChromaAcTable {
  AcEntry entry[64];
};

constexpr ChromaAcTable BuildChromaAcTable() {
  ChromaAcTable t{};
  FillAcEntries(t.entry, kChromaAcCodes, 6, 0, 0);
  for (int i = 60; i < 64; ++i) {
    t.entry[i] = {static_cast<uint8_t>(ShortestCodeUnder(kChromaAcCodes, 6, i)), 0, 0, kAcLongCode};
  }
  return t;
}

inline constexpr LumaAcTable kLumaAcTable = BuildLumaAcTable();
inline constexpr LumaAcExtensionTable kLumaAcExtensionTable = BuildLumaAcExtensionTable();
inline constexpr ChromaAcTable kChromaAcTable = BuildChromaAcTable();

// ---------------------------------------------------------------------------------------------
// Small constant tables
// ---------------------------------------------------------------------------------------------

// Extension of an s-bit magnitude field m (T.81 F.2.2.1): m when m >= threshold[s], else
// m - mask[s]. s = 0 stands for 0 (both entries 0).
inline constexpr int32_t kExtendThreshold[12] = {0, 1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024};
inline constexpr int32_t kExtendMask[12] = {0, 1, 3, 7, 15, 31, 63, 127, 255, 511, 1023, 2047};

constexpr int32_t ExtendMagnitude(uint32_t m, int s) {
  const int32_t v = static_cast<int32_t>(m);
  return v >= kExtendThreshold[s] ? v : v - kExtendMask[s];
}

// Values of the two luma AC codes that are decoded together with their magnitude bits:
// code 00 (run 0, size 1) with its bit, code 01 (run 0, size 2) with its two bits.
inline constexpr int16_t kLumaAcSize1Values[2] = {-1, 1};
inline constexpr int16_t kLumaAcSize2Values[4] = {-3, -2, 2, 3};

// Zig-zag position k -> natural index (8 * row + column), T.81 Figure A.6; entries 64 to 127
// are 63 so that a zero run that carries k past 63 still stores inside the block before the
// overrun is reported.
struct ZigZagTable {
  uint8_t natural[128];
};

constexpr ZigZagTable BuildZigZagTable() {
  ZigZagTable t{};
  int k = 0;
  for (int diagonal = 0; diagonal < 15; ++diagonal) {
    // Even diagonals run from bottom-left to top-right, odd ones from top-right to bottom-left.
    for (int i = 0; i <= diagonal; ++i) {
      const int row = diagonal % 2 == 0 ? diagonal - i : i;
      const int column = diagonal - row;
      if (row > 7 || column > 7) continue;
      t.natural[k++] = static_cast<uint8_t>(row * 8 + column);
    }
  }
  for (int i = 64; i < 128; ++i) t.natural[i] = 63;
  return t;
}

inline constexpr ZigZagTable kZigZag = BuildZigZagTable();
