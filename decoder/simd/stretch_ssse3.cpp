// The SSSE3 form of the stretch by column groups of ten (decoder/scaling.cpp; 320 to 352 and
// 160 to 176 samples a line), chosen at run time where the processor has SSSE3: every 16 groups
// (160 source bytes, 176 destination bytes) are eleven 16-byte moves, each a load of the source
// bytes it needs and one byte shuffle. The plane form makes a smoothed line in the same moves
// (the average taken after the shuffle) and stores a repeated line with the line it repeats.
// This file is compiled for SSSE3.
#include "decoder/simd/simd_forms.h"

#if defined(ZR_HAVE_SSSE3_FORMS)

#include <tmmintrin.h>

namespace {

constexpr int kGroup = 10;                            // source bytes of a group
constexpr int kBlockGroups = 16;                      // groups of one block
constexpr int kBlockSource = kGroup * kBlockGroups;   // 160
constexpr int kBlockChunks = (kGroup + 1) * kBlockGroups / 16;  // 11 moves of 16 bytes

// The source byte of destination byte j of a block: group j / 11, its last byte repeated.
constexpr int SourceOf(int j) { return kGroup * (j / (kGroup + 1)) + (j % (kGroup + 1) < kGroup ? j % (kGroup + 1) : kGroup - 1); }

struct StretchShuffles {
  int start[kBlockChunks];                // where move k loads its 16 source bytes
  alignas(16) int8_t mask[kBlockChunks][16];
  alignas(16) int8_t repeated[kBlockChunks][16];  // -1 where the byte is a group's repeated one
  alignas(16) int8_t averaged[kBlockChunks][16];  // -1 where it is not
};

constexpr StretchShuffles BuildStretchShuffles() {
  StretchShuffles s{};
  for (int k = 0; k < kBlockChunks; ++k) {
    // The last move would read past the block: it loads the block's last 16 bytes instead.
    const int start = SourceOf(16 * k) < kBlockSource - 16 ? SourceOf(16 * k) : kBlockSource - 16;
    s.start[k] = start;
    for (int i = 0; i < 16; ++i) {
      const int j = 16 * k + i;
      s.mask[k][i] = static_cast<int8_t>(SourceOf(j) - start);
      s.repeated[k][i] = static_cast<int8_t>(j % (kGroup + 1) == kGroup ? -1 : 0);
      s.averaged[k][i] = static_cast<int8_t>(~s.repeated[k][i]);
    }
  }
  return s;
}

constexpr StretchShuffles kStretchShuffles = BuildStretchShuffles();

constexpr bool MovesReachTheirBytes() {
  for (int k = 0; k < kBlockChunks; ++k) {
    for (int i = 0; i < 16; ++i) {
      if (kStretchShuffles.mask[k][i] < 0 || kStretchShuffles.mask[k][i] > 15) return false;
    }
  }
  return (kGroup + 1) * kBlockGroups == 16 * kBlockChunks;
}
static_assert(MovesReachTheirBytes(), "every move's bytes lie within its 16-byte load");

inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i Mask(const int8_t* m) { return _mm_load_si128(reinterpret_cast<const __m128i*>(m)); }

// One block of sixteen groups; with Smoothed the repeated bytes come from `ends`, the line as it
// was before its smoothing.
template <bool Smoothed>
__attribute__((always_inline)) inline void StretchBlock(const uint8_t* from, const uint8_t* ends, uint8_t* d) {
  const StretchShuffles& t = kStretchShuffles;
#pragma GCC unroll 11
  for (int k = 0; k < kBlockChunks; ++k) {
    __m128i bytes = _mm_shuffle_epi8(Load(from + t.start[k]), Mask(t.mask[k]));
    if (Smoothed) {
      const __m128i repeated = Mask(t.repeated[k]);
      const __m128i fromEnds = _mm_shuffle_epi8(Load(ends + t.start[k]), Mask(t.mask[k]));
      bytes = _mm_or_si128(_mm_andnot_si128(repeated, bytes), _mm_and_si128(repeated, fromEnds));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16 * k), bytes);
  }
}

