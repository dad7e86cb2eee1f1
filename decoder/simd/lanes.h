// The lane operations of the decoder's lane forms, one overload per register width: 128 bits
// (SSE2) everywhere, 256 bits (AVX2) where the file is compiled for AVX2. The lane arithmetic
// written once over the width (inverse_dct_lanes.h, rgb_lanes.h) is built from these; on 256
// bits every operation works within each 128-bit half, as two 128-bit registers would. Lanes are
// 16 bits unless the name says otherwise.
//
// Every function here has internal linkage: each form's file compiles them for its own
// instruction set.
#pragma once

#include <emmintrin.h>
#if defined(__SSSE3__)
#include <tmmintrin.h>
#endif
#if defined(__SSE4_1__)
#include <smmintrin.h>
#endif
#if defined(__AVX2__)
#include <immintrin.h>
#endif

#include <cstdint>

namespace {

// Supplies the small set of register operations that lane code is written in, so that one template
// body serves both widths. Operations that take a register are plain overloads, and the argument's
// type picks the width. Those that make a register from nothing have no such argument, so they are
// templates specialised per width and the caller names the type, as in Zero<V>(). None of them
// touches memory or keeps state. Additions and subtractions wrap; only the packs saturate.
template <typename V> V Zero();
template <typename V> V Splat(int16_t value);
template <typename V> V Splat32(int32_t value);
template <typename V> V Splat8(int8_t value);
template <typename V> V AcLanes();         // every lane but the first of each 8-lane row
template <typename V> V RightHalfLanes();  // lanes 4 to 7 of each 8-lane row

template <> inline __m128i Zero<__m128i>() { return _mm_setzero_si128(); }
template <> inline __m128i Splat<__m128i>(int16_t value) { return _mm_set1_epi16(value); }
template <> inline __m128i Splat32<__m128i>(int32_t value) { return _mm_set1_epi32(value); }
template <> inline __m128i Splat8<__m128i>(int8_t value) { return _mm_set1_epi8(value); }
// _mm_set_epi16 takes lane 7 first and lane 0 last, so the final 0 is the DC lane.
template <> inline __m128i AcLanes<__m128i>() { return _mm_set_epi16(-1, -1, -1, -1, -1, -1, -1, 0); }
template <> inline __m128i RightHalfLanes<__m128i>() { return _mm_set_epi16(-1, -1, -1, -1, 0, 0, 0, 0); }
// Wraps modulo 65536: 32767 + 1 gives -32768.
inline __m128i Add(__m128i a, __m128i b) { return _mm_add_epi16(a, b); }
inline __m128i Sub(__m128i a, __m128i b) { return _mm_sub_epi16(a, b); }
inline __m128i Sub32(__m128i a, __m128i b) { return _mm_sub_epi32(a, b); }
// |a| of lanes from -32767 on (one instruction where SSSE3 is there).
inline __m128i Magnitude(__m128i a) {
#if defined(__SSSE3__)
  return _mm_abs_epi16(a);
#else
  // The larger of a and -a: for -5 that is max(-5, 5) = 5. -32768 negates to itself and stays
  // negative, as it does with the SSSE3 instruction.
  return _mm_max_epi16(a, _mm_sub_epi16(_mm_setzero_si128(), a));
#endif
}
// The high half of the signed 32-bit product, which is floor(a * b / 65536): -1 times 26345 gives
// -1, not 0.
inline __m128i MulHigh(__m128i a, __m128i b) { return _mm_mulhi_epi16(a, b); }
// Reads both lanes as unsigned, so a factor above 32767 keeps its value although Splat takes an
// int16_t: 128 times 36637 gives 71.
inline __m128i MulHighUnsigned(__m128i a, __m128i b) { return _mm_mulhi_epu16(a, b); }
// Each 32-bit lane is a0 * b0 + a1 * b1 of its two words, so interleaving two inputs first gives a
// weighted sum of them per pixel.
inline __m128i MultiplyAdd(__m128i a, __m128i b) { return _mm_madd_epi16(a, b); }  // pairs into 32 bits
template <int N> inline __m128i ShiftLeft16(__m128i a) { return _mm_slli_epi16(a, N); }
// Copies the sign bit in, so it rounds down: -1 >> 5 is -1. With N = 15 a lane becomes 0 or -1, a
// sign mask.
template <int N> inline __m128i ShiftRight16(__m128i a) { return _mm_srai_epi16(a, N); }
template <int N> inline __m128i ShiftRight32(__m128i a) { return _mm_srai_epi32(a, N); }
inline __m128i Or(__m128i a, __m128i b) { return _mm_or_si128(a, b); }
inline __m128i And(__m128i a, __m128i b) { return _mm_and_si128(a, b); }
inline __m128i Xor(__m128i a, __m128i b) { return _mm_xor_si128(a, b); }
// Takes signed words and clamps to 0..255: -3 becomes 0 and 300 becomes 255. The lanes of a fill
// the low eight bytes, those of b the high eight.
inline __m128i PackUnsigned(__m128i a, __m128i b) { return _mm_packus_epi16(a, b); }
// Clamps to -128..127, so 200 becomes 127.
inline __m128i PackSigned(__m128i a, __m128i b) { return _mm_packs_epi16(a, b); }
inline __m128i PackSigned32(__m128i a, __m128i b) { return _mm_packs_epi32(a, b); }
// Interleaves starting with a: a0 b0 a1 b1 and so on. Passing one register twice doubles each
// lane.
inline __m128i UnpackLow8(__m128i a, __m128i b) { return _mm_unpacklo_epi8(a, b); }
inline __m128i UnpackHigh8(__m128i a, __m128i b) { return _mm_unpackhi_epi8(a, b); }
inline __m128i UnpackLow16(__m128i a, __m128i b) { return _mm_unpacklo_epi16(a, b); }
inline __m128i UnpackHigh16(__m128i a, __m128i b) { return _mm_unpackhi_epi16(a, b); }
inline __m128i UnpackLow32(__m128i a, __m128i b) { return _mm_unpacklo_epi32(a, b); }
inline __m128i UnpackHigh32(__m128i a, __m128i b) { return _mm_unpackhi_epi32(a, b); }
inline __m128i UnpackLow64(__m128i a, __m128i b) { return _mm_unpacklo_epi64(a, b); }
inline __m128i UnpackHigh64(__m128i a, __m128i b) { return _mm_unpackhi_epi64(a, b); }
// Words 4 to 7 pass through unchanged, so filling the whole register takes an UnpackLow64 of the
// result with itself.
inline __m128i BroadcastLowWord(__m128i a) { return _mm_shufflelo_epi16(a, 0); }  // word 0 into words 0 to 3
// Imm holds four 2-bit lane indices, the lowest for lane 0: 0x55 is 01 01 01 01 and copies lane 1
// everywhere.
template <int Imm> inline __m128i Shuffle32(__m128i a) { return _mm_shuffle_epi32(a, Imm); }
// Whether every bit of x (of x and m) is zero: one test where SSE4.1 is there.
#if defined(__SSE4_1__)
inline bool AllZero(__m128i x) { return _mm_testz_si128(x, x) != 0; }
inline bool AllZeroWhere(__m128i x, __m128i m) { return _mm_testz_si128(x, m) != 0; }
#else
// Each zero byte compares to 0xFF and gives one mask bit, so all sixteen bits are set only when
// all sixteen bytes are zero.
inline bool AllZero(__m128i x) { return _mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_setzero_si128())) == 0xFFFF; }
inline bool AllZeroWhere(__m128i x, __m128i m) { return AllZero(_mm_and_si128(x, m)); }
#endif

