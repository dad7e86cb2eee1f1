// The camera command channel: vendor requests on the default pipe and the bounded waits on the
// camera's busy and run states.
#pragma once

#include <wdm.h>

#include <cstdint>

#include "driver/camera_protocol.h"

struct DeviceContext;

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
