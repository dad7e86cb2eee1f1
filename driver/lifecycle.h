// Device lifecycle helpers shared with the other callbacks.
#pragma once

#include <wdm.h>

#include <cstdint>

struct DeviceContext;

// The processor has CPUID and reports MMX.
bool HasMmx();
// Programs the camera mode, the quantisation set and its tables, then starts the camera.
NTSTATUS ProgramCaptureMode(DeviceContext* context);
// Number of initialised devices.
uint32_t DeviceCount();
// Disables the imaging interface, deletes the link and frees both names (CamInitialize made
// them): when the device cannot start, and when it is uninitialised.
void DeleteDeviceNames(DeviceContext* context);

// Size of the raw snapshot: header and image.
inline constexpr uint32_t kSnapRawLength = 615424;