template <bool Smoothed>
void StretchTenths(const uint8_t* from, const uint8_t* ends, uint8_t* d, int32_t groups) {
  int32_t g = 0;
  for (; g + kBlockGroups <= groups; g += kBlockGroups, from += kBlockSource, ends += kBlockSource, d += 16 * kBlockChunks) {
    StretchBlock<Smoothed>(from, ends, d);
  }
  for (; g < groups; ++g, from += kGroup, ends += kGroup, d += kGroup + 1) {
    __builtin_memcpy(d, from, kGroup);
    d[kGroup] = ends[kGroup - 1];
  }
}

// The moves of a line with fewer than sixteen groups (after its last block): the first of the
// block's moves that stay within its bytes, read and written.
constexpr int MovesWithin(int groups) {
  int k = 0;
  while (k < kBlockChunks && 16 * (k + 1) <= (kGroup + 1) * groups && kStretchShuffles.start[k] + 16 <= kGroup * groups) ++k;
  return k;
}

// For a line with fewer than sixteen groups after its last block: how many of the block's moves
// fit, and a last move that ends where the line ends (0 to 15 groups; none for one group, whose
// source is shorter than a move).
struct PartialMoves {
  int moves[kBlockGroups];
  int lastStart[kBlockGroups];  // where the last move loads, from the groups' start
  alignas(16) int8_t lastMask[kBlockGroups][16];
  alignas(16) int8_t lastAveraged[kBlockGroups][16];
};

constexpr PartialMoves BuildPartialMoves() {
  PartialMoves p{};
  for (int g = 0; g < kBlockGroups; ++g) {
    p.moves[g] = MovesWithin(g);
    if (g < 2) continue;
    p.lastStart[g] = kGroup * g - 16;
    for (int i = 0; i < 16; ++i) {
      const int j = (kGroup + 1) * g - 16 + i;
      p.lastMask[g][i] = static_cast<int8_t>(SourceOf(j) - p.lastStart[g]);
      p.lastAveraged[g][i] = static_cast<int8_t>(j % (kGroup + 1) == kGroup ? 0 : -1);
    }
  }
  return p;
}

constexpr PartialMoves kPartialMoves = BuildPartialMoves();

constexpr bool LastMovesReachTheirBytes() {
  for (int g = 2; g < kBlockGroups; ++g) {
    for (int i = 0; i < 16; ++i) {
      if (kPartialMoves.lastMask[g][i] < 0 || kPartialMoves.lastMask[g][i] > 15) return false;
    }
  }
  return true;
}
static_assert(LastMovesReachTheirBytes(), "every last move's bytes lie within its 16-byte load");

// Move k of a block of the plane form, and with Copy the same plain bytes at `copy` too. A
// smoothed line shuffles its own bytes and those of the line above by the same masks; where
// `averaged` is set the two differ by x = a ^ b, elsewhere x is 0 and the line's byte stands:
//   (a + b) >> 1 = pavgb(a, a ^ x) - (x & 1).
template <bool Smoothing, bool Copy>
__attribute__((always_inline)) inline void PlaneMove(const uint8_t* s, const uint8_t* above, uint8_t* d, uint8_t* copy,
                                                     int start, const int8_t* mask, const int8_t* averaged) {
  const __m128i a = _mm_shuffle_epi8(Load(s + start), Mask(mask));
  __m128i bytes = a;
  if (Smoothing) {
    const __m128i b = _mm_shuffle_epi8(Load(above + start), Mask(mask));
    const __m128i x = _mm_and_si128(_mm_xor_si128(a, b), Mask(averaged));
    bytes = _mm_sub_epi8(_mm_avg_epu8(a, _mm_xor_si128(a, x)), _mm_and_si128(x, _mm_set1_epi8(1)));
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d), bytes);
  if (Copy) _mm_storeu_si128(reinterpret_cast<__m128i*>(copy), a);
}

