// The SSE2 form of the inverse DCT: decoder/simd/inverse_dct_lanes.h on 128-bit registers, one
// block at a time.
#include "decoder/inverse_dct.h"
#include "decoder/simd/simd_forms.h"

#if defined(ZR_HAVE_SSE2_FORMS)

#include "decoder/simd/inverse_dct_even.h"

// Gives the shared inline transform external entry points that keep no state between calls; the
// sink each passes decides whether the rows land in one 64-byte block or at separate row pointers.
void InverseDctBlockSse2(const int16_t coefficients[64], const int16_t multipliers[64], uint8_t samples[64]) {
  InverseDct(coefficients, multipliers, BlockSink{samples});
}

void InverseDctBlockToRowsSse2(const int16_t coefficients[64], const int16_t multipliers[64], uint8_t* const rows[8],
                               int column) {
  InverseDct(coefficients, multipliers, RowSink{rows, column});
}

// Both blocks use the same multipliers, and each gets four bytes written at its column in rows 0,
// 2, 4 and 6.
void InverseDctEvenPairToRowsSse2(const int16_t first[64], const int16_t second[64], const int16_t multipliers[64],
                                  uint8_t* const firstRows[8], int firstColumn, uint8_t* const secondRows[8],
                                  int secondColumn) {
  InverseDctEvenPair(first, second, multipliers, firstRows, firstColumn, secondRows, secondColumn);
}

#endif  // ZR_HAVE_SSE2_FORMS
