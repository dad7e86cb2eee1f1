// The SSE4.1 form of the colour conversions, chosen at run time where the processor has SSSE3
// and SSE4.1: the SSSE3 form, with the luma and chroma bytes widened as they are loaded. This
// file is compiled for SSE4.1.
#include "decoder/simd/simd_forms.h"

#if defined(ZR_HAVE_SSE41_FORMS)

#include "decoder/simd/rgb_rows_shuffled.h"

void ConvertPlanarRowsSse41(const uint8_t* upperLuma, const uint8_t* lowerLuma, const uint8_t* cb, const uint8_t* cr,
                            int32_t groups, bool codecGreen, uint8_t* upper, uint8_t* lower) {
  ConvertPlanarRows<StoreRow>(upperLuma, lowerLuma, cb, cr, groups, codecGreen, upper, lower);
}

void ConvertPlanarRowSse41(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, int32_t groups, bool codecGreen,
                           uint8_t* out) {
  ConvertPlanarRow<StoreRow>(luma, cb, cr, groups, codecGreen, out);
}

void ConvertRowPairInDecoderSse41(const uint8_t* left, const uint8_t* right, const uint8_t* cb, const uint8_t* cr,
                                  uint8_t* upper, uint8_t* lower) {
  ConvertRowPairInDecoder<StoreRow>(left, right, cb, cr, upper, lower);
}

void ConvertMacroblockInDecoderSse41(const RgbDecodeTables&, const uint8_t samples[6][64], uint8_t* const rows[16],
                                     int32_t offset) {
  ConvertMacroblockInDecoder<StoreRow>(samples, rows, offset);
}

#endif  // ZR_HAVE_SSE41_FORMS
