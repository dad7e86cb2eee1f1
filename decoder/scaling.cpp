#include "decoder/scaling.h"

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Runs are short (1 to 9 bytes) except whole rows; a call per short run costs more than the copy.
inline void CopyBytes(uint8_t* d, const uint8_t* s, int32_t n) {
  if (n > 16) {
    __builtin_memcpy(d, s, static_cast<size_t>(n));
    return;
  }
  for (int32_t i = 0; i < n; ++i) d[i] = s[i];
}

struct Periods {
  int32_t px;
  int32_t py;
};

constexpr Periods ShrinkPeriods(int32_t sw, int32_t sh, int32_t dw, int32_t dh) {
  return {sw / (sw - dw), sh / (sh - dh)};
}

constexpr Periods StretchPeriods(int32_t sw, int32_t sh, int32_t dw, int32_t dh) {
  return {dw == sw ? dw : sw / (dw - sw), sh / (dh - sh)};
}

constexpr bool IsEvenPositive(int32_t v) { return v > 0 && v % 2 == 0; }

// True when groups of `period` source samples, each turning into period + change samples, tile
// a line of `source` samples into exactly `destination` samples.
constexpr bool Tiles(int32_t source, int32_t destination, int32_t period, int32_t change) {
  return period > 0 && period + change > 0 && source % period == 0 &&
         (source / period) * (period + change) == destination;
}

constexpr bool ShrinkFits(int32_t sw, int32_t sh, int32_t dw, int32_t dh) {
  if (!IsEvenPositive(sw) || !IsEvenPositive(sh) || !IsEvenPositive(dw) || !IsEvenPositive(dh) ||
      dw >= sw || dh >= sh)
    return false;
  const Periods p = ShrinkPeriods(sw, sh, dw, dh);
  return Tiles(sw, dw, p.px, -1) && Tiles(sh, dh, p.py, -1) && Tiles(sw / 2, dw / 2, p.px, -1) &&
         Tiles(sh / 2, dh / 2, p.py, -1);
}

constexpr bool StretchFits(int32_t sw, int32_t sh, int32_t dw, int32_t dh) {
  if (!IsEvenPositive(sw) || !IsEvenPositive(sh) || !IsEvenPositive(dw) || !IsEvenPositive(dh) ||
      dw < sw || dh <= sh)
    return false;
  const Periods p = StretchPeriods(sw, sh, dw, dh);
  const bool columns = dw == sw || (Tiles(sw, dw, p.px, 1) && Tiles(sw / 2, dw / 2, p.px, 1));
  return columns && Tiles(sh, dh, p.py, 1) && Tiles(sh / 2, dh / 2, p.py, 1);
}

// Copies the first keep bytes of each group of keep + 1 in a line of groups source bytes. A
// period known at compile time turns each group's copy into a few moves.
template <int32_t Keep>
inline void KeepGroups(const uint8_t* s, uint8_t* d, int32_t groups) {
  for (int32_t g = 0; g < groups; ++g, s += Keep + 1, d += Keep) __builtin_memcpy(d, s, Keep);
}

// Keeps every other byte of a line of 2 x n bytes.
inline void KeepEvenBytes(const uint8_t* s, uint8_t* d, int32_t n) {
  int32_t i = 0;
#if defined(__SSE2__)
  const __m128i low = _mm_set1_epi16(0x00FF);
  for (; i + 16 <= n; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * i + 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(_mm_and_si128(a, low), _mm_and_si128(b, low)));
  }
#endif
  for (; i < n; ++i) d[i] = s[2 * i];
}

// One kept line of a shrink: of each group of px source bytes the first px - 1.
void ShrinkLine(const uint8_t* s, uint8_t* d, int32_t sw, int32_t px) {
  const int32_t groups = sw / px;
  switch (px) {
    case 2: KeepEvenBytes(s, d, groups); return;
    case 4: KeepGroups<3>(s, d, groups); return;
    case 5: KeepGroups<4>(s, d, groups); return;
    default:
      for (int32_t col = 0; col < groups; ++col, s += px, d += px - 1) CopyBytes(d, s, px - 1);
  }
}

