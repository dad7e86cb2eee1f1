// The block decoder's frame loops of the planar kind over the SSE2 inverse DCT into rows, and to
// half size over its even samples (decoder/block_decoder_loop.h).
#include "decoder/simd/simd_forms.h"

#if defined(ZR_HAVE_SSE2_FORMS)

#include "decoder/block_decoder_loop.h"
#include "decoder/simd/inverse_dct_even.h"

namespace {

struct Sse2Lanes {
  static void ToRows(const int16_t* coefficients, const int16_t* multipliers, uint8_t* const* rows, int column) {
    InverseDct(coefficients, multipliers, RowSink{rows, column});
  }
  static void EvenPairToRows(const int16_t* first, const int16_t* second, const int16_t* multipliers,
                             uint8_t* const* firstRows, int firstColumn, uint8_t* const* secondRows,
                             int secondColumn) {
    InverseDctEvenPair(first, second, multipliers, firstRows, firstColumn, secondRows, secondColumn);
  }
};

}  // namespace

bool RunPlanarBlockDecoderSse2(DecoderState& state) {
  return DecodeAndPlace(state, PlanarPlacement<LaneCalls<Sse2Lanes>>{});
}

bool RunHalfSizeBlockDecoderSse2(DecoderState& state) {
  return DecodeAndPlace(state, HalfSizePlacement<LaneCalls<Sse2Lanes>>{});
}

#endif  // ZR_HAVE_SSE2_FORMS
