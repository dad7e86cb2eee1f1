#include "decoder/block_decoder.h"

#include "decoder/bit_reader.h"
#include "decoder/entropy_window.h"

namespace {

// Top-left corner of each luma block within its macroblock: Y0, Y1, Y2, Y3.
constexpr int kLumaBlockX[4] = {0, 8, 0, 8};
constexpr int kLumaBlockY[4] = {0, 0, 8, 8};

// Converts the 2 x 2 group of luma samples y00, y01 (upper row) and y10, y11 (lower row) with
// one chroma pair. Everything is read before the first byte is written.
inline void ConvertGroup(const RgbDecodeTables& t, uint8_t y00, uint8_t y01, uint8_t y10, uint8_t y11,
                         uint8_t cb, uint8_t cr, uint8_t* upper, uint8_t* lower) {
  // The green base is computed once per chroma pair: range origin less the two green offsets.
  const uint8_t* green = t.range + kRangeTableOrigin - t.greenCb[cb] - t.greenCr[cr];
  const uint8_t b00 = static_cast<uint8_t>(t.blue[y00][cb]), b01 = static_cast<uint8_t>(t.blue[y01][cb]);
  const uint8_t b10 = static_cast<uint8_t>(t.blue[y10][cb]), b11 = static_cast<uint8_t>(t.blue[y11][cb]);
  const uint8_t r00 = static_cast<uint8_t>(t.red[y00][cr]), r01 = static_cast<uint8_t>(t.red[y01][cr]);
  const uint8_t r10 = static_cast<uint8_t>(t.red[y10][cr]), r11 = static_cast<uint8_t>(t.red[y11][cr]);
  const uint8_t g00 = green[y00], g01 = green[y01], g10 = green[y10], g11 = green[y11];
  upper[0] = b00, upper[1] = g00, upper[2] = r00, upper[3] = b01, upper[4] = g01, upper[5] = r01;
  lower[0] = b10, lower[1] = g10, lower[2] = r10, lower[3] = b11, lower[4] = g11, lower[5] = r11;
}

}  // namespace

void ConvertMacroblockInDecoderScalar(const RgbDecodeTables& t, const uint8_t samples[6][64], uint8_t* const rows[16],
                                      int32_t offset) {
  const uint8_t* cbBlock = samples[4];
  const uint8_t* crBlock = samples[5];
  for (int b = 0; b < 4; ++b) {
    const uint8_t* luma = samples[b];
    const int32_t x = offset + 3 * kLumaBlockX[b];
    for (int i = 0; i < 8; i += 2) {
      uint8_t* upper = rows[kLumaBlockY[b] + i] + x;
      uint8_t* lower = rows[kLumaBlockY[b] + i + 1] + x;
      for (int j = 0; j < 8; j += 2) {
        const int k = 8 * i + j;
        const int c = kChromaSampleMap.index[k] + kChromaQuarterOffset[b];
        ConvertGroup(t, luma[k], luma[k + 1], luma[k + 8], luma[k + 9], cbBlock[c], crBlock[c], upper + 3 * j,
                     lower + 3 * j);
      }
    }
  }
}

