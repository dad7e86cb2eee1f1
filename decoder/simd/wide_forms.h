// The lane forms on the 256-bit YMM registers (AVX2), for the decompressor only: kernel-mode
// code may not use that state without saving it, so these forms are built into a library of
// their own (zr_decoder_wide) that only the decompressor links, and decoder/wide_kernels.h puts
// them into its kernel table where CpuHasAvx2(). Each gives every byte its scalar form gives.
// The files are compiled for AVX2; nothing else may call into them unless CpuHasAvx2() is true.
#pragma once

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#define ZR_HAVE_AVX2_FORMS 1
// The inverse DCT (decoder/inverse_dct.h) of two blocks with the same multipliers at once, each
// into its rows: first's sample row r at firstRows[r] + firstColumn, second's at secondRows[r] +
// secondColumn, 8 bytes each.
void InverseDctPairToRowsAvx2(const int16_t first[64], const int16_t second[64], const int16_t multipliers[64],
                              uint8_t* const firstRows[8], int firstColumn, uint8_t* const secondRows[8],
                              int secondColumn);
// ConvertPlanarRowsSse2 (decoder/simd/simd_forms.h) on 32 pixels of both rows per step.
void ConvertPlanarRowsAvx2(const uint8_t* upperLuma, const uint8_t* lowerLuma, const uint8_t* cb, const uint8_t* cr,
                           int32_t groups, bool codecGreen, uint8_t* upper, uint8_t* lower);
#endif
