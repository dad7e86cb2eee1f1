// The SSE4.1 form of the inverse DCT, chosen at run time where the processor has SSE4.1: the SSE2
// form's lanes with each test of the sparse blocks' shortcuts one instruction that ands and tests
// (decoder/simd/lanes.h). This file is compiled for SSE4.1.
#include "decoder/inverse_dct.h"
#include "decoder/simd/simd_forms.h"

#if defined(ZR_HAVE_SSE41_FORMS)

#include "decoder/simd/inverse_dct_even.h"

void InverseDctBlockSse41(const int16_t coefficients[64], const int16_t multipliers[64], uint8_t samples[64]) {
  InverseDct(coefficients, multipliers, BlockSink{samples});
}

void InverseDctBlockToRowsSse41(const int16_t coefficients[64], const int16_t multipliers[64], uint8_t* const rows[8],
                                int column) {
  InverseDct(coefficients, multipliers, RowSink{rows, column});
}

void InverseDctEvenPairToRowsSse41(const int16_t first[64], const int16_t second[64], const int16_t multipliers[64],
                                   uint8_t* const firstRows[8], int firstColumn, uint8_t* const secondRows[8],
                                   int secondColumn) {
  InverseDctEvenPair(first, second, multipliers, firstRows, firstColumn, secondRows, secondColumn);
}

#endif  // ZR_HAVE_SSE41_FORMS
