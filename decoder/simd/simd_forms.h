// The lane forms of the decoder's kernels (decoder/kernels.h), one file per instruction set and
// kernel; README.md in this folder lists what each covers. Each form gives every byte its scalar
// form gives. The SSE2 forms exist wherever the build targets SSE2 (x86-64; not the i686 build);
// the SSSE3 and SSE4.1 forms, compiled for their instruction set in files of their own, may run
// only where CpuHasSsse3() or CpuHasSse41() (decoder/cpu_features.h) is true. All of them use only
// the XMM registers.
#pragma once

#include <cstdint>

struct DecoderState;
struct RgbDecodeTables;

#if defined(__SSE2__)
#define ZR_HAVE_SSE2_FORMS 1
// The inverse DCT (decoder/inverse_dct.h) on eight lanes, into a sample block or into rows.
void InverseDctBlockSse2(const int16_t coefficients[64], const int16_t multipliers[64], uint8_t samples[64]);
void InverseDctBlockToRowsSse2(const int16_t coefficients[64], const int16_t multipliers[64], uint8_t* const rows[8],
                               int column);
// The even samples of two blocks, what a decode to half size keeps (InverseDctEvenPairToRowsScalar).
void InverseDctEvenPairToRowsSse2(const int16_t first[64], const int16_t second[64], const int16_t multipliers[64],
                                  uint8_t* const firstRows[8], int firstColumn, uint8_t* const secondRows[8],
                                  int secondColumn);

// The in-decoder conversion of the RGB decoder: converts two neighbouring picture rows of a
// macroblock, 16 pixels each, that share one row of chroma samples. left and right point at the
// row of the left and right luma block (8 samples each), the lower row's samples follow 8 bytes
// further on; cb and cr point at 8 chroma samples, each shared by two neighbouring pixels.
// Writes exactly 48 bytes at upper and at lower, every byte equal to ConvertPixelInDecoder's.
void ConvertRowPairInDecoderSse2(const uint8_t* left, const uint8_t* right, const uint8_t* cb, const uint8_t* cr,
                                 uint8_t* upper, uint8_t* lower);
// The in-decoder conversion of a whole macroblock: samples holds its six blocks (Y0 to Y3, Cb,
// Cr, 8 x 8 row-major each); picture row r of the macroblock goes to rows[r] + offset, 48 bytes.
// The lanes compute what the tables hold, so the tables are not read.
void ConvertMacroblockInDecoderSse2(const RgbDecodeTables& tables, const uint8_t samples[6][64],
                                    uint8_t* const rows[16], int32_t offset);
// The planar-to-RGB24 conversion: groups of 16 pixels of two picture rows that share 8 chroma
// pairs, each group written as 48 bytes at upper and at lower (and the next group after it).
// Blue and red are the driver's offsets (the decompressor's truncated tables give the same
// ones); green is the driver's, or with codecGreen the decompressor's, computed on the lanes.
void ConvertPlanarRowsSse2(const uint8_t* upperLuma, const uint8_t* lowerLuma, const uint8_t* cb, const uint8_t* cr,
                           int32_t groups, bool codecGreen, uint8_t* upper, uint8_t* lower);
// The same conversion for one row: groups of 16 pixels with their 8 chroma pairs, 48 bytes each.
void ConvertPlanarRowSse2(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, int32_t groups, bool codecGreen,
                          uint8_t* out);
// The block decoder's frame loop of the planar kind over the SSE2 inverse DCT (decoder/kernels.h,
// BlockDecoderLoop), and the one to half size over its even samples.
bool RunPlanarBlockDecoderSse2(DecoderState& state);
bool RunHalfSizeBlockDecoderSse2(DecoderState& state);

#if defined(__x86_64__) || defined(__i386__)
#define ZR_HAVE_SSSE3_FORMS 1
// The same conversions with the pixels interleaved by byte shuffles.
void ConvertMacroblockInDecoderSsse3(const RgbDecodeTables& tables, const uint8_t samples[6][64],
                                     uint8_t* const rows[16], int32_t offset);
