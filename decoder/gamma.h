// Gamma lift of the luma plane: a 256-entry table chosen from ten fixed curves.
#pragma once

#include <cstdint>

#include "decoder/decode_settings.h"

inline constexpr int kGammaCurveCount = 10;

// Curve k maps i to floor(255 x (i / 255)^(1 / (1 + 0.2 k))); curve 0 is the identity.
struct GammaCurves {
  uint8_t curve[kGammaCurveCount][256];
};
extern const GammaCurves kGammaCurves;

// The gamma tables and their caches; one instance is shared by every device of a decoder. An
// all-zero record is the initial state: both tables zero, both caches empty.
struct GammaState {
  uint8_t selectedCurve[256];
  uint8_t appliedTable[256];
  // Last level requested and last level loaded. Only non-zero levels reach the caches, so 0
  // stands for none.
  int32_t lastRequestedLevel;
  int32_t lastLoadedLevel;
};

// Both tables zero, both caches empty.
void ResetGammaState(GammaState& gamma);

// Stores the low 8 bits of level as the device's gamma level; for a non-zero level loads the
// applied table from the curve of that level (clamped to 0..9, a negative level giving curve 0).
void SetGammaLevel(GammaState& gamma, DecodeSettings& settings, int32_t level);

// Replaces each of the first width x height bytes b of buffer by table[b].
void ApplyGammaToLuma(const uint8_t* table, uint8_t* buffer, int32_t width, int32_t height);
