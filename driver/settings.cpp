/*
 * Moves picture settings and firmware parameters between the registry, the device context and the
 * camera. Loading fills the context and sends nothing; applying and restoring send what the
 * context holds, so they belong after loading. Picture values are checked one by one and replaced
 * by defaults, whereas the firmware values are taken as a set or not at all, with firmware.valid
 * recording which. Saving the firmware parameters runs the other way, from camera to context to
 * registry, before the camera is stopped.
 */
#include "driver/settings.h"

#include "driver/camera_commands.h"
#include "driver/decoder_instance.h"
#include "driver/device_context.h"
#include "driver/registry_values.h"

namespace {

struct FirmwareValue {
  PCWSTR name;
  int32_t minimum;
  int32_t maximum;
};

// The index is the parameter number sent to the camera, so the order of the entries must not
// change.
constexpr FirmwareValue kFirmwareValues[kFirmwareParamCount] = {
    {ZR_WIDE("Fw_AeawbSwitch"), 0, 4}, {ZR_WIDE("Fw_CurShutter"), 496, 1021}, {ZR_WIDE("Fw_CurAgc"), 300, 850},
    {ZR_WIDE("Fw_FreqSwitch"), 0, 15}, {ZR_WIDE("Fw_RGain"), 0, 255},         {ZR_WIDE("Fw_BGain"), 0, 255},
    {ZR_WIDE("Fw_AdjAgc"), 0, 1},      {ZR_WIDE("Fw_EvRef"), 128, 256},
};

// Taken when not -1 (missing) and not above the maximum, compared as signed numbers.
int32_t Loaded(int32_t stored, int32_t maximum, int32_t defaultValue) {
  return stored != -1 && stored <= maximum ? stored : defaultValue;
}

NTSTATUS ReadFirmwareParameter(DeviceContext* context, uint16_t number) {
  // The buffer starts with the current value, low byte first, so a transfer that leaves it
  // untouched keeps that value: 496 is 0x01F0 and goes in as F0, 01.
  uint8_t data[2] = {static_cast<uint8_t>(context->firmware.values[number] & 0xFF),
                     static_cast<uint8_t>(context->firmware.values[number] >> 8)};
  NTSTATUS status = SendVendorCommand(context, kDirectionIn, VR_FIRMWARE_PARAM, 0, number, 2, data);
  context->firmware.values[number] = static_cast<uint16_t>(data[0] | (data[1] << 8));
  return status;
}

void WriteFirmwareParameter(DeviceContext* context, uint16_t number) {
  SendVendorCommand(context, kDirectionOut, VR_FIRMWARE_PARAM, context->firmware.values[number], number, 0, nullptr);
}

}  // namespace

NTSTATUS LoadSettings(PDEVICE_OBJECT, DeviceContext* context) {
  constexpr int kSwitchCount = sizeof(kPictureSwitches) / sizeof(kPictureSwitches[0]);
  constexpr int kCount = kPictureControlCount + kSwitchCount + kFirmwareParamCount;
  int32_t stored[kCount];
  RegistryDwordQuery queries[kCount];
  int n = 0;
  // Position alone ties a stored value to its entry, so the tables must be queued here in the
  // order in which they are read back below.
  for (const auto& v : kPictureControls) queries[n] = {v.registryName, &stored[n]}, ++n;
  for (const auto& v : kPictureSwitches) queries[n] = {v.registryName, &stored[n]}, ++n;
  for (const auto& v : kFirmwareValues) queries[n] = {v.name, &stored[n]}, ++n;
  QueryRegistryDwords(queries, n);
  n = 0;
  for (const auto& v : kPictureControls) context->picture.*v.field = Loaded(stored[n++], v.range.maximum, v.range.defaultValue);
  for (const auto& v : kPictureSwitches) {
    context->picture.*v.field = static_cast<uint32_t>(Loaded(stored[n++], 1, static_cast<int32_t>(v.defaultValue)));
  }
  const int32_t* firmware = &stored[n];
  bool valid = true;
  for (uint32_t i = 0; i < kFirmwareParamCount; ++i) {
    // One value that is out of range, or missing and so -1, rejects the whole set: with
    // Fw_CurShutter stored as 1022, above 1021, the context keeps all the firmware values it had.
    valid = valid && firmware[i] >= kFirmwareValues[i].minimum && firmware[i] <= kFirmwareValues[i].maximum;
  }
  if (valid) {
    for (uint32_t i = 0; i < kFirmwareParamCount; ++i) context->firmware.values[i] = static_cast<uint16_t>(firmware[i]);
  }
  context->firmware.valid = valid ? 1 : 0;
  return STATUS_SUCCESS;
}

NTSTATUS SaveSettings(DeviceContext* context, uint32_t mask) {
  for (const auto& v : kPictureControls) {
    if (mask & v.saveBit) WriteRegistryDword(v.registryName, static_cast<uint32_t>(context->picture.*v.field));
  }
  for (const auto& v : kPictureSwitches) {
    if (mask & v.saveBit) WriteRegistryDword(v.registryName, context->picture.*v.field);
  }
  for (uint32_t i = 0; i < kFirmwareParamCount; ++i) {
    // Firmware bits start at 14, so parameter 0 is saved by bit 14 and Fw_EvRef, index 7, by bit
    // 21.
    if (mask & (1u << (14 + i))) WriteRegistryDword(kFirmwareValues[i].name, context->firmware.values[i]);
  }
  return STATUS_SUCCESS;
}

void ApplyPictureSettings(DeviceContext* context) {
  WriteCameraRegister(context, kRegHueHigh, 3);
  // The controls that are plain register writes first; white balance and gamma after the mode.
  for (const PictureControl& c : kPictureControls) {
    if (c.saveBit != kSaveWhiteBalance && c.saveBit != kSaveGamma) c.program(context, context->picture.*c.field);
  }
  WriteMains(context, context->picture.flicker60);
  // Manual mode remains whenever auto exposure is off, whatever the white balance switch holds.
  uint16_t mode = kAutoModeManual;
  if (context->picture.autoExposure == 1 && context->picture.autoWhiteBalance == 1) {
    mode = kAutoModeExposureAndWhiteBalance;
  } else if (context->picture.autoExposure == 1 && context->picture.autoWhiteBalance == 0) {
    mode = kAutoModeExposure;
  }
  SendAutoMode(context, mode);
  if (context->picture.autoWhiteBalance == 0) WriteWhiteBalance(context, context->picture.whiteBalance);
  ProgramGamma(context, context->picture.gamma);
}

NTSTATUS SaveFirmwareParameters(DeviceContext* context) {
  // Parameter 0 is read before manual mode is sent and written back after the others are read, so
  // its value from before the switch is the one saved and put back.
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
  // Only this status ends the restore; with any other the writes go ahead and the caller still
  // gets that status.
  if (status == STATUS_UNSUCCESSFUL) return status;
  if (context->firmware.valid == 1) {
    SendAutoMode(context, kAutoModeManual);
    SleepMs(33);
    for (uint16_t i = 1; i < kFirmwareParamCount; ++i) WriteFirmwareParameter(context, i);
    // Parameter 0 goes last, so the others are written while the manual mode sent above is in
    // force.
    WriteFirmwareParameter(context, 0);
  }
  return status;
}
