// The device property sets offered to the Stream class.
#pragma once

#include <ks.h>

#include <cstdint>

inline constexpr ULONG kDevicePropertySetCount = 4;
extern KSPROPERTY_SET gDevicePropertySets[kDevicePropertySetCount];

// Private property items.
inline constexpr ULONG CAMERA_PRIVATE_FLICKER60 = 5;
inline constexpr ULONG CAMERA_PRIVATE_SNAPSHOT = 9;
inline constexpr ULONG CAMERA_PRIVATE_MEMORY_BLOCK = 11;
inline constexpr ULONG CAMERA_PRIVATE_WRITE_MEMORY_BLOCK = 12;
inline constexpr ULONG CAMERA_PRIVATE_VENDOR_IN = 10004;
inline constexpr ULONG CAMERA_PRIVATE_VENDOR_OUT = 10005;
inline constexpr ULONG kPrivatePropertySize = 1136;
// Where the value of a private item (for the snapshot, the still's address) lies in its data.
inline constexpr ULONG kPrivateValueOffset = 28;
