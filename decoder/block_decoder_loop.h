// The block decoder's loop over one frame (RunBlockDecoder, decoder/block_decoder.h), written once
// over how a block is placed. block_decoder.cpp builds it over the kernel table's function
// pointers; the lane forms' files of decoder/simd/ build it over their own transform (and
// conversion), compiled for their instruction set (the kernel table names those loops,
// decoder/kernels.h).
//
// Everything here has internal linkage: each file that includes it compiles its own.
#pragma once

#include <cstdint>

#include "decoder/bit_reader.h"
#include "decoder/block_decoder.h"
#include "decoder/decoder_state.h"
#include "decoder/entropy_window.h"

namespace {

// Top-left corner of each luma block within its macroblock: Y0, Y1, Y2, Y3.
constexpr int kLumaBlockX[4] = {0, 8, 0, 8};
constexpr int kLumaBlockY[4] = {0, 0, 8, 8};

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

inline const int16_t* MultipliersOf(const DecoderState& s, int b) {
  return b < 4 ? s.lumaMultipliers : s.chromaMultipliers;
}

__attribute__((always_inline)) inline uint8_t* const* RowsOf(const DecodedMacroblock& m, int b) {
  return b < 4 ? m.lumaRows + kLumaBlockY[b] : (b == 4 ? m.cbRows : m.crRows);
}

__attribute__((always_inline)) inline int ColumnOf(const DecodedMacroblock& m, int b) {
  return b < 4 ? m.x0 + kLumaBlockX[b] : m.x0 >> 1;  // x0 is never negative
}

// The placements, over Forms: a record whose ToRows, ToSamples and ToRgb are the transform into
// rows (InverseDctToRowsKernel), into a sample block (InverseDctKernel) and the macroblock
// conversion (MacroblockToRgbKernel), and EvenPairToRows the even samples of two blocks
// (InverseDctEvenPairToRowsKernel).

// The planar kind: each block transformed into its rows of the planes.
template <typename Forms>
struct PlanarPlacement {
  Forms forms;
  __attribute__((always_inline)) void operator()(const DecoderState& state, const DecodedMacroblock& m, int b) const {
    forms.ToRows(m.coefficients[b], MultipliersOf(state, b), RowsOf(m, b), ColumnOf(m, b));
  }
};

// The planar kind to half size: of each block the samples at even rows and columns, Y0 with Y1,
// Y2 with Y3 and Cb with Cr (blocks with the same multipliers), each pair placed with its second
// block. The line table's entry of an even row points at the row of half the number, so a block's
// kept rows are entries 0, 2, 4 and 6 of its rows, and its kept columns start at half its column.
template <typename Forms>
struct HalfSizePlacement {
  Forms forms;
  __attribute__((always_inline)) void operator()(const DecoderState& state, const DecodedMacroblock& m, int b) const {
    if (b % 2 == 1) {
      forms.EvenPairToRows(m.coefficients[b - 1], m.coefficients[b], MultipliersOf(state, b), RowsOf(m, b - 1),
                           ColumnOf(m, b - 1) >> 1, RowsOf(m, b), ColumnOf(m, b) >> 1);
    }
  }
};

// The RGB kind: each block transformed into its sample block, the macroblock converted with its
// last.
template <typename Forms>
struct RgbPlacement {
  Forms forms;
  __attribute__((always_inline)) void operator()(DecoderState& state, const DecodedMacroblock& m, int b) const {
    forms.ToSamples(m.coefficients[b], MultipliersOf(state, b), state.samples[b]);
    if (b == kBlocksPerMacroblock - 1) {
      forms.ToRgb(*state.rgbTables, state.samples, state.lineTable + m.y0, 3 * m.x0);
    }
  }
};

// The lane forms of Lanes (a record of static ToRows, ToSamples and ToRgb), each compiled whole,
// with everything it calls, into one function of the including file that the loop calls directly.
// The compiler sees those bodies, so the loop keeps its values in the registers they leave alone
// instead of saving them around each call (as it must around a call through the table), and each
// block's arguments are worked out from its constants. (Inlined into each of the loop's block
// sites instead, the transform leaves the loop short of registers: the window spills.)
template <typename Lanes>
__attribute__((noinline, flatten)) void LaneTransformToRows(const int16_t* coefficients, const int16_t* multipliers,
                                                            uint8_t* const* rows, int column) {
  Lanes::ToRows(coefficients, multipliers, rows, column);
}

template <typename Lanes>
__attribute__((noinline, flatten)) void LaneTransformToSamples(const int16_t* coefficients,
                                                               const int16_t* multipliers, uint8_t* samples) {
  Lanes::ToSamples(coefficients, multipliers, samples);
}

template <typename Lanes>
__attribute__((noinline, flatten)) void LaneTransformEvenPairToRows(const int16_t* first, const int16_t* second,
                                                                    const int16_t* multipliers,
                                                                    uint8_t* const* firstRows, int firstColumn,
                                                                    uint8_t* const* secondRows, int secondColumn) {
  Lanes::EvenPairToRows(first, second, multipliers, firstRows, firstColumn, secondRows, secondColumn);
}

template <typename Lanes>
__attribute__((noinline, flatten)) void LaneConversion(const RgbDecodeTables& tables, const uint8_t samples[6][64],
                                                       uint8_t* const* rows, int32_t offset) {
  Lanes::ToRgb(tables, samples, rows, offset);
}

template <typename Lanes>
struct LaneCalls {
  void ToRows(const int16_t* coefficients, const int16_t* multipliers, uint8_t* const* rows, int column) const {
    LaneTransformToRows<Lanes>(coefficients, multipliers, rows, column);
  }
  void ToSamples(const int16_t* coefficients, const int16_t* multipliers, uint8_t* samples) const {
    LaneTransformToSamples<Lanes>(coefficients, multipliers, samples);
  }
  void ToRgb(const RgbDecodeTables& tables, const uint8_t samples[6][64], uint8_t* const* rows, int32_t offset) const {
    LaneConversion<Lanes>(tables, samples, rows, offset);
  }
  void EvenPairToRows(const int16_t* first, const int16_t* second, const int16_t* multipliers,
                      uint8_t* const* firstRows, int firstColumn, uint8_t* const* secondRows, int secondColumn) const {
    LaneTransformEvenPairToRows<Lanes>(first, second, multipliers, firstRows, firstColumn, secondRows, secondColumn);
  }
};

// Each macroblock is decoded while the one before it is placed, block by block, from one window
// over the stream; place(state, m, b) places block b of macroblock m, inlined into the loop between
// the blocks of the next macroblock. A failure leaves every macroblock before the failing one placed,
// and the bit reader where the window stood. The state must hold what RunBlockDecoder checks.
template <typename Place>
bool DecodeAndPlace(DecoderState& state, const Place& place) {
  PrimeBitReader(state);
  entropy_window::WindowReader<false> window(state.reader);
  const uint64_t fetchBound = entropy_window::FetchBound(state.reader);
  // The predictors in the loop's own variables (the placement could change the state's), handed
  // back with the reader's position.
  int32_t predictors[3] = {state.predictors[0], state.predictors[1], state.predictors[2]};
  DecodedMacroblock previous{};  // no coefficients: nothing to place while the first is decoded
  int16_t (*next)[64] = state.coefficients;
  const auto placePrevious = [&state, &previous, &place](int b) __attribute__((always_inline)) {
    if (previous.coefficients != nullptr) place(state, previous, b);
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
  for (int b = 0; b < kBlocksPerMacroblock; ++b) place(state, previous, b);
  return true;
}

}  // namespace