void ShrinkPlane(const uint8_t* s, uint8_t* d, int32_t sw, int32_t sh, Periods p) {
  const int32_t kept = (sw / p.px) * (p.px - 1);
  for (int32_t group = 0; group < sh / p.py; ++group) {
    for (int32_t row = 0; row < p.py - 1; ++row, s += sw, d += kept) ShrinkLine(s, d, sw, p.px);
    s += sw;  // the group's last row is dropped
  }
}

// Each group of Px bytes of `from` copied and followed by the group's last byte in `ends` (the
// same line, or the line as it was before smoothing). On lanes every group but the last is one
// 16-byte move, whose bytes past the group the next group's move overwrites; the last group's
// bytes are copied one by one, so nothing is read or written beyond the lines.
template <int32_t Px>
inline void RepeatGroupEnds(const uint8_t* from, const uint8_t* ends, uint8_t* d, int32_t groups) {
  int32_t g = 0;
#if defined(__SSE2__)
  static_assert(Px + 1 <= 16, "a group and its repeated byte fit one move");
  // Two groups a step; group g + 1's move starts just past group g's repeated byte.
  for (; g + 2 < groups; g += 2, from += 2 * Px, ends += 2 * Px, d += 2 * (Px + 1)) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
    d[Px] = ends[Px - 1];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + Px + 1), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + Px)));
    d[2 * Px + 1] = ends[2 * Px - 1];
  }
  for (; g + 1 < groups; ++g, from += Px, ends += Px, d += Px + 1) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
    d[Px] = ends[Px - 1];
  }
#endif
  for (; g < groups; ++g, from += Px, ends += Px, d += Px + 1) {
    __builtin_memcpy(d, from, Px);
    d[Px] = ends[Px - 1];
  }
}

// Groups of ten through the kernel's lane form where there is one.
inline void RepeatTenths(StretchTenthsKernel tenths, const uint8_t* from, const uint8_t* ends, uint8_t* d,
                         int32_t groups) {
  if (tenths != nullptr) {
    tenths(from, ends, d, groups);
  } else {
    RepeatGroupEnds<10>(from, ends, d, groups);
  }
}

// One destination row from one source row: px samples per column group, the group's last
// sample repeated (unless the row is not stretched horizontally). Returns the advanced pointers.
void StretchRow(const uint8_t*& s, uint8_t*& d, int32_t rowLength, int32_t px, bool horizontal,
                StretchTenthsKernel tenths) {
  if (!horizontal) {
    CopyBytes(d, s, rowLength);
    s += rowLength;
    d += rowLength;
    return;
  }
  const int32_t groups = rowLength / px;
  if (px == 10) {
    RepeatTenths(tenths, s, s, d, groups);
  } else {
    for (int32_t col = 0; col < groups; ++col) {
      CopyBytes(d + (px + 1) * col, s + px * col, px);
      d[(px + 1) * col + px] = s[px * col + px - 1];
    }
  }
  s += px * groups;
  d += (px + 1) * groups;
}

// (a + b) / 2, truncated, of n byte pairs: the rounding-up average less the bit it rounded.
inline void AverageBytes(const uint8_t* a, const uint8_t* b, uint8_t* d, int32_t n) {
  int32_t i = 0;
#if defined(__SSE2__)
  const __m128i one = _mm_set1_epi8(1);
  for (; i + 16 <= n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    const __m128i rounded = _mm_and_si128(_mm_xor_si128(x, y), one);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_sub_epi8(_mm_avg_epu8(x, y), rounded));
  }
#endif
  for (; i < n; ++i) d[i] = static_cast<uint8_t>((a[i] + b[i]) / 2);
}

// A row whose samples are averaged with the source row above; with horizontal stretching the
// repeated sample of each group is the group's last source sample as it stands. Rows up to
// kAveragedRowLimit bytes are averaged on lanes first and then stretched.
constexpr int32_t kAveragedRowLimit = 512;

