/*
 * Copies out the base tables and scales one 64-entry table into multipliers, in fixed point or
 * double precision.
 */
#include "decoder/quant_tables.h"

void CopyQuantBaseTables(uint8_t* destination) {
  __builtin_memcpy(destination, kQuantBaseTables.table, kQuantBaseCopySize);
}

void BuildDriverMultipliers(const uint8_t base[64], int16_t multipliers[64]) {
  for (int j = 0; j < 64; ++j) {
    const int32_t row = kDriverScaleFactor[j / 8];
    const int32_t column = kDriverScaleFactor[j % 8];
    // Dropping the fraction before the row factor lowers some results: base 16 at j = 9 gives 88,
    // then 122, where BuildCodecMultipliers gives 123.
    const int32_t scaled = (static_cast<int32_t>(base[j]) * column * 4) >> 16;
    multipliers[j] = static_cast<int16_t>((scaled * row) >> 16);
  }
}

void BuildCodecMultipliers(const uint8_t base[64], int16_t multipliers[64]) {
  for (int j = 0; j < 64; ++j) {
    const double factor = kCodecScaleFactor[j % 8] * kCodecScaleFactor[j / 8];
    multipliers[j] = static_cast<int16_t>(static_cast<int32_t>(base[j] * factor * 4));
  }
}
