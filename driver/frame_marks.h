// What the packet routine leaves behind for the camera library and the raw frame routine: the
// mark in the frame context (one 32-bit value) of a frame that lost data on the way, and the
// status it gives a packet without data.
#pragma once

#include <cstdint>

// A frame that lost data carries this mark in the upper half of its frame context and its
// number (held at 0xFFFF) in the lower half; a good frame carries its number alone.
inline constexpr uint32_t kBadFrameMark = 0x55AA0000;
inline constexpr uint32_t kBadFrameMarkMask = 0xFFFF0000;
inline constexpr bool IsBadFrameMark(uint32_t frameContext) { return (frameContext & kBadFrameMarkMask) == kBadFrameMark; }

// The status the packet routine writes into the descriptor of an empty packet, which it skips.
inline constexpr int32_t kEmptyPacketStatus = 9;
