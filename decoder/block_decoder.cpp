#include "decoder/block_decoder.h"

#include "decoder/block_decoder_loop.h"

namespace {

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

// The kernel table's transforms and conversion, called (read from the state once per frame).
struct CalledForms {
  InverseDctToRowsKernel toRows;
  InverseDctKernel toSamples;
  MacroblockToRgbKernel toRgb;
  void ToRows(const int16_t* coefficients, const int16_t* multipliers, uint8_t* const* rows, int column) const {
    toRows(coefficients, multipliers, rows, column);
  }
  void ToSamples(const int16_t* coefficients, const int16_t* multipliers, uint8_t* samples) const {
    toSamples(coefficients, multipliers, samples);
  }
  void ToRgb(const RgbDecodeTables& tables, const uint8_t samples[6][64], uint8_t* const* rows, int32_t offset) const {
    toRgb(tables, samples, rows, offset);
  }
};

// The planar kind with the table's pair form (Y0 Y1, Y2 Y3, Cb Cr: blocks with the same
// multipliers), each pair placed with its second block.
struct PlanarPairPlacement {
  InverseDctPairToRowsKernel pairToRows;
  __attribute__((always_inline)) void operator()(const DecoderState& state, const DecodedMacroblock& m, int b) const {
    if (b % 2 == 1) {
      pairToRows(m.coefficients[b - 1], m.coefficients[b], MultipliersOf(state, b), RowsOf(m, b - 1),
                 ColumnOf(m, b - 1), RowsOf(m, b), ColumnOf(m, b));
    }
  }
};

// The planar kind to half size with the table's even samples of two blocks.
struct CalledEvenForms {
  InverseDctEvenPairToRowsKernel evenPairToRows;
  void EvenPairToRows(const int16_t* first, const int16_t* second, const int16_t* multipliers,
                      uint8_t* const* firstRows, int firstColumn, uint8_t* const* secondRows, int secondColumn) const {
    evenPairToRows(first, second, multipliers, firstRows, firstColumn, secondRows, secondColumn);
  }
};

// The table's loop for the kind, when the table's kernels are those it is built for (a table
// whose entries were replaced one by one runs the generic loop with them); null otherwise.
BlockDecoderLoop LoopOfTable(const DecoderKernels& k, int32_t kind) {
  if (kind == kPlanarDecoderKind) {
    const PlanarDecoderLoop& l = k.planarLoop;
    const bool fits = k.inverseDctPairToRows == nullptr && l.inverseDctToRows == k.inverseDctToRows;
    return fits ? l.run : nullptr;
  }
  const RgbDecoderLoop& l = k.rgbLoop;
  return l.inverseDct == k.inverseDct && l.macroblockToRgb == k.macroblockToRgb ? l.run : nullptr;
}

}  // namespace

namespace {

// What every run needs: the line table of the kind for a size of whole macroblocks, and the RGB
// kind's tables.
bool CanRun(const DecoderState& state, int32_t kind) {
  if (kind != kRgbDecoderKind && kind != kPlanarDecoderKind) return false;
  if (state.currentLayout != kind || state.currentWidth <= 0 || state.currentHeight <= 0) return false;
  if (state.currentWidth % 16 != 0 || state.currentHeight % 16 != 0) return false;
  const int rows = kind == kPlanarDecoderKind ? 2 * state.currentHeight : state.currentHeight;
  if (rows > kLineTableEntries) return false;
  return kind != kRgbDecoderKind || state.rgbTables != nullptr;
}

}  // namespace

bool RunHalfSizeBlockDecoder(DecoderState& state) {
  const DecoderKernels& k = state.kernels;
  if (k.inverseDctEvenPairToRows == nullptr || !CanRun(state, kPlanarDecoderKind)) return false;
  const HalfSizeDecoderLoop& l = k.halfSizeLoop;
  if (l.run != nullptr && l.inverseDctEvenPairToRows == k.inverseDctEvenPairToRows) return l.run(state);
  return DecodeAndPlace(state, HalfSizePlacement<CalledEvenForms>{{k.inverseDctEvenPairToRows}});
}

bool RunBlockDecoder(DecoderState& state, int32_t kind) {
  if (!CanRun(state, kind)) return false;

  if (const BlockDecoderLoop loop = LoopOfTable(state.kernels, kind)) return loop(state);
  const DecoderKernels& k = state.kernels;
  const CalledForms called{k.inverseDctToRows, k.inverseDct, k.macroblockToRgb};
  if (kind == kRgbDecoderKind) return DecodeAndPlace(state, RgbPlacement<CalledForms>{called});
  if (k.inverseDctPairToRows != nullptr) return DecodeAndPlace(state, PlanarPairPlacement{k.inverseDctPairToRows});
  return DecodeAndPlace(state, PlanarPlacement<CalledForms>{called});
}
