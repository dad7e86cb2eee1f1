// The picture controls of the video processing amplifier: one row per control holds all the
// driver knows of it (property item, range and default, registry value, save bit, where the
// device record keeps it and how it programs the camera). The stored settings, the property
// requests and the property sets offered to the Stream class all read this one table.
#pragma once

#include <ks.h>
#include <ksmedia.h>

#include <cstdint>

#include "driver/device_context.h"
#include "driver/wide_text.h"

// Range and default of a control.
struct ControlRange {
  LONG minimum;
  LONG maximum;
  LONG defaultValue;
};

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

// How each control's value reaches the camera (the register arithmetic lives only there).
void ProgramBrightness(DeviceContext* context, int32_t value);  // 0x8167: value - 128
void ProgramContrast(DeviceContext* context, int32_t value);    // 0x8168: value + 32
void WriteHue(DeviceContext* context, int32_t value);           // 0x816B, then 0x816A
void ProgramSaturation(DeviceContext* context, int32_t value);  // 0x8169: value
void ProgramSharpness(DeviceContext* context, int32_t value);   // 0x8157: value
void WriteWhiteBalance(DeviceContext* context, int32_t value);  // 0x8151 (red), then 0x8153 (blue)
void ProgramGamma(DeviceContext* context, int32_t value);       // the decoder's gamma level
// Register 0x8202: 1 for 50 Hz mains (flicker60 = 0), else 0.
void WriteMains(DeviceContext* context, uint32_t flicker60);

// Registers 0x8151 (red gain) and 0x8153 (blue gain) for a manual white balance value, taken
// modulo 256.
struct WhiteBalanceGains {
  uint8_t red;
  uint8_t blue;
};
WhiteBalanceGains WhiteBalanceRegisters(int32_t value);

struct PictureControl {
  ULONG propertyId;        // KSPROPERTY_VIDEOPROCAMP_* item
  PCWSTR registryName;     // value under the driver's key
  ControlRange range;      // a stored value is taken when not -1 and not above the maximum
  uint32_t saveBit;        // bit of the SaveSettings mask
  int32_t PictureSettings::*field;
  void (*program)(DeviceContext* context, int32_t value);
};

// In the order of the property set's items.
inline constexpr PictureControl kPictureControls[] = {
    {KSPROPERTY_VIDEOPROCAMP_BRIGHTNESS, ZR_WIDE("Brightness"), {0, 255, 128}, kSaveBrightness,
     &PictureSettings::brightness, ProgramBrightness},
    {KSPROPERTY_VIDEOPROCAMP_CONTRAST, ZR_WIDE("Contrast"), {0, 31, 0}, kSaveContrast, &PictureSettings::contrast,
     ProgramContrast},
    {KSPROPERTY_VIDEOPROCAMP_HUE, ZR_WIDE("Hue"), {0, 719, 0}, kSaveHue, &PictureSettings::hue, WriteHue},
    {KSPROPERTY_VIDEOPROCAMP_SATURATION, ZR_WIDE("Saturation"), {0, 63, 32}, kSaveSaturation,
     &PictureSettings::saturation, ProgramSaturation},
    {KSPROPERTY_VIDEOPROCAMP_SHARPNESS, ZR_WIDE("Sharpness"), {0, 255, 120}, kSaveSharpness,
     &PictureSettings::sharpness, ProgramSharpness},
    {KSPROPERTY_VIDEOPROCAMP_WHITEBALANCE, ZR_WIDE("White Balance"), {0, 20, 10}, kSaveWhiteBalance,
     &PictureSettings::whiteBalance, WriteWhiteBalance},
    {KSPROPERTY_VIDEOPROCAMP_GAMMA, ZR_WIDE("Gamma"), {0, 9, 0}, kSaveGamma, &PictureSettings::gamma, ProgramGamma},
};
inline constexpr int kPictureControlCount = sizeof(kPictureControls) / sizeof(kPictureControls[0]);

// The row of a property item, nullptr for an item that is no picture control.
const PictureControl* FindPictureControl(ULONG propertyId);

// The on/off switches kept beside the picture controls (the auto modes and the mains frequency).
struct PictureSwitch {
  PCWSTR registryName;
  uint32_t defaultValue;  // a stored value is taken when not -1 and not above 1
  uint32_t saveBit;
  uint32_t PictureSettings::*field;
};

inline constexpr PictureSwitch kPictureSwitches[] = {
    {ZR_WIDE("Auto Exposure Enable"), 1, kSaveAutoExposure, &PictureSettings::autoExposure},
    {ZR_WIDE("Auto White Balance Enable"), 1, kSaveAutoWhiteBalance, &PictureSettings::autoWhiteBalance},
    {ZR_WIDE("Flicker60"), 1, kSaveFlicker60, &PictureSettings::flicker60},
};

// The exposure of the camera control set: only its auto flag programs the camera.
inline constexpr ControlRange kExposureRange = {0, 1, 0};
