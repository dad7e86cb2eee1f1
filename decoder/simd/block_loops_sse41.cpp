// The block decoder's frame loops over the SSE4.1 forms (decoder/block_decoder_loop.h): the planar
// kind with the SSE4.1 inverse DCT into rows (and to half size with its even samples), and the RGB
// kind with the SSE4.1 inverse DCT into sample blocks and the SSE4.1 macroblock conversion. Chosen
// at run time where the processor has SSE4.1 (and SSSE3 for the RGB kind). This file is compiled
// for SSE4.1.
#include "decoder/simd/simd_forms.h"

#if defined(ZR_HAVE_SSE41_FORMS)

#include "decoder/simd/block_loops_sse41.h"

bool RunPlanarBlockDecoderSse41(DecoderState& state) {
  return DecodeAndPlace(state, PlanarPlacement<LaneCalls<Sse41Lanes>>{});
}

bool RunHalfSizeBlockDecoderSse41(DecoderState& state) {
  return DecodeAndPlace(state, HalfSizePlacement<LaneCalls<Sse41Lanes>>{});
}

bool RunRgbBlockDecoderSse41(DecoderState& state) {
  return DecodeAndPlace(state, RgbPlacement<LaneCalls<Sse41Lanes>>{});
}

#endif  // ZR_HAVE_SSE41_FORMS
