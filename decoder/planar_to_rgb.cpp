#include "decoder/planar_to_rgb.h"

#include <cstddef>


namespace {

// (c - 128) x factor for c = 0..255, in 32-bit integers.
constexpr void FillIntegerColumn(int32_t (&column)[256], int32_t factor) {
  for (int c = 0; c < 256; ++c) column[c] = (c - 128) * factor;
}

// trunc((c - 128) x factor), the product taken in double precision.
constexpr void FillTruncatedColumn(int32_t (&column)[256], double factor) {
  for (int c = 0; c < 256; ++c) column[c] = static_cast<int32_t>(static_cast<double>(c - 128) * factor);
}

constexpr ChromaToRgbTables MakeDriverChromaToRgb() {
  ChromaToRgbTables t{};
  FillIntegerColumn(t.crToRed, 91881);
  FillIntegerColumn(t.cbToBlue, 116129);
  FillIntegerColumn(t.cbToGreen, 22553);
  FillIntegerColumn(t.crToGreen, 46801);
  return t;
}

constexpr ChromaToRgbTables MakeCodecChromaToRgb() {
  ChromaToRgbTables t{};
  FillTruncatedColumn(t.crToRed, 1.402 * 65536.0);
  FillTruncatedColumn(t.cbToBlue, 1.772 * 65536.0);
  FillTruncatedColumn(t.cbToGreen, 0.34414 * 65536.0);
  FillTruncatedColumn(t.crToGreen, 0.71414 * 65536.0);
  return t;
}

// One pixel's three bytes from its luma entry and the chroma pair's contributions.
struct ChromaTerms {
  int32_t blue;
  int32_t green;  // already negated: Yv + green is the green value
  int32_t red;
};

inline void StorePixel(uint8_t* out, const uint8_t* clamp, int32_t yv, const ChromaTerms& c) {
  out[0] = clamp[(yv + c.blue) >> 16];
  out[1] = clamp[(yv + c.green) >> 16];
  out[2] = clamp[(yv + c.red) >> 16];
}

}  // namespace

// The lane forms of the conversion take each table entry as whole * d + trunc(d * fraction / 65536),
// with d = c - 128, trunc(d * fraction / 65536) computed as the multiply-high of |d| by fraction
// with the sign of d: every entry of the decompressor's green tables is checked here.
namespace {
constexpr bool SplitsExactly(const int32_t (&column)[256], int32_t whole, int32_t fraction) {
  for (int c = 0; c < 256; ++c) {
    const int32_t d = c - 128, magnitude = d < 0 ? -d : d;
    const int32_t part = (magnitude * fraction) >> 16;
    if (column[c] != whole * d + (d < 0 ? -part : part)) return false;
  }
  return true;
}
}  // namespace
static_assert(SplitsExactly(MakeCodecChromaToRgb().cbToGreen, 22553, 36637), "decompressor's Cb-to-green");
static_assert(SplitsExactly(MakeCodecChromaToRgb().crToGreen, 46801, 57609), "decompressor's Cr-to-green");

constinit const ChromaToRgbTables kDriverChromaToRgb = MakeDriverChromaToRgb();
constinit const ChromaToRgbTables kCodecChromaToRgb = MakeCodecChromaToRgb();

void BuildPlanarToRgbTables(PlanarToRgbTables& tables, const ChromaToRgbTables& chroma,
                            const DecoderKernels& kernels) {
  for (int v = 0; v < kClampTableSize; ++v) {
    const int value = v - kClampTableOrigin;
    tables.clamp[v] = static_cast<uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
  }
  for (int y = 0; y < 256; ++y) tables.luma[y] = y * 65536;
  tables.chroma = &chroma;
  tables.rowsToRgb = kernels.planarRowsToRgb;
  tables.rowToRgb = kernels.planarRowToRgb;
}

