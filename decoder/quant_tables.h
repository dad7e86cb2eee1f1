// Quantisation base tables of the four quantisation sets and the dequantisation multipliers
// made from them.
//
// Set m (0 to 3) is the pair of base tables 2m (luma) and 2m + 1 (chroma): T.81 Tables K.1 and
// K.2 scaled by the set's percentage. The multipliers fold the inverse DCT's input scaling into
// the quantisation step and carry two fractional bits. The capture driver computes them in 16.16
// fixed point; the decompressor computes them in double precision and gets 1 or 2 more in a few
// entries of every table. Both forms live here; the decoder state's variant picks one.
#pragma once

#include <cstdint>

#include "decoder/annex_k.h"

inline constexpr int kQuantSetCount = 4;
inline constexpr int kQuantBaseTableCount = 8;

// Percentage s of each set: a smaller s quantises more finely (order by fineness 0, 1, 3, 2).
inline constexpr int kQuantSetPercent[kQuantSetCount] = {10, 20, 40, 30};

struct QuantBaseTables {
  uint8_t table[kQuantBaseTableCount][64];  // natural order, table 2m luma, 2m + 1 chroma of set m
};

// q = floor((k * s + 50) / 100), entry by entry.
constexpr QuantBaseTables BuildQuantBaseTables() {
  QuantBaseTables t{};
  for (int set = 0; set < kQuantSetCount; ++set) {
    const int s = kQuantSetPercent[set];
    for (int j = 0; j < 64; ++j) {
      t.table[2 * set][j] = static_cast<uint8_t>((kLumaQuantAnnexK[j] * s + 50) / 100);
      t.table[2 * set + 1][j] = static_cast<uint8_t>((kChromaQuantAnnexK[j] * s + 50) / 100);
    }
  }
  return t;
}

inline constexpr QuantBaseTables kQuantBaseTables = BuildQuantBaseTables();

// Size of the per-device copy of the eight base tables (table 0 first).
inline constexpr uint32_t kQuantBaseCopySize = 512;

// Writes the eight base tables, 64 bytes each in natural order, table 0 first, to the
// kQuantBaseCopySize bytes at destination.
void CopyQuantBaseTables(uint8_t* destination);

// 16.16 scale factors of the transform's inputs: sqrt(2) cos(i pi / 16) for i = 1 to 7, 1 for
// i = 0, rounded as the capture driver rounds them (A[1] up, A[2] and A[6] down).
inline constexpr int32_t kDriverScaleFactor[8] = {65536, 90901, 85626, 77062,
                                                   65536, 51491, 35467, 18081};

// The same factors as the decompressor holds them: the doubles nearest to
// sqrt(2) * cos(k * pi / 16) as the C library computes them (a[4] is one unit above 1).
inline constexpr double kCodecScaleFactor[8] = {
    0x1p+0,
    0x1.63150b15e8536p+0,
    0x1.4e7ae9144f0fcp+0,
    0x1.2d062ef88e31ap+0,
    0x1.0000000000001p+0,
    0x1.92469c0dcf32fp-1,
    0x1.1517a7bdb3896p-1,
    0x1.1a855dec071b7p-2,
};

// Driver form: M[j] = ((((q * A[c]) * 4) >> 16) * A[r]) >> 16 with r = j / 8, c = j % 8.
void BuildDriverMultipliers(const uint8_t base[64], int16_t multipliers[64]);

// Decompressor form: M[j] = trunc(q * (a[c] * a[r]) * 4) in double precision.
void BuildCodecMultipliers(const uint8_t base[64], int16_t multipliers[64]);
