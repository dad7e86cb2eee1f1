// The AVX2 form of the inverse DCT, for the decompressor only (chosen by decoder/wide_kernels.cpp
// where CpuHasAvx2()): decoder/simd/inverse_dct_lanes.h on 256-bit registers, two blocks that
// share their multipliers at once, the first in the low half of every register and the second in
// the high half. A shortcut for sparse blocks is taken when it holds for both. This file is
// compiled for AVX2.
#include "decoder/simd/wide_forms.h"

#if defined(ZR_HAVE_AVX2_FORMS)

#include "decoder/simd/inverse_dct_lanes.h"

namespace {

// Row r of both dequantised blocks.
inline __m256i Dequantised(const int16_t* first, const int16_t* second, const int16_t* multipliers, int r) {
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + 8 * r));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(second + 8 * r));
  const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(multipliers + 8 * r));
  return _mm256_mullo_epi16(_mm256_inserti128_si256(_mm256_castsi128_si256(a), b, 1), _mm256_broadcastsi128_si256(m));
}

inline void StoreHalves(uint8_t* upper, uint8_t* lower, __m128i rows) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(upper), rows);
  _mm_storeh_pi(reinterpret_cast<__m64*>(lower), _mm_castsi128_ps(rows));
}

// Rows r and r + 1 of each block at its rows and column.
struct PairRowSink {
  uint8_t* const* firstRows;
  int firstColumn;
  uint8_t* const* secondRows;
  int secondColumn;
  void Pair(int r, __m256i pair) const {
    StoreHalves(firstRows[r] + firstColumn, firstRows[r + 1] + firstColumn, _mm256_castsi256_si128(pair));
    StoreHalves(secondRows[r] + secondColumn, secondRows[r + 1] + secondColumn, _mm256_extracti128_si256(pair, 1));
  }
};

// The second block just right of the first (the luma blocks of a macroblock row): 16 bytes a row.
struct SideBySideSink {
  uint8_t* const* rows;
  int column;
  void Pair(int r, __m256i pair) const {
    const __m128i first = _mm256_castsi256_si128(pair), second = _mm256_extracti128_si256(pair, 1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(rows[r] + column), _mm_unpacklo_epi64(first, second));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(rows[r + 1] + column), _mm_unpackhi_epi64(first, second));
  }
};

}  // namespace

void InverseDctPairToRowsAvx2(const int16_t first[64], const int16_t second[64], const int16_t multipliers[64],
                              uint8_t* const firstRows[8], int firstColumn, uint8_t* const secondRows[8],
                              int secondColumn) {
  // Written out row by row: a loop here leaves the rows in memory instead of in registers.
  __m256i v[8] = {Dequantised(first, second, multipliers, 0), Dequantised(first, second, multipliers, 1),
                  Dequantised(first, second, multipliers, 2), Dequantised(first, second, multipliers, 3),
                  Dequantised(first, second, multipliers, 4), Dequantised(first, second, multipliers, 5),
                  Dequantised(first, second, multipliers, 6), Dequantised(first, second, multipliers, 7)};
  if (firstRows == secondRows && secondColumn == firstColumn + 8) {
    InverseDctLanes(v, SideBySideSink{firstRows, firstColumn});
  } else {
    InverseDctLanes(v, PairRowSink{firstRows, firstColumn, secondRows, secondColumn});
  }
}

#endif  // ZR_HAVE_AVX2_FORMS
