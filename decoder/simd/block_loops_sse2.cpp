// The block decoder's frame loop of the planar kind over the SSE2 inverse DCT into rows
// (decoder/block_decoder_loop.h).
#include "decoder/simd/simd_forms.h"

#if defined(ZR_HAVE_SSE2_FORMS)

#include "decoder/block_decoder_loop.h"
#include "decoder/simd/inverse_dct_blocks.h"

namespace {

struct Sse2Lanes {
  static void ToRows(const int16_t* coefficients, const int16_t* multipliers, uint8_t* const* rows, int column) {
    InverseDct(coefficients, multipliers, RowSink{rows, column});
  }
};

}  // namespace

bool RunPlanarBlockDecoderSse2(DecoderState& state) {
  return DecodeAndPlace(state, PlanarPlacement<LaneCalls<Sse2Lanes>>{});
}

#endif  // ZR_HAVE_SSE2_FORMS
