// Persisted picture settings and the camera's firmware parameters.
#pragma once

#include <wdm.h>

#include <cstdint>

struct DeviceContext;

// Bits of the SaveSettings mask.
inline constexpr uint32_t kSaveBrightness = 1u << 0;
inline constexpr uint32_t kSaveContrast = 1u << 1;
inline constexpr uint32_t kSaveHue = 1u << 2;
inline constexpr uint32_t kSaveSaturation = 1u << 3;
inline constexpr uint32_t kSaveSharpness = 1u << 4;
inline constexpr uint32_t kSaveGamma = 1u << 5;
inline constexpr uint32_t kSaveWhiteBalance = 1u << 6;
inline constexpr uint32_t kSaveAutoExposure = 1u << 7;
inline constexpr uint32_t kSaveAutoWhiteBalance = 1u << 8;
inline constexpr uint32_t kSaveFlicker60 = 1u << 13;
inline constexpr uint32_t kSaveFirmware = 0xFFu << 14;  // bits 14 to 21

NTSTATUS LoadSettings(PDEVICE_OBJECT busDeviceObject, DeviceContext* context);
NTSTATUS SaveSettings(DeviceContext* context, uint32_t mask);
void ApplyPictureSettings(DeviceContext* context);
NTSTATUS SaveFirmwareParameters(DeviceContext* context);
NTSTATUS RestoreFirmwareParameters(DeviceContext* context);

// Registers 0x8151 (red gain) and 0x8153 (blue gain) for a manual white balance value, taken
// modulo 256.
struct WhiteBalanceGains {
  uint8_t red;
  uint8_t blue;
};
WhiteBalanceGains WhiteBalanceRegisters(int32_t value);
// Writes the two gain registers, red first.
void WriteWhiteBalance(DeviceContext* context, int32_t value);
// Register 0x816B, then 0x816A, for a hue value.
void WriteHue(DeviceContext* context, int32_t value);
// Register 0x8202: 1 for 50 Hz mains (flicker60 = 0), else 0.
void WriteMains(DeviceContext* context, uint32_t flicker60);