void ConvertRowPairInDecoderSsse3(const uint8_t* left, const uint8_t* right, const uint8_t* cb, const uint8_t* cr,
                                  uint8_t* upper, uint8_t* lower);
// The stretch of a line by column groups of ten: each group of 10 bytes of `from` followed by
// the group's last byte of `ends` (decoder/kernels.h, StretchTenthsKernel).
void StretchTenthsSsse3(const uint8_t* from, const uint8_t* ends, uint8_t* d, int32_t groups);
// The same stretch of a whole plane, its smoothed lines and repeated lines with it
// (decoder/kernels.h, StretchTenthsPlaneKernel).
void StretchTenthsPlaneSsse3(const uint8_t* s, uint8_t* d, int32_t groups, int32_t rows, int32_t bands,
                             int32_t smoothFrom);
// The shrink of a plane whose column period is 2, 4 or 5 (decoder/kernels.h, ShrinkPlaneKernel):
// each 16 bytes kept are two loads, two byte shuffles and an or.
bool ShrinkPlaneSsse3(const uint8_t* s, uint8_t* d, int32_t width, int32_t height, int32_t px, int32_t py);
void ConvertPlanarRowsSsse3(const uint8_t* upperLuma, const uint8_t* lowerLuma, const uint8_t* cb, const uint8_t* cr,
                            int32_t groups, bool codecGreen, uint8_t* upper, uint8_t* lower);
void ConvertPlanarRowSsse3(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, int32_t groups, bool codecGreen,
                           uint8_t* out);

#define ZR_HAVE_SSE41_FORMS 1
// The inverse DCT with the SSE4.1 test of the shortcuts' conditions.
void InverseDctBlockSse41(const int16_t coefficients[64], const int16_t multipliers[64], uint8_t samples[64]);
void InverseDctBlockToRowsSse41(const int16_t coefficients[64], const int16_t multipliers[64], uint8_t* const rows[8],
                                int column);
void InverseDctEvenPairToRowsSse41(const int16_t first[64], const int16_t second[64], const int16_t multipliers[64],
                                   uint8_t* const firstRows[8], int firstColumn, uint8_t* const secondRows[8],
                                   int secondColumn);
// The SSSE3 conversions with the bytes widened as they are loaded (the processor needs SSSE3 and
// SSE4.1).
void ConvertMacroblockInDecoderSse41(const RgbDecodeTables& tables, const uint8_t samples[6][64],
                                     uint8_t* const rows[16], int32_t offset);
void ConvertRowPairInDecoderSse41(const uint8_t* left, const uint8_t* right, const uint8_t* cb, const uint8_t* cr,
                                  uint8_t* upper, uint8_t* lower);
void ConvertPlanarRowsSse41(const uint8_t* upperLuma, const uint8_t* lowerLuma, const uint8_t* cb, const uint8_t* cr,
                            int32_t groups, bool codecGreen, uint8_t* upper, uint8_t* lower);
void ConvertPlanarRowSse41(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, int32_t groups, bool codecGreen,
                           uint8_t* out);
// The block decoder's frame loops over the SSE4.1 inverse DCT: the planar kind, the planar kind
// to half size, and the RGB kind with the SSE4.1 macroblock conversion (the processor needs SSSE3
// for it).
bool RunPlanarBlockDecoderSse41(DecoderState& state);
bool RunHalfSizeBlockDecoderSse41(DecoderState& state);
bool RunRgbBlockDecoderSse41(DecoderState& state);
// The same loops compiled for BMI2 as well (the processor needs BMI2 besides the above).
bool RunPlanarBlockDecoderSse41Bmi2(DecoderState& state);
bool RunHalfSizeBlockDecoderSse41Bmi2(DecoderState& state);
bool RunRgbBlockDecoderSse41Bmi2(DecoderState& state);
#endif
#endif
