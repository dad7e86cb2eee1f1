// Persisted picture settings and the camera's firmware parameters.
#pragma once

#include <wdm.h>

#include <cstdint>

#include "driver/picture_controls.h"

// Settings pass from the registry through the device context to the camera, so loading comes
// before applying or restoring; saving writes the context's values back.
struct DeviceContext;

NTSTATUS LoadSettings(PDEVICE_OBJECT busDeviceObject, DeviceContext* context);
NTSTATUS SaveSettings(DeviceContext* context, uint32_t mask);
void ApplyPictureSettings(DeviceContext* context);
NTSTATUS SaveFirmwareParameters(DeviceContext* context);
NTSTATUS RestoreFirmwareParameters(DeviceContext* context);
