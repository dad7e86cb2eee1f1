#include "driver/settings.h"

#include "driver/camera_commands.h"
#include "driver/decoder_instance.h"
#include "driver/device_context.h"
#include "driver/registry_values.h"

namespace {

struct PictureValue {
  PCWSTR name;
  int32_t maximum;
  int32_t defaultValue;
  int32_t DeviceContext::*field;
};

struct UnsignedPictureValue {
  PCWSTR name;
  int32_t maximum;
  int32_t defaultValue;
  uint32_t DeviceContext::*field;
};

constexpr PictureValue kPictureValues[] = {
    {ZR_WIDE("Brightness"), 255, 128, &DeviceContext::brightness},
    {ZR_WIDE("Contrast"), 31, 0, &DeviceContext::contrast},
    {ZR_WIDE("Hue"), 719, 0, &DeviceContext::hue},
    {ZR_WIDE("Saturation"), 63, 32, &DeviceContext::saturation},
    {ZR_WIDE("White Balance"), 20, 10, &DeviceContext::whiteBalance},
    {ZR_WIDE("Sharpness"), 255, 120, &DeviceContext::sharpness},
    {ZR_WIDE("Gamma"), 9, 0, &DeviceContext::gamma},
};
constexpr int kPictureValueCount = sizeof(kPictureValues) / sizeof(kPictureValues[0]);

constexpr UnsignedPictureValue kSwitchValues[] = {
    {ZR_WIDE("Auto Exposure Enable"), 1, 1, &DeviceContext::autoExposure},
    {ZR_WIDE("Auto White Balance Enable"), 1, 1, &DeviceContext::autoWhiteBalance},
    {ZR_WIDE("Flicker60"), 1, 1, &DeviceContext::flicker60},
};
constexpr int kSwitchValueCount = sizeof(kSwitchValues) / sizeof(kSwitchValues[0]);

struct FirmwareValue {
  PCWSTR name;
  int32_t minimum;
  int32_t maximum;
};

constexpr FirmwareValue kFirmwareValues[kFirmwareParamCount] = {
    {ZR_WIDE("Fw_AeawbSwitch"), 0, 4}, {ZR_WIDE("Fw_CurShutter"), 496, 1021}, {ZR_WIDE("Fw_CurAgc"), 300, 850},
    {ZR_WIDE("Fw_FreqSwitch"), 0, 15}, {ZR_WIDE("Fw_RGain"), 0, 255},         {ZR_WIDE("Fw_BGain"), 0, 255},
    {ZR_WIDE("Fw_AdjAgc"), 0, 1},      {ZR_WIDE("Fw_EvRef"), 128, 256},
};

// Taken when not -1 (missing) and not above the maximum, compared as signed numbers.
int32_t Loaded(int32_t stored, int32_t maximum, int32_t defaultValue) {
  return stored != -1 && stored <= maximum ? stored : defaultValue;
}

struct SavedValue {
  uint32_t bit;
  PCWSTR name;
};

constexpr SavedValue kSavedValues[] = {
    {kSaveBrightness, ZR_WIDE("Brightness")},
    {kSaveContrast, ZR_WIDE("Contrast")},
    {kSaveHue, ZR_WIDE("Hue")},
    {kSaveSaturation, ZR_WIDE("Saturation")},
    {kSaveSharpness, ZR_WIDE("Sharpness")},
    {kSaveGamma, ZR_WIDE("Gamma")},
    {kSaveWhiteBalance, ZR_WIDE("White Balance")},
    {kSaveAutoExposure, ZR_WIDE("Auto Exposure Enable")},
    {kSaveAutoWhiteBalance, ZR_WIDE("Auto White Balance Enable")},
    {kSaveFlicker60, ZR_WIDE("Flicker60")},
};

uint32_t SavedField(const DeviceContext* c, uint32_t bit) {
  switch (bit) {
    case kSaveBrightness: return static_cast<uint32_t>(c->brightness);
    case kSaveContrast: return static_cast<uint32_t>(c->contrast);
    case kSaveHue: return static_cast<uint32_t>(c->hue);
    case kSaveSaturation: return static_cast<uint32_t>(c->saturation);
    case kSaveSharpness: return static_cast<uint32_t>(c->sharpness);
    case kSaveGamma: return static_cast<uint32_t>(c->gamma);
    case kSaveWhiteBalance: return static_cast<uint32_t>(c->whiteBalance);
    case kSaveAutoExposure: return c->autoExposure;
    case kSaveAutoWhiteBalance: return c->autoWhiteBalance;
    default: return c->flicker60;
  }
}

NTSTATUS ReadFirmwareParameter(DeviceContext* context, uint16_t number) {
  uint8_t data[2] = {static_cast<uint8_t>(context->firmwareParams[number] & 0xFF),
                     static_cast<uint8_t>(context->firmwareParams[number] >> 8)};
  NTSTATUS status = SendVendorCommand(context, kDirectionIn, VR_FIRMWARE_PARAM, 0, number, 2, data);
  context->firmwareParams[number] = static_cast<uint16_t>(data[0] | (data[1] << 8));
  return status;
}

void WriteFirmwareParameter(DeviceContext* context, uint16_t number) {
  SendVendorCommand(context, kDirectionOut, VR_FIRMWARE_PARAM, context->firmwareParams[number], number, 0, nullptr);
}

}  // namespace

