/*
 * Replaces two kernel table entries with AVX2 forms where both the build and the processor support
 * them.
 */
#include "decoder/wide_kernels.h"

#include "decoder/cpu_features.h"
#include "decoder/simd/wide_forms.h"

void ChooseWideKernels(DecoderKernels& kernels) {
#if defined(ZR_HAVE_AVX2_FORMS)
  if (CpuHasAvx2()) {
    kernels.inverseDctPairToRows = InverseDctPairToRowsAvx2;
    kernels.planarRowsToRgb = ConvertPlanarRowsAvx2;
  }
#else
  (void)kernels;
#endif
}
