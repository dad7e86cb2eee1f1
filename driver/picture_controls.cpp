#include "driver/picture_controls.h"

#include "driver/camera_commands.h"
#include "driver/decoder_instance.h"

// The register writes take their values modulo 2^16 in unsigned arithmetic, so that a stored
// value far outside the range does not overflow on its way to the camera.

void ProgramBrightness(DeviceContext* context, int32_t value) {
  WriteCameraRegister(context, kRegBrightness, static_cast<uint16_t>(static_cast<uint32_t>(value) - 128));
}

void ProgramContrast(DeviceContext* context, int32_t value) {
  WriteCameraRegister(context, kRegContrast, static_cast<uint16_t>(static_cast<uint32_t>(value) + 32));
}

void WriteHue(DeviceContext* context, int32_t value) {
  WriteCameraRegister(context, kRegHueHigh, static_cast<uint16_t>(((value / 64) & 0x0C) | 3));
  WriteCameraRegister(context, kRegHueLow, static_cast<uint16_t>(value & 0xFF));
}

void ProgramSaturation(DeviceContext* context, int32_t value) {
  WriteCameraRegister(context, kRegSaturation, static_cast<uint16_t>(value));
}

void ProgramSharpness(DeviceContext* context, int32_t value) {
  WriteCameraRegister(context, kRegSharpness, static_cast<uint16_t>(value));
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

void ProgramGamma(DeviceContext* context, int32_t value) { SetDeviceGammaLevel(context, value); }

void WriteMains(DeviceContext* context, uint32_t flicker60) {
  WriteCameraRegister(context, kRegMains, flicker60 == 0 ? 1 : 0);
}

const PictureControl* FindPictureControl(ULONG propertyId) {
  for (const PictureControl& c : kPictureControls) {
    if (c.propertyId == propertyId) return &c;
  }
  return nullptr;
}
