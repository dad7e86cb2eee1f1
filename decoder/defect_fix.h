// Repair of listed defect pixels in a planar 4:2:0 frame, by a median of the neighbourhood or by
// interpolation inwards from the ring of good pixels around the defect.
#pragma once

#include <cstdint>

#include "decoder/debug_print.h"
#include "decoder/decode_settings.h"

// Defect list fields beyond those of decode_settings.h. Flags word: bit 8 luma radius 2, bit 9
// chroma radius 2, bit 15 enable. Entries (4 bytes each): x word with the coordinate in bits 0-11
// and the method in bit 15 (0 median, 1 ring interpolation), y word with the coordinate in
// bits 0-11.
inline constexpr uint32_t kDefectListEntrySize = 4;
inline constexpr uint16_t kDefectFlagLumaRadius2 = 1u << 8;
inline constexpr uint16_t kDefectFlagChromaRadius2 = 1u << 9;
inline constexpr uint16_t kDefectFlagEnable = 1u << 15;
inline constexpr uint16_t kDefectCoordinateMask = 0x0FFF;
inline constexpr uint16_t kDefectMethodRing = 1u << 15;

// The defect stage runs only for an active list: enabled, and fewer than 30 entries in use.
bool DefectListIsActive(const uint8_t* list);

// Repairs every entry of the defect list (layout in decode_settings.h) in all three planes of
// the width x height frame. A disabled list, or one with a reference size of 0, changes nothing
// and succeeds; a list of more than 30 entries fails. print (may be null) receives the trace.
bool FixDefectPixels(const uint8_t* list, uint8_t* frame, int32_t width, int32_t height,
                     DebugPrintFn print);

// Median repair of the (2r + 1) x (2r + 1) square centred on (x, y) of one plane, radius 1 or 2
// (any other radius does nothing).
void MedianFixPlane(int32_t x, int32_t y, int32_t planeWidth, int32_t planeHeight, uint8_t* plane,
                    int32_t radius, DebugPrintFn print);

// Ring interpolation, radius 1 or 2 (any other radius does nothing). Radius 1 repairs the 3 x 3
// block centred on (x, y). Radius 2 repairs the 4 x 4 block from (x - 2, y - 2) to (x + 1, y + 1):
// the 2 x 2 defect whose lower right pixel is (x, y) and the ring around it.
void RingFixPlane(int32_t x, int32_t y, int32_t planeWidth, int32_t planeHeight, uint8_t* plane,
                  int32_t radius, DebugPrintFn print);