NTSTATUS LoadSettings(PDEVICE_OBJECT, DeviceContext* context) {
  int32_t stored[kPictureValueCount + kSwitchValueCount + kFirmwareParamCount];
  RegistryDwordQuery queries[kPictureValueCount + kSwitchValueCount + kFirmwareParamCount];
  int n = 0;
  for (const auto& v : kPictureValues) queries[n] = {v.name, &stored[n]}, ++n;
  for (const auto& v : kSwitchValues) queries[n] = {v.name, &stored[n]}, ++n;
  for (const auto& v : kFirmwareValues) queries[n] = {v.name, &stored[n]}, ++n;
  QueryRegistryDwords(queries, n);
  n = 0;
  for (const auto& v : kPictureValues) context->*v.field = Loaded(stored[n++], v.maximum, v.defaultValue);
  for (const auto& v : kSwitchValues) {
    context->*v.field = static_cast<uint32_t>(Loaded(stored[n++], v.maximum, v.defaultValue));
  }
  const int32_t* firmware = &stored[n];
  bool valid = true;
  for (uint32_t i = 0; i < kFirmwareParamCount; ++i) {
    valid = valid && firmware[i] >= kFirmwareValues[i].minimum && firmware[i] <= kFirmwareValues[i].maximum;
  }
  if (valid) {
    for (uint32_t i = 0; i < kFirmwareParamCount; ++i) context->firmwareParams[i] = static_cast<uint16_t>(firmware[i]);
  }
  context->firmwareValid = valid ? 1 : 0;
  return STATUS_SUCCESS;
}

NTSTATUS SaveSettings(DeviceContext* context, uint32_t mask) {
  for (const auto& v : kSavedValues) {
    if (mask & v.bit) WriteRegistryDword(v.name, SavedField(context, v.bit));
  }
  for (uint32_t i = 0; i < kFirmwareParamCount; ++i) {
    if (mask & (1u << (14 + i))) WriteRegistryDword(kFirmwareValues[i].name, context->firmwareParams[i]);
  }
  return STATUS_SUCCESS;
}

WhiteBalanceGains WhiteBalanceRegisters(int32_t v) {
  // 64-bit: a stored value far outside the range must not overflow on its way to the registers.
  int64_t red = 152;
  int64_t blue = 142;
  if (v < 10) {
    blue = (10 - static_cast<int64_t>(v)) * 64 / 10 - 114;
  } else if (v > 10) {
    red = (static_cast<int64_t>(v) - 10) * 64 / 10 - 104;
  }
  return {static_cast<uint8_t>(red & 0xFF), static_cast<uint8_t>(blue & 0xFF)};
}

void WriteWhiteBalance(DeviceContext* context, int32_t value) {
  WhiteBalanceGains gains = WhiteBalanceRegisters(value);
  WriteCameraRegister(context, kRegRedGain, gains.red);
  WriteCameraRegister(context, kRegBlueGain, gains.blue);
}

void WriteHue(DeviceContext* context, int32_t value) {
  WriteCameraRegister(context, kRegHueHigh, static_cast<uint16_t>(((value / 64) & 0x0C) | 3));
  WriteCameraRegister(context, kRegHueLow, static_cast<uint16_t>(value & 0xFF));
}

void WriteMains(DeviceContext* context, uint32_t flicker60) {
  WriteCameraRegister(context, kRegMains, flicker60 == 0 ? 1 : 0);
}

void ApplyPictureSettings(DeviceContext* context) {
  WriteCameraRegister(context, kRegHueHigh, 3);
  // Modulo 2^16, in unsigned arithmetic: a stored value far below the range does not overflow.
  WriteCameraRegister(context, kRegBrightness, static_cast<uint16_t>(static_cast<uint32_t>(context->brightness) - 128));
  WriteCameraRegister(context, kRegContrast, static_cast<uint16_t>(context->contrast + 32));
  WriteHue(context, context->hue);
  WriteCameraRegister(context, kRegSaturation, static_cast<uint16_t>(context->saturation));
  WriteCameraRegister(context, kRegSharpness, static_cast<uint16_t>(context->sharpness));
  WriteMains(context, context->flicker60);
  uint16_t mode = kAutoModeManual;
  if (context->autoExposure == 1 && context->autoWhiteBalance == 1) {
    mode = kAutoModeExposureAndWhiteBalance;
  } else if (context->autoExposure == 1 && context->autoWhiteBalance == 0) {
    mode = kAutoModeExposure;
  }
  SendAutoMode(context, mode);
  if (context->autoWhiteBalance == 0) WriteWhiteBalance(context, context->whiteBalance);
  SetDeviceGammaLevel(context, context->gamma);
}

NTSTATUS SaveFirmwareParameters(DeviceContext* context) {
  ReadFirmwareParameter(context, 0);
  SendAutoMode(context, kAutoModeManual);
  SleepMs(33);
  for (uint16_t i = 1; i < kFirmwareParamCount; ++i) ReadFirmwareParameter(context, i);
  WriteFirmwareParameter(context, 0);
  SaveSettings(context, kSaveFirmware);
  return StopCameraForFirmwareSave(context);
}

NTSTATUS RestoreFirmwareParameters(DeviceContext* context) {
  NTSTATUS status = InitCameraForFirmwareRestore(context);
  if (status == STATUS_UNSUCCESSFUL) return status;
  if (context->firmwareValid == 1) {
    SendAutoMode(context, kAutoModeManual);
    SleepMs(33);
    for (uint16_t i = 1; i < kFirmwareParamCount; ++i) WriteFirmwareParameter(context, i);
    WriteFirmwareParameter(context, 0);
  }
  return status;
}