void SmoothedStretchRow(const uint8_t*& s, uint8_t*& d, int32_t rowLength, int32_t px,
                        bool horizontal, StretchTenthsKernel tenths) {
  if (!horizontal) {
    AverageBytes(s, s - rowLength, d, rowLength);
    s += rowLength;
    d += rowLength;
    return;
  }
  const int32_t groups = rowLength / px;
  if (rowLength <= kAveragedRowLimit) {
    uint8_t averaged[kAveragedRowLimit];
    AverageBytes(s, s - rowLength, averaged, rowLength);
    if (px == 10) {
      RepeatTenths(tenths, averaged, s, d, groups);
    } else {
      for (int32_t col = 0; col < groups; ++col) {
        CopyBytes(d + (px + 1) * col, averaged + px * col, px);
        d[(px + 1) * col + px] = s[px * col + px - 1];
      }
    }
  } else {
    for (int32_t col = 0; col < groups; ++col) {
      for (int32_t i = 0; i < px; ++i) {
        d[(px + 1) * col + i] = static_cast<uint8_t>((s[px * col + i] + s[px * col + i - rowLength]) / 2);
      }
      d[(px + 1) * col + px] = s[px * col + px - 1];
    }
  }
  s += px * groups;
  d += (px + 1) * groups;
}

void StretchLuma(const uint8_t* s, uint8_t* d, int32_t sw, int32_t sh, int32_t dw, Periods p,
                 StretchTenthsKernel tenths) {
  const bool horizontal = p.px != dw;
  for (int32_t group = 0; group < sh / p.py; ++group) {
    for (int32_t row = 0; row < p.py; ++row) StretchRow(s, d, sw, p.px, horizontal, tenths);
    CopyBytes(d, d - dw, dw);  // the group's last row is repeated
    d += dw;
  }
}

void StretchChroma(const uint8_t* s, uint8_t* d, int32_t cw, int32_t ch, int32_t dw, Periods p,
                   StretchTenthsKernel tenths) {
  const bool horizontal = p.px != dw;
  const int32_t half = (p.py + 1) / 2;
  for (int32_t group = 0; group < ch / p.py; ++group) {
    for (int32_t row = 0; row < half; ++row) StretchRow(s, d, cw, p.px, horizontal, tenths);
    for (int32_t row = half; row < p.py; ++row) SmoothedStretchRow(s, d, cw, p.px, horizontal, tenths);
    s -= cw;  // the group's last source row once more, unsmoothed
    StretchRow(s, d, cw, p.px, horizontal, tenths);
  }
}

// The tables the forms without one run: only the line form of the stretch, where given.
DecoderKernels OwnMoves(StretchTenthsKernel tenths) {
  DecoderKernels kernels{};
  kernels.stretchTenths = tenths;
  return kernels;
}

}  // namespace

void ShrinkPlanar(const uint8_t* source, uint8_t* destination, int32_t sw, int32_t sh,
                  int32_t dw, int32_t dh, const DecoderKernels& kernels) {
  if (!ShrinkFits(sw, sh, dw, dh)) return;
  const Periods p = ShrinkPeriods(sw, sh, dw, dh);
  // The chroma planes lie back to back, each of whole groups of lines: one plane of twice their
  // height.
  struct Plane {
    const uint8_t* s;
    uint8_t* d;
    int32_t width, height;
  };
  const Plane planes[] = {{source, destination, sw, sh}, {source + sw * sh, destination + dw * dh, sw / 2, sh}};
  for (const Plane& plane : planes) {
    if (kernels.shrinkPlane == nullptr || !kernels.shrinkPlane(plane.s, plane.d, plane.width, plane.height, p.px, p.py)) {
      ShrinkPlane(plane.s, plane.d, plane.width, plane.height, p);
    }
  }
}

void ShrinkPlanar(const uint8_t* source, uint8_t* destination, int32_t sw, int32_t sh,
                  int32_t dw, int32_t dh) {
  ShrinkPlanar(source, destination, sw, sh, dw, dh, OwnMoves(nullptr));
}