// One line of the plane form (WholeBlocks: of whole blocks only): its blocks, then the moves that
// fit what is left and a last move that ends with the line. With one group left its bytes go one
// by one, as does the byte between the moves that fit and the last when three are left.
template <bool WholeBlocks, bool Smoothing, bool Copy>
__attribute__((always_inline)) inline void PlaneLine(const uint8_t* s, const uint8_t* above, uint8_t* d, uint8_t* copy,
                                                     int32_t groups) {
  const StretchShuffles& t = kStretchShuffles;
  int32_t g = 0;
  for (; g + kBlockGroups <= groups; g += kBlockGroups, s += kBlockSource, above += kBlockSource,
                                     d += 16 * kBlockChunks, copy += 16 * kBlockChunks) {
#pragma GCC unroll 11
    for (int k = 0; k < kBlockChunks; ++k) {
      PlaneMove<Smoothing, Copy>(s, above, d + 16 * k, copy + 16 * k, t.start[k], t.mask[k], t.averaged[k]);
    }
  }
  const int32_t left = groups - g;
  if (WholeBlocks || left == 0) return;
  if (left == 1) {
    for (int i = 0; i < kGroup; ++i) d[i] = Smoothing ? static_cast<uint8_t>((s[i] + above[i]) >> 1) : s[i];
    d[kGroup] = s[kGroup - 1];
    if (Copy) {
      __builtin_memcpy(copy, s, kGroup);
      copy[kGroup] = s[kGroup - 1];
    }
    return;
  }
  const PartialMoves& p = kPartialMoves;
  for (int k = 0; k < p.moves[left]; ++k) {
    PlaneMove<Smoothing, Copy>(s, above, d + 16 * k, copy + 16 * k, t.start[k], t.mask[k], t.averaged[k]);
  }
  const int32_t last = (kGroup + 1) * left - 16;
  for (int32_t j = 16 * p.moves[left]; j < last; ++j) {  // the byte neither reaches with three groups
    const int32_t i = SourceOf(j);
    const bool repeated = j % (kGroup + 1) == kGroup;
    d[j] = Smoothing && !repeated ? static_cast<uint8_t>((s[i] + above[i]) >> 1) : s[i];
    if (Copy) copy[j] = s[i];
  }
  PlaneMove<Smoothing, Copy>(s, above, d + last, copy + last, p.lastStart[left], p.lastMask[left],
                             p.lastAveraged[left]);
}

// The lines of the plane form.
template <bool WholeBlocks>
void StretchBands(const uint8_t* s, uint8_t* d, int32_t groups, int32_t rows, int32_t bands, int32_t smoothFrom) {
  const int32_t in = kGroup * groups;
  const int32_t out = (kGroup + 1) * groups;
  for (int32_t band = 0; band < bands; ++band) {
    for (int32_t row = 0; row + 1 < rows; ++row, s += in, d += out) {
      if (row >= smoothFrom) {
        PlaneLine<WholeBlocks, true, false>(s, s - in, d, d, groups);
      } else {
        PlaneLine<WholeBlocks, false, false>(s, s, d, d, groups);
      }
    }
    // The band's last line, and after it the same line unsmoothed.
    if (rows - 1 >= smoothFrom) {
      PlaneLine<WholeBlocks, true, true>(s, s - in, d, d + out, groups);
    } else {
      PlaneLine<WholeBlocks, false, true>(s, s, d, d + out, groups);
    }
    s += in;
    d += 2 * out;
  }
}

}  // namespace

// Lines of whole blocks (320 and 160 source bytes) run without the code for what would be left.
void StretchTenthsPlaneSsse3(const uint8_t* s, uint8_t* d, int32_t groups, int32_t rows, int32_t bands,
                             int32_t smoothFrom) {
  if (groups % kBlockGroups == 0) {
    StretchBands<true>(s, d, groups, rows, bands, smoothFrom);
  } else {
    StretchBands<false>(s, d, groups, rows, bands, smoothFrom);
  }
}

void StretchTenthsSsse3(const uint8_t* from, const uint8_t* ends, uint8_t* d, int32_t groups) {
  if (ends == from) {
    StretchTenths<false>(from, ends, d, groups);
  } else {
    StretchTenths<true>(from, ends, d, groups);
  }
}

#endif  // ZR_HAVE_SSSE3_FORMS
