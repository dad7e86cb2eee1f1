// The camera command channel: vendor requests on the default pipe and the bounded waits on the
// camera's busy and run states.
#pragma once

#include <wdm.h>

#include <cstdint>

struct DeviceContext;

// Vendor requests.
inline constexpr uint8_t VR_REGISTER = 0x00;
inline constexpr uint8_t VR_STILL = 0x05;
inline constexpr uint8_t VR_BUSY = 0x06;
inline constexpr uint8_t VR_AUTO_MODE = 0x0C;
inline constexpr uint8_t VR_MEMORY_ID = 0x0E;
inline constexpr uint8_t VR_MODE_SETUP = 0x20;
inline constexpr uint8_t VR_FIRMWARE_PARAM = 0x30;
inline constexpr uint8_t VR_MEMORY_BLOCK = 0x50;
inline constexpr uint8_t VR_INIT = 0xE0;
inline constexpr uint8_t VR_STOP = 0xE1;

inline constexpr uint32_t kDirectionOut = 0;  // host to device
inline constexpr uint32_t kDirectionIn = 1;   // device to host

// Automatic modes of VR_AUTO_MODE.
inline constexpr uint16_t kAutoModeManual = 0;
inline constexpr uint16_t kAutoModeExposure = 3;
inline constexpr uint16_t kAutoModeExposureAndWhiteBalance = 4;

// Camera registers.
inline constexpr uint16_t kRegStart = 0x8000;
inline constexpr uint8_t kStartValue = 4;
inline constexpr uint8_t kRunningValue = 0x44;
inline constexpr uint16_t kRegModeStep = 0x850A;
inline constexpr uint16_t kRegLumaQuant = 0x8800;
inline constexpr uint16_t kRegChromaQuant = 0x8840;
inline constexpr uint16_t kRegQuantSet = 0x8880;
inline constexpr uint16_t kRegRedGain = 0x8151;
inline constexpr uint16_t kRegBlueGain = 0x8153;
inline constexpr uint16_t kRegSharpness = 0x8157;
inline constexpr uint16_t kRegBrightness = 0x8167;
inline constexpr uint16_t kRegContrast = 0x8168;
inline constexpr uint16_t kRegSaturation = 0x8169;
inline constexpr uint16_t kRegHueLow = 0x816A;
inline constexpr uint16_t kRegHueHigh = 0x816B;
inline constexpr uint16_t kRegMains = 0x8202;

// One control transfer; length is passed by value, so exactly that many bytes are asked for.
NTSTATUS SendVendorCommand(DeviceContext* context, uint32_t direction, uint8_t request, uint16_t value,
                           uint16_t index, uint32_t length, void* buffer);
// Writes one camera register (VR_REGISTER out); the status is the transfer's.
NTSTATUS WriteCameraRegister(DeviceContext* context, uint16_t reg, uint16_t value);
// Selects one of the automatic modes (VR_AUTO_MODE out); the transfer's status is not used.
void SendAutoMode(DeviceContext* context, uint16_t mode);

void SleepMs(uint32_t milliseconds);
void SpinWaitMs(uint32_t milliseconds);

// Outcome of reading VR_BUSY until the camera is idle (at most 100 reads, 10 ms apart).
struct IdleWait {
  bool idle;          // the last read succeeded with 0
  bool deviceError;   // a read failed with STATUS_DEVICE_DATA_ERROR, which ended the wait
  NTSTATUS lastRead;  // status of the last read
};
IdleWait WaitForIdle(DeviceContext* context, bool spin);

// After VR_INIT in CamInitialize: busy-waits for idle; the outcome is not used.
void WaitIdleSpinning(DeviceContext* context);
// VR_STOP and its wait as capture stops: always succeeds.
NTSTATUS StopCameraAndWait(DeviceContext* context);
// VR_STOP, its wait and VR_INIT as the firmware parameters are saved.
NTSTATUS StopCameraForFirmwareSave(DeviceContext* context);
// VR_INIT index 0 and its wait before the firmware parameters are restored.
NTSTATUS InitCameraForFirmwareRestore(DeviceContext* context);
// Writes the start value to register 0x8000 and waits (at most 500 reads) for 0x44.
void StartCameraAndWait(DeviceContext* context);
// After a memory block write: true once VR_BUSY reads 0 (at most 29 reads, 200 ms apart).
bool WaitAfterMemoryWrite(DeviceContext* context);