void StretchPlanar(const uint8_t* source, uint8_t* destination, int32_t sw, int32_t sh,
                   int32_t dw, int32_t dh, const DecoderKernels& kernels) {
  if (!StretchFits(sw, sh, dw, dh)) return;
  const Periods p = StretchPeriods(sw, sh, dw, dh);
  if (kernels.stretchTenthsPlane != nullptr && p.px == 10 && p.px != dw) {
    // Luma bands smooth no line; the two chroma planes, back to back, are one plane of bands.
    kernels.stretchTenthsPlane(source, destination, sw / 10, p.py, sh / p.py, p.py);
    kernels.stretchTenthsPlane(source + sw * sh, destination + dw * dh, sw / 20, p.py, sh / p.py, (p.py + 1) / 2);
    return;
  }
  StretchLuma(source, destination, sw, sh, dw, p, kernels.stretchTenths);
  const int32_t sourceChroma = (sw / 2) * (sh / 2);
  const int32_t destinationChroma = (dw / 2) * (dh / 2);
  for (int plane = 0; plane < 2; ++plane) {
    StretchChroma(source + sw * sh + plane * sourceChroma, destination + dw * dh + plane * destinationChroma,
                  sw / 2, sh / 2, dw, p, kernels.stretchTenths);
  }
}

void StretchPlanar(const uint8_t* source, uint8_t* destination, int32_t sw, int32_t sh,
                   int32_t dw, int32_t dh, StretchTenthsKernel tenths) {
  StretchPlanar(source, destination, sw, sh, dw, dh, OwnMoves(tenths));
}

namespace {

constexpr bool PairsAreConsistent() {
  for (const ScalePair& pair : kScalePairs) {
    const bool shrink = pair.operation == ScaleOperation::shrink;
    const Periods p = shrink ? ShrinkPeriods(pair.sw, pair.sh, pair.dw, pair.dh)
                             : StretchPeriods(pair.sw, pair.sh, pair.dw, pair.dh);
    const bool fits = shrink ? ShrinkFits(pair.sw, pair.sh, pair.dw, pair.dh)
                             : StretchFits(pair.sw, pair.sh, pair.dw, pair.dh);
    if (!fits || p.px != pair.px || p.py != pair.py) return false;
  }
  return true;
}
static_assert(PairsAreConsistent(), "every listed size pair is scaled with its listed periods");

// The listed pair of those sizes, or null.
const ScalePair* FindScalePair(int32_t sw, int32_t sh, int32_t dw, int32_t dh) {
  for (const ScalePair& pair : kScalePairs) {
    if (pair.sw == sw && pair.sh == sh && pair.dw == dw && pair.dh == dh) return &pair;
  }
  return nullptr;
}

}  // namespace

int32_t RepeatedRowGroup(int32_t sw, int32_t sh, int32_t dw, int32_t dh) {
  const ScalePair* pair = FindScalePair(sw, sh, dw, dh);
  return pair != nullptr && pair->operation == ScaleOperation::stretch ? pair->py + 1 : 0;
}

void ScalePlanar(const uint8_t* source, uint8_t* destination, int32_t sw, int32_t sh,
                 int32_t dw, int32_t dh, const DecoderKernels& kernels) {
  const ScalePair* pair = FindScalePair(sw, sh, dw, dh);
  if (pair == nullptr) return;
  if (pair->operation == ScaleOperation::shrink) {
    ShrinkPlanar(source, destination, sw, sh, dw, dh, kernels);
  } else {
    StretchPlanar(source, destination, sw, sh, dw, dh, kernels);
  }
}

void ScalePlanar(const uint8_t* source, uint8_t* destination, int32_t sw, int32_t sh,
                 int32_t dw, int32_t dh, StretchTenthsKernel tenths) {
  ScalePlanar(source, destination, sw, sh, dw, dh, OwnMoves(tenths));
}
