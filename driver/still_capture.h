// The once-a-second button and still worker, the registry hand-shake with the camera's other
// programs, and the raw snapshot file.
#pragma once

#include <wdm.h>

#include <cstdint>

#include "driver/camera_protocol.h"

struct DeviceContext;

// The poll worker's routine (an I/O work item's): one pass, then, while the device is there, a
// one-second sleep and the item queued again. Its last pass sets `pollWorkerEnded`.
VOID NTAPI PollWorker(PDEVICE_OBJECT deviceObject, PVOID deviceContext);
void StillHandshake(DeviceContext* context);
void FillSnapshotHeader(DeviceContext* context, uint8_t* buffer);
NTSTATUS WriteSnapshotFile(DeviceContext* context, PCWSTR name);
// A fresh still request (VR_STILL out) from the worker or the snapshot property; the packet
// routine's retries of a bad still are not fresh requests. Returns the request's number.
uint32_t RequestStill(DeviceContext* context);

// The raw snapshot file: its folder (ending in a backslash) and its name.
#define ZR_SNAPSHOT_FOLDER_NAME "\\SystemRoot\\twain_32\\KW\\ZR415\\"
#define ZR_SNAPSHOT_FILE_NAME "snapraw.dat"
