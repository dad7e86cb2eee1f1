// The SSE2 form of the inverse DCT: decoder/simd/inverse_dct_lanes.h on 128-bit registers, one
// block at a time.
#include "decoder/inverse_dct.h"
#include "decoder/simd/simd_forms.h"

#if defined(ZR_HAVE_SSE2_FORMS)

#include "decoder/simd/inverse_dct_blocks.h"

void InverseDctBlockSse2(const int16_t coefficients[64], const int16_t multipliers[64], uint8_t samples[64]) {
  InverseDct(coefficients, multipliers, BlockSink{samples});
}

void InverseDctBlockToRowsSse2(const int16_t coefficients[64], const int16_t multipliers[64], uint8_t* const rows[8],
                               int column) {
  InverseDct(coefficients, multipliers, RowSink{rows, column});
}

#endif  // ZR_HAVE_SSE2_FORMS
