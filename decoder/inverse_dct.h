// Dequantisation and the 8 x 8 inverse DCT (the Arai-Agui-Nakajima scaled transform), computed in
// 16-bit integers with wrap-around exactly as the four-lane 16-bit SIMD form computes it, so that
// every implementation gives the same samples:
//   - every addition and subtraction wraps modulo 2^16;
//   - mul(x, K) is the high half of the 32-bit product of the 16-bit value 4x (wrapped) and K,
//     an arithmetic shift that rounds toward minus infinity (the SIMD multiply-high of x << 2);
//   - the input scaling of the transform is folded into the multipliers (decoder/quant_tables.h).
// A SIMD form must reproduce this scalar one byte for byte.
#pragma once

#include <cstdint>

// Transform constants as signed 16-bit values: 1.414214, -0.765381, 1.847717 and -1.852600 times
// 16384. K4 is -30353 (0x896F), not the rounded -30274: the value the transform uses.
inline constexpr int16_t kIdctK1 = 23170;
inline constexpr int16_t kIdctK2 = -12540;
inline constexpr int16_t kIdctK3 = 30273;
inline constexpr int16_t kIdctK4 = -30353;

// Dequantises one block of 64 coefficients in natural order with its multipliers (the low 16
// bits of each product) and transforms it: a column pass into a 16-bit workspace, then a row
// pass whose outputs give sample = clamp(saturate16((w >> 5) + 128), 0, 255), row-major. The
// scalar form; the lane forms are in decoder/simd/, and the decoder calls the one its kernel
// table holds (decoder/kernels.h).
void InverseDctBlockScalar(const int16_t coefficients[64], const int16_t multipliers[64], uint8_t samples[64]);

// The same samples written straight to their rows: sample row r goes to the 8 bytes at
// rows[r] + column (how the planar decoder places a block through its line table).
void InverseDctBlockToRowsScalar(const int16_t coefficients[64], const int16_t multipliers[64], uint8_t* const rows[8],
                                 int column);

// The samples of the even rows and even columns of two blocks with the same multipliers, as
// InverseDctBlockScalar makes them: sample (2i, 2j) of `first` goes to firstRows[2 * i] +
// firstColumn + j, of `second` to secondRows[2 * i] + secondColumn + j (i, j from 0 to 3; the
// entries of the odd rows are not read). What the decoder keeps of a block when it decodes
// straight to half the camera's size (every other sample of every other row).
void InverseDctEvenPairToRowsScalar(const int16_t first[64], const int16_t second[64], const int16_t multipliers[64],
                                    uint8_t* const firstRows[8], int firstColumn, uint8_t* const secondRows[8],
                                    int secondColumn);
