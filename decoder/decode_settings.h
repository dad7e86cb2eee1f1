// DecodeSettings: the per-device settings of the decoder's filter stages. The capture driver keeps
// one per device (zero-filled at device initialisation); the decompressor fills one from each
// frame's header (decoder/frame_format.h).
#pragma once

#include <cstdint>

// Size of the defect list, which has the same layout in the settings and in a frame header.
inline constexpr uint32_t kDefectListSize = 130;

// Little-endian 16-bit fields of the defect list.
inline constexpr uint32_t kDefectListSizeOffset = 0;   // 130 when a list is present, 0 when not
inline constexpr uint32_t kDefectListFlagsOffset = 2;  // bits 0-4, 5-7 counts; 8, 9 radii; 15 enable
inline constexpr uint32_t kDefectListReferenceWidthOffset = 4;
inline constexpr uint32_t kDefectListReferenceHeightOffset = 6;
inline constexpr uint32_t kDefectListEntriesOffset = 10;  // 30 entries of x, y (16 bits each)
inline constexpr uint32_t kDefectListMaxEntries = 30;

struct DecodeSettings {
  uint8_t gammaLevel;                  // 0 = no gamma stage, 1 to 9 = curve number
  uint8_t defectList[kDefectListSize];
};

// The number of entries a defect list's flags word says are in use (first plus second count).
inline constexpr uint32_t DefectEntryCount(uint16_t flags) {
  return (flags & 0x1Fu) + ((flags >> 5) & 0x7u);
}
