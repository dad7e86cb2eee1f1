// The AVX2 form of the planar-to-RGB24 conversion, for the decompressor only: it runs in user
// mode, where the system saves the YMM registers, and decoder/wide_kernels.cpp chooses it at run
// time where CpuHasAvx2(). The arithmetic is rgb_lanes.h's on sixteen 16-bit lanes, 32 pixels of
// two rows per step, and the pixels are gathered by the SSSE3 form's shuffles applied to both
// 128-bit halves (pixels 0 to 15 in the low half, 16 to 31 in the high one). Every
// instruction works within its 128-bit halves except the three that put the halves' 48-byte runs
// in row order, so the luma bytes are widened by unpacking (low half: pixels 0 to 7 and 16 to 23)
// and the chroma offsets doubled the same way. This file is compiled for AVX2.
#include "decoder/simd/wide_forms.h"

#if defined(ZR_HAVE_AVX2_FORMS)

#include <immintrin.h>

#include "decoder/simd/rgb_lanes.h"
#include "decoder/simd/rgb_shuffles.h"

namespace {

// d = c - 128 of sixteen chroma samples: low half samples 0 to 7, high half 8 to 15.
inline __m256i ChromaDifference(const uint8_t* c) {
  return _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c))),
                          _mm256_set1_epi16(128));
}

inline __m256i Pick(__m256i source, int n, PixelSource which) {
  const __m128i mask = _mm_load_si128(reinterpret_cast<const __m128i*>(kPixelShuffles.mask[n][which]));
  return _mm256_shuffle_epi8(source, _mm256_broadcastsi128_si256(mask));
}

// 32 pixels (each half sixteen in order) from their sums as 96 bytes in pixel order: in each
// half, the packs of two channel halves and their shuffles as in the SSSE3 form.
inline void StoreRow(__m256i bl, __m256i bh, __m256i gl, __m256i gh, __m256i rl, __m256i rh, uint8_t* out) {
  const __m256i blueGreenLow = _mm256_packus_epi16(bl, gl);
  const __m256i redLowBlueHigh = _mm256_packus_epi16(rl, bh);
  const __m256i greenRedHigh = _mm256_packus_epi16(gh, rh);
  const __m256i chunk0 =
      _mm256_or_si256(Pick(blueGreenLow, 0, kBlueGreenLow), Pick(redLowBlueHigh, 0, kRedLowBlueHigh));
  const __m256i chunk1 = _mm256_or_si256(
      _mm256_or_si256(Pick(blueGreenLow, 1, kBlueGreenLow), Pick(redLowBlueHigh, 1, kRedLowBlueHigh)),
      Pick(greenRedHigh, 1, kGreenRedHigh));
  const __m256i chunk2 =
      _mm256_or_si256(Pick(redLowBlueHigh, 2, kRedLowBlueHigh), Pick(greenRedHigh, 2, kGreenRedHigh));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(chunk0, chunk1, 0x20));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), _mm256_permute2x128_si256(chunk2, chunk0, 0x30));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 64), _mm256_permute2x128_si256(chunk1, chunk2, 0x31));
}

// One row of 32 pixels; the offsets' low half belongs to chroma samples 0 to 7, the high half to
// 8 to 15. Unpacking pairs pixels 0 to 7 with samples 0 to 3 and pixels 16 to 23 with 8 to 11
// (the low unpack), pixels 8 to 15 and 24 to 31 with 4 to 7 and 12 to 15 (the high one), and the
// pack puts each half's sixteen pixels back in order.
inline void ConvertRow(const uint8_t* luma, __m256i blueOffset, __m256i greenOffset, __m256i redOffset,
                       uint8_t* out) {
  const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(luma));
  const __m256i zero = _mm256_setzero_si256();
  __m256i bl, bh, gl, gh, rl, rh;
  SumsOfRow(UnpackLow8(y, zero), UnpackHigh8(y, zero), blueOffset, greenOffset, redOffset, bl, bh, gl, gh, rl, rh);
  StoreRow(bl, bh, gl, gh, rl, rh, out);
}

// 32 pixels of both rows: luma at upperLuma and lowerLuma, 16 chroma pairs at cb and cr, 96
// bytes at upper and at lower.
inline void ConvertStep(const uint8_t* upperLuma, const uint8_t* lowerLuma, const uint8_t* cb, const uint8_t* cr,
                        bool codecGreen, uint8_t* upper, uint8_t* lower) {
  const __m256i dCb = ChromaDifference(cb), dCr = ChromaDifference(cr);
  const __m256i blueOffset = BlueOffset(dCb), redOffset = RedOffset(dCr);
  const __m256i greenOffset = PlanarGreenOffset(dCb, dCr, codecGreen);
  ConvertRow(upperLuma, blueOffset, greenOffset, redOffset, upper);
  ConvertRow(lowerLuma, blueOffset, greenOffset, redOffset, lower);
}

}  // namespace

void ConvertPlanarRowsAvx2(const uint8_t* upperLuma, const uint8_t* lowerLuma, const uint8_t* cb, const uint8_t* cr,
                           int32_t groups, bool codecGreen, uint8_t* upper, uint8_t* lower) {
  if (groups <= 0) return;
  if (groups == 1) {
    // Sixteen pixels: one step over copies padded to 32, of which 48 bytes per row are kept.
    alignas(32) uint8_t lumaIn[2][32] = {}, chromaIn[2][16] = {}, rgbOut[2][96];
    __builtin_memcpy(lumaIn[0], upperLuma, 16);
    __builtin_memcpy(lumaIn[1], lowerLuma, 16);
    __builtin_memcpy(chromaIn[0], cb, 8);
    __builtin_memcpy(chromaIn[1], cr, 8);
    ConvertStep(lumaIn[0], lumaIn[1], chromaIn[0], chromaIn[1], codecGreen, rgbOut[0], rgbOut[1]);
    __builtin_memcpy(upper, rgbOut[0], 48);
    __builtin_memcpy(lower, rgbOut[1], 48);
    return;
  }
  // Steps of two groups; an odd last group is converted by a step over the last two groups,
  // which writes the group before it once more with the same bytes.
  for (int32_t g = 0; g < groups; g += 2) {
    const int32_t at = g + 2 <= groups ? g : groups - 2;
    ConvertStep(upperLuma + 16 * at, lowerLuma + 16 * at, cb + 8 * at, cr + 8 * at, codecGreen, upper + 48 * at,
                lower + 48 * at);
  }
}

#endif  // ZR_HAVE_AVX2_FORMS
