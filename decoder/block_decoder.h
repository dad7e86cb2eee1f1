// The block decoder: runs over one camera frame's compressed stream macroblock by macroblock
// (raster order), dequantises and transforms each block and places the macroblock through the
// line table of the current geometry, in one of two kinds:
//   kPlanarDecoderKind (1): Y, Cb and Cr samples into the three planes;
//   kRgbDecoderKind (0): every pixel converted to blue, green, red on the spot (in-decoder colour
//   conversion, tables in RgbDecodeTables) and written as three bytes at byte 3x of its row.
#pragma once

#include <cstdint>

#include "decoder/decoder_state.h"

// Runs the decoder of the given kind over the state's input (SetDecoderInput), with the current
// multipliers, into the rows of the line table. The line table must hold the layout of the kind
// (currentLayout == kind) for currentWidth x currentHeight, and the RGB kind needs the RGB decode
// tables. Returns false when the stream fails (the macroblocks placed before the failure stay
// where they were written) or when those conditions do not hold (nothing is written).
bool RunBlockDecoder(DecoderState& state, int32_t kind);

// The planar kind decoding straight to half the size: of every block only the samples at even rows
// and columns, through the table's inverseDctEvenPairToRows, each to entry y of the line table
// (y an even row of the current planar layout) at half its column. The line table must point the
// entry of each even row at the row of half its number of the half-size planes. The same outcome
// as RunBlockDecoder of the planar kind (and the same bit reader position and predictors after
// it); false without writing when the table holds no such form or the conditions do not hold.
bool RunHalfSizeBlockDecoder(DecoderState& state);

// Chroma sample map of the in-decoder conversion: sample index k = 8 * row + column of an 8 x 8
// luma block -> 8 * (row / 2) + column / 2, the index of its chroma sample within the quarter of
// the chroma block that belongs to the luma block.
struct ChromaSampleMap {
  uint8_t index[64];
};

constexpr ChromaSampleMap BuildChromaSampleMap() {
  ChromaSampleMap m{};
  for (int k = 0; k < 64; ++k) m.index[k] = static_cast<uint8_t>(8 * (k / 16) + (k % 8) / 2);
  return m;
}

inline constexpr ChromaSampleMap kChromaSampleMap = BuildChromaSampleMap();

// Offsets of each luma block's quarter within the chroma blocks: Y0, Y1, Y2, Y3.
inline constexpr uint8_t kChromaQuarterOffset[4] = {0, 4, 32, 36};

// The in-decoder conversion of one pixel: blue, green and red bytes at out[0], out[1], out[2].
inline void ConvertPixelInDecoder(const RgbDecodeTables& t, uint8_t y, uint8_t cb, uint8_t cr, uint8_t* out) {
  out[0] = static_cast<uint8_t>(t.blue[y][cb]);
  out[1] = t.range[kRangeTableOrigin + y - t.greenCb[cb] - t.greenCr[cr]];
  out[2] = static_cast<uint8_t>(t.red[y][cr]);
}

// The in-decoder conversion of a whole macroblock through the tables, pixel group by pixel group
// (the scalar form of DecoderKernels::macroblockToRgb): samples holds its six blocks (Y0 to Y3,
// Cb, Cr, 8 x 8 row-major each); picture row r of the macroblock goes to rows[r] + offset, 48
// bytes.
void ConvertMacroblockInDecoderScalar(const RgbDecodeTables& tables, const uint8_t samples[6][64],
                                      uint8_t* const rows[16], int32_t offset);
