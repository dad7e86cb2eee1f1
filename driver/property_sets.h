// The device property sets offered to the Stream class, and the ranges of the picture controls.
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

// Range and default of a control.
struct ControlRange {
  LONG minimum;
  LONG maximum;
  LONG defaultValue;
};

inline constexpr ControlRange kBrightnessRange = {0, 255, 128};
inline constexpr ControlRange kContrastRange = {0, 31, 0};
inline constexpr ControlRange kHueRange = {0, 719, 0};
inline constexpr ControlRange kSaturationRange = {0, 63, 32};
inline constexpr ControlRange kSharpnessRange = {0, 255, 120};
inline constexpr ControlRange kWhiteBalanceRange = {0, 20, 10};
inline constexpr ControlRange kGammaRange = {0, 9, 0};
inline constexpr ControlRange kExposureRange = {0, 1, 0};