#if defined(__AVX2__)
template <> inline __m256i Zero<__m256i>() { return _mm256_setzero_si256(); }
template <> inline __m256i Splat<__m256i>(int16_t value) { return _mm256_set1_epi16(value); }
template <> inline __m256i Splat32<__m256i>(int32_t value) { return _mm256_set1_epi32(value); }
template <> inline __m256i Splat8<__m256i>(int8_t value) { return _mm256_set1_epi8(value); }
// The same mask in both halves, so lane 0 of each block is the one left out.
template <> inline __m256i AcLanes<__m256i>() { return _mm256_broadcastsi128_si256(AcLanes<__m128i>()); }
template <> inline __m256i RightHalfLanes<__m256i>() { return _mm256_broadcastsi128_si256(RightHalfLanes<__m128i>()); }
inline __m256i Add(__m256i a, __m256i b) { return _mm256_add_epi16(a, b); }
inline __m256i Sub(__m256i a, __m256i b) { return _mm256_sub_epi16(a, b); }
inline __m256i Sub32(__m256i a, __m256i b) { return _mm256_sub_epi32(a, b); }
inline __m256i Magnitude(__m256i a) { return _mm256_abs_epi16(a); }
inline __m256i MulHigh(__m256i a, __m256i b) { return _mm256_mulhi_epi16(a, b); }
inline __m256i MulHighUnsigned(__m256i a, __m256i b) { return _mm256_mulhi_epu16(a, b); }
inline __m256i MultiplyAdd(__m256i a, __m256i b) { return _mm256_madd_epi16(a, b); }
template <int N> inline __m256i ShiftLeft16(__m256i a) { return _mm256_slli_epi16(a, N); }
template <int N> inline __m256i ShiftRight16(__m256i a) { return _mm256_srai_epi16(a, N); }
template <int N> inline __m256i ShiftRight32(__m256i a) { return _mm256_srai_epi32(a, N); }
inline __m256i Or(__m256i a, __m256i b) { return _mm256_or_si256(a, b); }
inline __m256i And(__m256i a, __m256i b) { return _mm256_and_si256(a, b); }
inline __m256i Xor(__m256i a, __m256i b) { return _mm256_xor_si256(a, b); }
inline __m256i PackUnsigned(__m256i a, __m256i b) { return _mm256_packus_epi16(a, b); }
// Packs per half: the low half of the result holds the low halves of a and b, the high half their
// high halves, so two blocks never mix.
inline __m256i PackSigned(__m256i a, __m256i b) { return _mm256_packs_epi16(a, b); }
inline __m256i PackSigned32(__m256i a, __m256i b) { return _mm256_packs_epi32(a, b); }
inline __m256i UnpackLow8(__m256i a, __m256i b) { return _mm256_unpacklo_epi8(a, b); }
inline __m256i UnpackHigh8(__m256i a, __m256i b) { return _mm256_unpackhi_epi8(a, b); }
inline __m256i UnpackLow16(__m256i a, __m256i b) { return _mm256_unpacklo_epi16(a, b); }
inline __m256i UnpackHigh16(__m256i a, __m256i b) { return _mm256_unpackhi_epi16(a, b); }
inline __m256i UnpackLow32(__m256i a, __m256i b) { return _mm256_unpacklo_epi32(a, b); }
inline __m256i UnpackHigh32(__m256i a, __m256i b) { return _mm256_unpackhi_epi32(a, b); }
inline __m256i UnpackLow64(__m256i a, __m256i b) { return _mm256_unpacklo_epi64(a, b); }
inline __m256i UnpackHigh64(__m256i a, __m256i b) { return _mm256_unpackhi_epi64(a, b); }
// Copies word 0 of each half within that half, so each block keeps its own DC value.
inline __m256i BroadcastLowWord(__m256i a) { return _mm256_shufflelo_epi16(a, 0); }
template <int Imm> inline __m256i Shuffle32(__m256i a) { return _mm256_shuffle_epi32(a, Imm); }
// Covers all 256 bits, so one non-zero block is enough to make it false for both.
inline bool AllZero(__m256i x) { return _mm256_testz_si256(x, x) != 0; }
inline bool AllZeroWhere(__m256i x, __m256i m) { return _mm256_testz_si256(x, m) != 0; }
#endif

}  // namespace
