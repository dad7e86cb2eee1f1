/*
 * Fills the kernel table in layers: the scalar forms first, then each instruction set overwrites
 * the entries it has a form for, so the last layer that applies wins and untouched entries keep
 * the earlier choice. Macros decide which layers are compiled in; the SSE2 layer then applies
 * unconditionally, the later ones after a processor check.
 */
#include "decoder/kernels.h"

#include "decoder/block_decoder.h"
#include "decoder/cpu_features.h"
#include "decoder/inverse_dct.h"
#include "decoder/simd/simd_forms.h"

DecoderKernels ScalarDecoderKernels() {
  // Values follow the field order of DecoderKernels, so a field added there needs its place here;
  // each {} leaves a frame loop's run null.
  return {InverseDctBlockScalar, InverseDctBlockToRowsScalar, nullptr, ConvertMacroblockInDecoderScalar, nullptr,
          nullptr, nullptr, nullptr, nullptr, {}, {}, InverseDctEvenPairToRowsScalar, {}};
}

DecoderKernels ChooseDecoderKernels() {
  DecoderKernels k = ScalarDecoderKernels();
#if defined(ZR_HAVE_SSE2_FORMS)
  k.inverseDct = InverseDctBlockSse2;
  k.inverseDctToRows = InverseDctBlockToRowsSse2;
  k.macroblockToRgb = ConvertMacroblockInDecoderSse2;
  k.planarRowsToRgb = ConvertPlanarRowsSse2;
  k.planarRowToRgb = ConvertPlanarRowSse2;
  k.planarLoop = {RunPlanarBlockDecoderSse2, InverseDctBlockToRowsSse2};
  k.inverseDctEvenPairToRows = InverseDctEvenPairToRowsSse2;
  k.halfSizeLoop = {RunHalfSizeBlockDecoderSse2, InverseDctEvenPairToRowsSse2};
#endif
#if defined(ZR_HAVE_SSSE3_FORMS)
  if (CpuHasSsse3()) {
    k.macroblockToRgb = ConvertMacroblockInDecoderSsse3;
    k.planarRowsToRgb = ConvertPlanarRowsSsse3;
    k.planarRowToRgb = ConvertPlanarRowSsse3;
    k.stretchTenths = StretchTenthsSsse3;
    k.stretchTenthsPlane = StretchTenthsPlaneSsse3;
    k.shrinkPlane = ShrinkPlaneSsse3;
  }
#endif
#if defined(ZR_HAVE_SSE41_FORMS)
  if (CpuHasSse41()) {
    k.inverseDct = InverseDctBlockSse41;
    k.inverseDctToRows = InverseDctBlockToRowsSse41;
    // BMI2 changes only the loop; the placement form stored beside it must equal inverseDctToRows
    // above, or the generic loop runs.
    k.planarLoop = {CpuHasBmi2() ? RunPlanarBlockDecoderSse41Bmi2 : RunPlanarBlockDecoderSse41,
                    InverseDctBlockToRowsSse41};
    k.inverseDctEvenPairToRows = InverseDctEvenPairToRowsSse41;
    k.halfSizeLoop = {CpuHasBmi2() ? RunHalfSizeBlockDecoderSse41Bmi2 : RunHalfSizeBlockDecoderSse41,
                      InverseDctEvenPairToRowsSse41};
    // Without SSSE3 the conversions stay at their earlier forms and rgbLoop stays null, since its
    // loop names the SSE4.1 conversion as well as the transform.
    if (CpuHasSsse3()) {
      k.macroblockToRgb = ConvertMacroblockInDecoderSse41;
      k.planarRowsToRgb = ConvertPlanarRowsSse41;
      k.planarRowToRgb = ConvertPlanarRowSse41;
      k.rgbLoop = {CpuHasBmi2() ? RunRgbBlockDecoderSse41Bmi2 : RunRgbBlockDecoderSse41, InverseDctBlockSse41,
                   ConvertMacroblockInDecoderSse41};
    }
  }
#endif
  return k;
}
