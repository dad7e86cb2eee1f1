#include "decoder/scaling.h"

#include <cstddef>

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

void ShrinkPlane(const uint8_t* s, uint8_t* d, int32_t sw, int32_t sh, Periods p) {
  for (int32_t group = 0; group < sh / p.py; ++group) {
    for (int32_t row = 0; row < p.py - 1; ++row) {
      for (int32_t col = 0; col < sw / p.px; ++col) {
        CopyBytes(d, s, p.px - 1);
        s += p.px;
        d += p.px - 1;
      }
    }
    s += sw;  // the group's last row is dropped
  }
}

// One destination row from one source row: px samples per column group, the group's last
// sample repeated (unless the row is not stretched horizontally). Returns the advanced pointers.
void StretchRow(const uint8_t*& s, uint8_t*& d, int32_t rowLength, int32_t px, bool horizontal) {
  if (!horizontal) {
    CopyBytes(d, s, rowLength);
    s += rowLength;
    d += rowLength;
    return;
  }
  for (int32_t col = 0; col < rowLength / px; ++col) {
    CopyBytes(d, s, px);
    s += px;
    d += px;
    *d++ = s[-1];
  }
}

// A row whose samples are averaged with the source row above; with horizontal stretching the
// repeated sample of each group is the group's last source sample as it stands.
void SmoothedStretchRow(const uint8_t*& s, uint8_t*& d, int32_t rowLength, int32_t px,
                        bool horizontal) {
  const int32_t groupLength = horizontal ? px : rowLength;
  for (int32_t col = 0; col < rowLength / groupLength; ++col) {
    for (int32_t i = 0; i < groupLength; ++i) {
      *d++ = static_cast<uint8_t>((s[0] + s[-rowLength]) / 2);
      ++s;
    }
    if (horizontal) *d++ = s[-1];
  }
}

void StretchLuma(const uint8_t* s, uint8_t* d, int32_t sw, int32_t sh, int32_t dw, Periods p) {
  const bool horizontal = p.px != dw;
  for (int32_t group = 0; group < sh / p.py; ++group) {
    for (int32_t row = 0; row < p.py; ++row) StretchRow(s, d, sw, p.px, horizontal);
    CopyBytes(d, d - dw, dw);  // the group's last row is repeated
    d += dw;
  }
}

void StretchChroma(const uint8_t* s, uint8_t* d, int32_t cw, int32_t ch, int32_t dw, Periods p) {
  const bool horizontal = p.px != dw;
  const int32_t half = (p.py + 1) / 2;
  for (int32_t group = 0; group < ch / p.py; ++group) {
    for (int32_t row = 0; row < half; ++row) StretchRow(s, d, cw, p.px, horizontal);
    for (int32_t row = half; row < p.py; ++row) SmoothedStretchRow(s, d, cw, p.px, horizontal);
    s -= cw;  // the group's last source row once more, unsmoothed
    StretchRow(s, d, cw, p.px, horizontal);
  }
}

}  // namespace

void ShrinkPlanar(const uint8_t* source, uint8_t* destination, int32_t sw, int32_t sh,
                  int32_t dw, int32_t dh) {
  if (!ShrinkFits(sw, sh, dw, dh)) return;
  const Periods p = ShrinkPeriods(sw, sh, dw, dh);
  ShrinkPlane(source, destination, sw, sh, p);
  const int32_t sourceChroma = (sw / 2) * (sh / 2);
  const int32_t destinationChroma = (dw / 2) * (dh / 2);
  for (int plane = 0; plane < 2; ++plane) {
    ShrinkPlane(source + sw * sh + plane * sourceChroma,
                destination + dw * dh + plane * destinationChroma, sw / 2, sh / 2, p);
  }
}

void StretchPlanar(const uint8_t* source, uint8_t* destination, int32_t sw, int32_t sh,
                   int32_t dw, int32_t dh) {
  if (!StretchFits(sw, sh, dw, dh)) return;
  const Periods p = StretchPeriods(sw, sh, dw, dh);
  StretchLuma(source, destination, sw, sh, dw, p);
  const int32_t sourceChroma = (sw / 2) * (sh / 2);
  const int32_t destinationChroma = (dw / 2) * (dh / 2);
  for (int plane = 0; plane < 2; ++plane) {
    StretchChroma(source + sw * sh + plane * sourceChroma,
                  destination + dw * dh + plane * destinationChroma, sw / 2, sh / 2, dw, p);
  }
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

}  // namespace

void ScalePlanar(const uint8_t* source, uint8_t* destination, int32_t sw, int32_t sh,
                 int32_t dw, int32_t dh) {
  for (const ScalePair& pair : kScalePairs) {
    if (pair.sw == sw && pair.sh == sh && pair.dw == dw && pair.dh == dh) {
      if (pair.operation == ScaleOperation::shrink) {
        ShrinkPlanar(source, destination, sw, sh, dw, dh);
      } else {
        StretchPlanar(source, destination, sw, sh, dw, dh);
      }
      return;
    }
  }
}
