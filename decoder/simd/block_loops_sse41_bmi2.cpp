// The frame loops of block_loops_sse41.cpp compiled for BMI2 as well: the entropy decoder's
// window moves by shifts whose count is any register (shlx, shrx), so the counts the look-ups
// give need not pass through the count register first. Chosen at run time where the processor
// has BMI2 besides SSE4.1 (and SSSE3 for the RGB kind). BMI2 works on the general registers
// alone. This file is compiled for SSE4.1 and BMI2.
#include "decoder/simd/simd_forms.h"

#if defined(ZR_HAVE_SSE41_FORMS)

#include "decoder/simd/block_loops_sse41.h"

bool RunPlanarBlockDecoderSse41Bmi2(DecoderState& state) {
  return DecodeAndPlace(state, PlanarPlacement<LaneCalls<Sse41Lanes>>{});
}

bool RunHalfSizeBlockDecoderSse41Bmi2(DecoderState& state) {
  return DecodeAndPlace(state, HalfSizePlacement<LaneCalls<Sse41Lanes>>{});
}

bool RunRgbBlockDecoderSse41Bmi2(DecoderState& state) {
  return DecodeAndPlace(state, RgbPlacement<LaneCalls<Sse41Lanes>>{});
}

#endif  // ZR_HAVE_SSE41_FORMS
