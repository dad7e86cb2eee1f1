/*
 * Sends vendor requests to the camera and polls it until it is idle, running or done with a memory
 * write. The stop, init, start and memory-write sequences all go through SendVendorCommand and
 * limit their number of reads, so a camera that stays busy ends the wait instead of holding the
 * thread forever. Waits normally sleep between reads; WaitForIdle can spin instead.
 */
#include "driver/camera_commands.h"

#include <usbcamdi.h>

#include "driver/device_context.h"

namespace {

// The pauses add up to 100 x 10 ms, so an idle wait gives up after about one second plus the reads
// themselves.
constexpr int kIdleReads = 100;
constexpr uint32_t kIdleIntervalMs = 10;
constexpr int kStartReads = 500;
constexpr uint32_t kStartIntervalMs = 10;
constexpr int kMemoryWriteReads = 29;
constexpr uint32_t kMemoryWriteIntervalMs = 200;

void Pause(bool spin, uint32_t ms) {
  if (spin) {
    SpinWaitMs(ms);
  } else {
    SleepMs(ms);
  }
}

}  // namespace

NTSTATUS SendVendorCommand(DeviceContext* context, uint32_t direction, uint8_t request, uint16_t value,
                           uint16_t index, uint32_t length, void* buffer) {
  // The library takes the length through a pointer, so it gets a local copy.
  ULONG copy = length;
  return USBCAMD_ControlVendorCommand(context, request, value, index, buffer, &copy, direction != kDirectionOut,
                                      nullptr, nullptr);
}

NTSTATUS WriteCameraRegister(DeviceContext* context, uint16_t reg, uint16_t value) {
  return SendVendorCommand(context, kDirectionOut, VR_REGISTER, value, reg, 0, nullptr);
}

void SendAutoMode(DeviceContext* context, uint16_t mode) {
  SendVendorCommand(context, kDirectionOut, VR_AUTO_MODE, mode, 0, 0, nullptr);
}

void SleepMs(uint32_t milliseconds) {
  LARGE_INTEGER interval;
  // A negative interval is relative to now, in 100 ns units: 10 ms gives -100000. The cast must
  // precede the minus, since negating the unsigned value would wrap.
  interval.QuadPart = -static_cast<LONGLONG>(milliseconds) * 10000;
  KeDelayExecutionThread(KernelMode, FALSE, &interval);
}

// Holds the processor instead of blocking the thread, which SleepMs may do only below
// DISPATCH_LEVEL.
void SpinWaitMs(uint32_t milliseconds) {
  LARGE_INTEGER frequency;
  LARGE_INTEGER start = KeQueryPerformanceCounter(&frequency);
  if (frequency.QuadPart <= 0) return;
  for (;;) {
    LARGE_INTEGER now = KeQueryPerformanceCounter(nullptr);
    // Multiplying first keeps the fraction of a second: at 10,000,000 ticks a second, 100,000
    // ticks give 10 ms; dividing first would give 0.
    if ((now.QuadPart - start.QuadPart) * 1000 / frequency.QuadPart >= static_cast<LONGLONG>(milliseconds)) return;
  }
}

IdleWait WaitForIdle(DeviceContext* context, bool spin) {
  IdleWait wait{false, false, STATUS_SUCCESS};
  Pause(spin, kIdleIntervalMs);
  for (int read = 0; read < kIdleReads; ++read) {
    if (read > 0) Pause(spin, kIdleIntervalMs);
    uint8_t busy = 0xFF;
    wait.lastRead = SendVendorCommand(context, kDirectionIn, VR_BUSY, 0, 0, 1, &busy);
    // Only this error ends the polling early; other failed reads are retried.
    if (wait.lastRead == STATUS_DEVICE_DATA_ERROR) {
      wait.deviceError = true;
      return wait;
    }
    if (NT_SUCCESS(wait.lastRead) && busy == 0) {
      wait.idle = true;
      return wait;
    }
  }
  return wait;
}

void WaitIdleSpinning(DeviceContext* context) { WaitForIdle(context, true); }

NTSTATUS StopCameraAndWait(DeviceContext* context) {
  NTSTATUS status = SendVendorCommand(context, kDirectionOut, VR_STOP, 0, kStopIndex, 0, nullptr);
  if (status != STATUS_DEVICE_DATA_ERROR) WaitForIdle(context, false);
  return STATUS_SUCCESS;
}

// Unlike StopCameraAndWait, this reports errors and timeouts, and sends the init only once the
// camera is idle.
NTSTATUS StopCameraForFirmwareSave(DeviceContext* context) {
  NTSTATUS status = SendVendorCommand(context, kDirectionOut, VR_STOP, 0, kStopIndex, 0, nullptr);
  if (status == STATUS_DEVICE_DATA_ERROR) return STATUS_DEVICE_DATA_ERROR;
  IdleWait wait = WaitForIdle(context, false);
  if (wait.deviceError) return STATUS_DEVICE_DATA_ERROR;
  if (!wait.idle) return STATUS_UNSUCCESSFUL;
  SendVendorCommand(context, kDirectionOut, VR_INIT, 0, kInitIndex, 0, nullptr);
  return STATUS_SUCCESS;
}

NTSTATUS InitCameraForFirmwareRestore(DeviceContext* context) {
  SendVendorCommand(context, kDirectionOut, VR_INIT, 0, kInitForFirmwareIndex, 0, nullptr);
  IdleWait wait = WaitForIdle(context, false);
  if (!wait.idle) return STATUS_UNSUCCESSFUL;  // a failed last read counts as busy
  return wait.lastRead;
}

void StartCameraAndWait(DeviceContext* context) {
  WriteCameraRegister(context, kRegStart, kStartValue);
  for (int read = 0; read < kStartReads; ++read) {
    SleepMs(kStartIntervalMs);
    uint8_t value = 0;
    NTSTATUS status = SendVendorCommand(context, kDirectionIn, VR_REGISTER, 0, kRegStart, 1, &value);
    if (NT_SUCCESS(status) && value == kRunningValue) return;
  }
}

// Gives up after 6 seconds of pauses: 200 ms before the first read and 200 ms after each of 29.
bool WaitAfterMemoryWrite(DeviceContext* context) {
  SleepMs(kMemoryWriteIntervalMs);
  for (int read = 0; read < kMemoryWriteReads; ++read) {
    uint8_t busy = 0xFF;
    NTSTATUS status = SendVendorCommand(context, kDirectionIn, VR_BUSY, 0, 0, 1, &busy);
    if (NT_SUCCESS(status) && busy == 0) return true;
    SleepMs(kMemoryWriteIntervalMs);
  }
  return false;
}