namespace {

struct RowPairSource {
  const uint8_t* luma;  // the upper row; the lower one follows
  const uint8_t* cb;
  const uint8_t* cr;
};

// One pair of source rows, the upper into `upper` and the lower into `lower`, or, kUpperOnly, the
// upper row only. Sixteen pixels at a time on lanes (`lanes`: the table holds the lane forms and
// the chroma tables are one of the two constant sets, `codec` the decompressor's): the luma table
// holds Y x 65536, so each value is Y + (offset >> 16) and the clamp table only clamps, which the
// unsigned pack does. Other tables are converted pixel by pixel.
template <bool kUpperOnly>
__attribute__((always_inline)) inline void ConvertRows(const PlanarToRgbTables& tables, bool lanes, bool codec,
                                                       RowPairSource s, int32_t w, uint8_t* upper, uint8_t* lower) {
  int32_t col = 0;
  if (lanes) {
    const int32_t groups = w / 16;
    if (kUpperOnly) {
      tables.rowToRgb(s.luma, s.cb, s.cr, groups, codec, upper);
    } else {
      tables.rowsToRgb(s.luma, s.luma + w, s.cb, s.cr, groups, codec, upper, lower);
      lower += 48 * groups;
    }
    col = 16 * groups;
    s.cb += 8 * groups;
    s.cr += 8 * groups;
    s.luma += 16 * groups;
    upper += 48 * groups;
  }
  const ChromaToRgbTables& chroma = *tables.chroma;
  const uint8_t* clamp = tables.clamp + kClampTableOrigin;
  const int32_t* luma = tables.luma;
  for (; col < w; col += 2) {
    const int32_t cb = *s.cb++;
    const int32_t cr = *s.cr++;
    const ChromaTerms terms{chroma.cbToBlue[cb], -chroma.cbToGreen[cb] - chroma.crToGreen[cr], chroma.crToRed[cr]};
    if (!kUpperOnly) {
      StorePixel(lower, clamp, luma[s.luma[w]], terms);
      StorePixel(lower + 3, clamp, luma[s.luma[w + 1]], terms);
      lower += 6;
    }
    StorePixel(upper, clamp, luma[s.luma[0]], terms);
    StorePixel(upper + 3, clamp, luma[s.luma[1]], terms);
    s.luma += 2;
    upper += 6;
  }
}

}  // namespace

void ConvertPlanarToRgb24(const PlanarToRgbTables& tables, const uint8_t* source,
                          uint8_t* destination, int32_t width, int32_t height) {
  ConvertStretchedPlanarToRgb24(tables, source, destination, width, height, 0);
}

void ConvertStretchedPlanarToRgb24(const PlanarToRgbTables& tables, const uint8_t* source, uint8_t* destination,
                                   int32_t width, int32_t height, int32_t rowGroup) {
  const int32_t w = width;
  const uint8_t* y = source;
  const uint8_t* u = source + w * height;
  const uint8_t* v = u + (w / 2) * (height / 2);
  const int32_t stride = 3 * w;
  const bool codec = tables.chroma == &kCodecChromaToRgb;
  const bool lanes = tables.rowsToRgb != nullptr && (codec || tables.chroma == &kDriverChromaToRgb);
  // A repeated row at the end of a group is the lower row of a pair when the group ends on an odd
  // row (row + 2 a multiple of the group); without the one-row form the pair is converted whole.
  const bool once = rowGroup > 0 && (!lanes || tables.rowToRgb != nullptr);
  for (int32_t row = 0; row < height; row += 2, y += 2 * w, u += w / 2, v += w / 2) {
    // Source rows row and row + 1 become stored rows H - 1 - row and H - 2 - row.
    uint8_t* const lower = destination + stride * (height - 2 - row);
    uint8_t* const upper = lower + stride;
    if (once && (row + 2) % rowGroup == 0) {
      // One picture row twice, with one chroma row: the same pixels, converted once.
      ConvertRows<true>(tables, lanes, codec, {y, u, v}, w, upper, nullptr);
      __builtin_memcpy(lower, upper, static_cast<size_t>(stride));
    } else {
      ConvertRows<false>(tables, lanes, codec, {y, u, v}, w, upper, lower);
    }
  }
}
