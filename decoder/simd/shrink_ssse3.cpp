// The SSSE3 form of the shrink (decoder/scaling.cpp) for the column periods of the preview sizes:
// 2 (320 to 160 samples a line), 4 (320 to 240) and 5 (160 to 128). The kept bytes of a line come
// in units of whole column groups that fill whole 16-byte stores; each store is two loads of the
// source bytes it needs, a byte shuffle of each (the bytes the other load holds set to zero) and
// an or. What is left of a line after its last unit is copied group by group. This file is
// compiled for SSSE3.
#include "decoder/simd/simd_forms.h"

#if defined(ZR_HAVE_SSSE3_FORMS)

#include <tmmintrin.h>

namespace {

constexpr int Gcd(int a, int b) { return b == 0 ? a : Gcd(b, a % b); }

// Of each group of Period source bytes the first Period - 1 are kept.
template <int Period>
struct ShrinkUnit {
  static constexpr int kKept = Period - 1;
  static constexpr int kOut = 16 * kKept / Gcd(16, kKept);  // kept bytes of a unit: whole stores
  static constexpr int kIn = kOut / kKept * Period;         // source bytes of a unit
  static constexpr int kStores = kOut / 16;
  int first[kStores];   // where each store's two loads start
  int second[kStores];
  alignas(16) int8_t firstMask[kStores][16];
  alignas(16) int8_t secondMask[kStores][16];
};

// The source byte of kept byte j.
template <int Period>
constexpr int KeptFrom(int j) {
  return Period * (j / (Period - 1)) + j % (Period - 1);
}

template <int Period>
constexpr ShrinkUnit<Period> BuildShrinkUnit() {
  ShrinkUnit<Period> u{};
  for (int k = 0; k < u.kStores; ++k) {
    // The first load starts at the store's first byte, the second ends at its last.
    u.first[k] = KeptFrom<Period>(16 * k);
    u.second[k] = KeptFrom<Period>(16 * k + 15) - 15;
    for (int i = 0; i < 16; ++i) {
      const int from = KeptFrom<Period>(16 * k + i);
      const bool inFirst = from - u.first[k] < 16;
      u.firstMask[k][i] = static_cast<int8_t>(inFirst ? from - u.first[k] : -1);
      u.secondMask[k][i] = static_cast<int8_t>(inFirst ? -1 : from - u.second[k]);
    }
  }
  return u;
}

template <int Period>
constexpr bool LoadsStayInTheUnit(const ShrinkUnit<Period>& u) {
  for (int k = 0; k < u.kStores; ++k) {
    if (u.first[k] < 0 || u.first[k] + 16 > u.kIn || u.second[k] < u.first[k] || u.second[k] + 16 > u.kIn) {
      return false;
    }
    for (int i = 0; i < 16; ++i) {
      if (u.secondMask[k][i] >= 16 || (u.firstMask[k][i] < 0 && u.secondMask[k][i] < 0)) return false;
    }
  }
  return true;
}

constexpr ShrinkUnit<2> kHalves = BuildShrinkUnit<2>();
constexpr ShrinkUnit<4> kQuarters = BuildShrinkUnit<4>();
constexpr ShrinkUnit<5> kFifths = BuildShrinkUnit<5>();
static_assert(LoadsStayInTheUnit(kHalves) && LoadsStayInTheUnit(kQuarters) && LoadsStayInTheUnit(kFifths),
              "every store's loads lie within its unit and cover every kept byte");

inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i Mask(const int8_t* m) { return _mm_load_si128(reinterpret_cast<const __m128i*>(m)); }

// One unit of kept bytes.
template <int Period>
__attribute__((always_inline)) inline void ShrinkUnitMoves(const ShrinkUnit<Period>& u, const uint8_t* from,
                                                           uint8_t* d) {
#pragma GCC unroll 4
  for (int k = 0; k < u.kStores; ++k) {
    const __m128i low = _mm_shuffle_epi8(Load(from + u.first[k]), Mask(u.firstMask[k]));
    const __m128i high = _mm_shuffle_epi8(Load(from + u.second[k]), Mask(u.secondMask[k]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16 * k), _mm_or_si128(low, high));
  }
}

// Runs `line` on every line of a plane that the shrink keeps: of each py lines the first py - 1
// (the last is dropped).
template <typename Line>
__attribute__((always_inline)) inline void ForKeptLines(const uint8_t* s, int32_t width, int32_t height, int32_t py,
                                                        Line line) {
  const uint8_t* const end = s + static_cast<intptr_t>(width) * height;
  for (int32_t left = py - 1; s != end; s += width) {
    if (left == 0) {
      left = py - 1;
      continue;
    }
    --left;
    line(s);
  }
}

template <int Period>
void ShrinkLines(const ShrinkUnit<Period>& u, const uint8_t* s, uint8_t* d, int32_t width, int32_t height,
                 int32_t py) {
  constexpr int kKept = Period - 1;
  const intptr_t units = width / u.kIn;
  const intptr_t pairs = units / 2;
  const bool oddUnit = units % 2 != 0;
  const int32_t groupsLeft = (width - static_cast<int32_t>(units) * u.kIn) / Period;
  ForKeptLines(s, width, height, py, [&](const uint8_t* line) {
    const uint8_t* from = line;
    const uint8_t* const pairsEnd = line + pairs * 2 * u.kIn;
    for (; from != pairsEnd; from += 2 * u.kIn, d += 2 * u.kOut) {
      ShrinkUnitMoves(u, from, d);
      ShrinkUnitMoves(u, from + u.kIn, d + u.kOut);
    }
    if (oddUnit) {
      ShrinkUnitMoves(u, from, d);
      from += u.kIn;
      d += u.kOut;
    }
    for (int32_t g = 0; g < groupsLeft; ++g, from += Period, d += kKept) __builtin_memcpy(d, from, kKept);
  });
}

// The halving of lines whose kept bytes fill whole stores (320 and 160 source bytes): one index
// walks the kept bytes, the source at twice it, so that a line costs little more than its stores.
void HalveLines(const uint8_t* s, uint8_t* d, int32_t width, int32_t height, int32_t py) {
  const ShrinkUnit<2>& u = kHalves;
  const intptr_t kept = width / 2;
  const intptr_t pairs = kept & ~static_cast<intptr_t>(31);
  ForKeptLines(s, width, height, py, [&](const uint8_t* line) {
    intptr_t i = 0;
    for (; i < pairs; i += 32) {
      ShrinkUnitMoves(u, line + 2 * i, d + i);
      ShrinkUnitMoves(u, line + 2 * i + 32, d + i + 16);
    }
    if (i < kept) ShrinkUnitMoves(u, line + 2 * i, d + i);
    d += kept;
  });
}

}  // namespace

bool ShrinkPlaneSsse3(const uint8_t* s, uint8_t* d, int32_t width, int32_t height, int32_t px, int32_t py) {
  switch (px) {
    case 2:
      if (width % 32 == 0) {
        HalveLines(s, d, width, height, py);
      } else {
        ShrinkLines(kHalves, s, d, width, height, py);
      }
      return true;
    case 4: ShrinkLines(kQuarters, s, d, width, height, py); return true;
    case 5: ShrinkLines(kFifths, s, d, width, height, py); return true;
    default: return false;
  }
}

#endif  // ZR_HAVE_SSSE3_FORMS
