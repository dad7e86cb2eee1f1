// The SSSE3 form of the colour conversions, chosen at run time where the processor has SSSE3:
// the lane arithmetic of decoder/simd/rgb_lanes.h, with each 16 bytes of 3-byte pixels gathered by
// byte shuffles from the packed channels (decoder/simd/rgb_rows_shuffled.h). This file is
// compiled for SSSE3.
#include "decoder/simd/simd_forms.h"

#if defined(ZR_HAVE_SSSE3_FORMS)

#include "decoder/simd/rgb_rows_shuffled.h"

void ConvertPlanarRowsSsse3(const uint8_t* upperLuma, const uint8_t* lowerLuma, const uint8_t* cb, const uint8_t* cr,
                            int32_t groups, bool codecGreen, uint8_t* upper, uint8_t* lower) {
  ConvertPlanarRows<StoreRow>(upperLuma, lowerLuma, cb, cr, groups, codecGreen, upper, lower);
}

void ConvertPlanarRowSsse3(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, int32_t groups, bool codecGreen,
                           uint8_t* out) {
  ConvertPlanarRow<StoreRow>(luma, cb, cr, groups, codecGreen, out);
}

void ConvertRowPairInDecoderSsse3(const uint8_t* left, const uint8_t* right, const uint8_t* cb, const uint8_t* cr,
                                  uint8_t* upper, uint8_t* lower) {
  ConvertRowPairInDecoder<StoreRow>(left, right, cb, cr, upper, lower);
}

void ConvertMacroblockInDecoderSsse3(const RgbDecodeTables&, const uint8_t samples[6][64], uint8_t* const rows[16],
                                     int32_t offset) {
  ConvertMacroblockInDecoder<StoreRow>(samples, rows, offset);
}

#endif  // ZR_HAVE_SSSE3_FORMS
