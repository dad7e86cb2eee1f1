#include "decoder/block_decoder.h"

#include "decoder/bit_reader.h"
#include "decoder/entropy_decoder.h"
#include "decoder/inverse_dct.h"

namespace {

// Top-left corner of each luma block within its macroblock: Y0, Y1, Y2, Y3.
constexpr int kLumaBlockX[4] = {0, 8, 0, 8};
constexpr int kLumaBlockY[4] = {0, 0, 8, 8};

void PlacePlanar(DecoderState& s, int x0, int y0) {
  const int h = s.currentHeight;
  for (int b = 0; b < 4; ++b) {
    const uint8_t* samples = s.samples[b];
    for (int r = 0; r < 8; ++r) {
      __builtin_memcpy(s.lineTable[y0 + kLumaBlockY[b] + r] + x0 + kLumaBlockX[b], samples + 8 * r, 8);
    }
  }
  for (int j = 0; j < 8; ++j) {
    __builtin_memcpy(s.lineTable[h + y0 / 2 + j] + x0 / 2, s.samples[4] + 8 * j, 8);
    __builtin_memcpy(s.lineTable[3 * h / 2 + y0 / 2 + j] + x0 / 2, s.samples[5] + 8 * j, 8);
  }
}

void PlaceRgb(DecoderState& s, int x0, int y0) {
  const RgbDecodeTables& t = *s.rgbTables;
  const uint8_t* cbBlock = s.samples[4];
  const uint8_t* crBlock = s.samples[5];
  for (int i = 0; i < 8; i += 2) {
    for (int j = 0; j < 8; j += 2) {
      const int k = 8 * i + j;
      for (int b = 0; b < 4; ++b) {
        const int c = kChromaSampleMap.index[k] + kChromaQuarterOffset[b];
        const uint8_t cb = cbBlock[c], cr = crBlock[c];
        const uint8_t* luma = s.samples[b];
        const int x = x0 + kLumaBlockX[b] + j, y = y0 + kLumaBlockY[b] + i;
        uint8_t* upper = s.lineTable[y] + 3 * x;
        uint8_t* lower = s.lineTable[y + 1] + 3 * x;
        ConvertPixelInDecoder(t, luma[k], cb, cr, upper);
        ConvertPixelInDecoder(t, luma[k + 1], cb, cr, upper + 3);
        ConvertPixelInDecoder(t, luma[k + 8], cb, cr, lower);
        ConvertPixelInDecoder(t, luma[k + 9], cb, cr, lower + 3);
      }
    }
  }
}

}  // namespace

bool RunBlockDecoder(DecoderState& state, int32_t kind) {
  if (kind != kRgbDecoderKind && kind != kPlanarDecoderKind) return false;
  if (state.currentLayout != kind || state.currentWidth <= 0 || state.currentHeight <= 0) return false;
  if (state.currentWidth % 16 != 0 || state.currentHeight % 16 != 0) return false;
  const int rows = kind == kPlanarDecoderKind ? 2 * state.currentHeight : state.currentHeight;
  if (rows > kLineTableEntries) return false;
  if (kind == kRgbDecoderKind && state.rgbTables == nullptr) return false;

  PrimeBitReader(state);
  for (int y0 = 0; y0 < state.currentHeight; y0 += 16) {
    for (int x0 = 0; x0 < state.currentWidth; x0 += 16) {
      if (!DecodeMacroblockCoefficients(state)) return false;
      for (int b = 0; b < kBlocksPerMacroblock; ++b) {
        InverseDctBlock(state.coefficients[b], b < 4 ? state.lumaMultipliers : state.chromaMultipliers,
                        state.samples[b]);
      }
      if (kind == kPlanarDecoderKind) {
        PlacePlanar(state, x0, y0);
      } else {
        PlaceRgb(state, x0, y0);
      }
    }
  }
  return true;
}