namespace {

// One decoded macroblock at (x0, y0) and where its blocks go. The planar kind transforms each block
// straight into its rows of the planes: luma block b at line table entries y0 + its top row on,
// bytes x0 + its left column on; Cb at entries height + y0 / 2 on and Cr at 3 * height / 2 + y0 / 2
// on, bytes x0 / 2 on. The row entries are those of the macroblock row, worked out once per row,
// so that placing a block is only its transform. The RGB kind transforms into the sample blocks
// and converts the macroblock with its last block.
struct DecodedMacroblock {
  int16_t (*coefficients)[64];  // null: nothing to place
  int x0, y0;
  // Planar kind only: the line table entries of the macroblock row's top rows, y0 in Y and y0 / 2
  // in Cb and in Cr.
  uint8_t* const* lumaRows;
  uint8_t* const* cbRows;
  uint8_t* const* crRows;
};

// The kernels the placement calls, read from the state once per frame.
struct PlacementKernels {
  InverseDctToRowsKernel toRows;
  InverseDctPairToRowsKernel pairToRows;
  InverseDctKernel toSamples;
  MacroblockToRgbKernel toRgb;
};

inline const int16_t* MultipliersOf(const DecoderState& s, int b) {
  return b < 4 ? s.lumaMultipliers : s.chromaMultipliers;
}

__attribute__((always_inline)) inline uint8_t* const* RowsOf(const DecodedMacroblock& m, int b) {
  return b < 4 ? m.lumaRows + kLumaBlockY[b] : (b == 4 ? m.cbRows : m.crRows);
}

__attribute__((always_inline)) inline int ColumnOf(const DecodedMacroblock& m, int b) {
  return b < 4 ? m.x0 + kLumaBlockX[b] : m.x0 >> 1;  // x0 is never negative
}

// Both inlined into the block decoder's loop, between the blocks of the next macroblock.
template <bool kPairs>
__attribute__((always_inline)) inline void PlacePlanarBlock(const DecoderState& s, const PlacementKernels& k,
                                                            const DecodedMacroblock& m, int b) {
  if (kPairs) {
    // Pairs of blocks with the same multipliers (Y0 Y1, Y2 Y3, Cb Cr), placed with the second.
    if (b % 2 == 1) {
      k.pairToRows(m.coefficients[b - 1], m.coefficients[b], MultipliersOf(s, b), RowsOf(m, b - 1), ColumnOf(m, b - 1),
                   RowsOf(m, b), ColumnOf(m, b));
    }
    return;
  }
  k.toRows(m.coefficients[b], MultipliersOf(s, b), RowsOf(m, b), ColumnOf(m, b));
}

__attribute__((always_inline)) inline void PlaceRgbBlock(DecoderState& s, const PlacementKernels& k,
                                                         const DecodedMacroblock& m, int b) {
  k.toSamples(m.coefficients[b], MultipliersOf(s, b), s.samples[b]);
  if (b == kBlocksPerMacroblock - 1) k.toRgb(*s.rgbTables, s.samples, s.lineTable + m.y0, 3 * m.x0);
}

// Each macroblock is decoded while the one before it is placed, block by block, from one window
// over the stream; a failure leaves every macroblock before the failing one placed, and the bit
// reader where the window stood. kPairs: the kernel table holds the pair form of the planar
// placement, chosen once per frame so that no block tests for it.
template <int32_t kKind, bool kPairs = false>
bool DecodeAndPlace(DecoderState& state) {
  const PlacementKernels kernels{state.kernels.inverseDctToRows, state.kernels.inverseDctPairToRows,
                                 state.kernels.inverseDct, state.kernels.macroblockToRgb};
  const auto place = [&state, &kernels](const DecodedMacroblock& m, int b) {
    if (kKind == kPlanarDecoderKind) {
      PlacePlanarBlock<kPairs>(state, kernels, m, b);
    } else {
      PlaceRgbBlock(state, kernels, m, b);
    }
  };
  PrimeBitReader(state);
  entropy_window::WindowReader<false> window(state.reader);
  const uint64_t fetchBound = entropy_window::FetchBound(state.reader);
  // The predictors in the loop's own variables (the placement's calls could change the state's),
  // handed back with the reader's position.
  int32_t predictors[3] = {state.predictors[0], state.predictors[1], state.predictors[2]};
  DecodedMacroblock previous{};  // no coefficients: nothing to place while the first is decoded
  int16_t (*next)[64] = state.coefficients;
  const auto placePrevious = [&previous, place](int b) {
    if (previous.coefficients != nullptr) place(previous, b);
  };
  const int height = state.currentHeight;
  bool ok = true;
  for (int y0 = 0; ok && y0 < height; y0 += 16) {
    uint8_t* const* lumaRows = state.lineTable + y0;
    uint8_t* const* cbRows = state.lineTable + height + y0 / 2;
    uint8_t* const* crRows = state.lineTable + 3 * height / 2 + y0 / 2;
    for (int x0 = 0; x0 < state.currentWidth; x0 += 16) {
      ok = entropy_window::DecodeMacroblockFromWindow(window, fetchBound, predictors, next, placePrevious);
      if (!ok) break;
      int16_t (*placed)[64] = previous.coefficients != nullptr ? previous.coefficients : state.nextCoefficients;
      previous = {next, x0, y0, lumaRows, cbRows, crRows};
      next = placed;
    }
  }
  window.Finish(state.reader);
  for (int c = 0; c < 3; ++c) state.predictors[c] = predictors[c];
  if (!ok) return false;
  for (int b = 0; b < kBlocksPerMacroblock; ++b) place(previous, b);
  return true;
}

}  // namespace

bool RunBlockDecoder(DecoderState& state, int32_t kind) {
  if (kind != kRgbDecoderKind && kind != kPlanarDecoderKind) return false;
  if (state.currentLayout != kind || state.currentWidth <= 0 || state.currentHeight <= 0) return false;
  if (state.currentWidth % 16 != 0 || state.currentHeight % 16 != 0) return false;
  const int rows = kind == kPlanarDecoderKind ? 2 * state.currentHeight : state.currentHeight;
  if (rows > kLineTableEntries) return false;
  if (kind == kRgbDecoderKind && state.rgbTables == nullptr) return false;

  if (kind == kRgbDecoderKind) return DecodeAndPlace<kRgbDecoderKind>(state);
  return state.kernels.inverseDctPairToRows != nullptr ? DecodeAndPlace<kPlanarDecoderKind, true>(state)
                                                       : DecodeAndPlace<kPlanarDecoderKind>(state);
}
