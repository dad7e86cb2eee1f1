// The once-a-second button and still worker, the registry hand-shake with the camera's other
// programs, and the raw snapshot file.
#pragma once

#include <wdm.h>

#include <cstdint>

#include "driver/camera_protocol.h"

struct DeviceContext;

// The poll worker's routine (an I/O work item's): one pass, then, while the device is there, a
// one-second sleep and the item queued again. Its last pass sets `poll.ended`.
VOID NTAPI PollWorker(PDEVICE_OBJECT deviceObject, PVOID deviceContext);
void StillHandshake(DeviceContext* context);
void FillSnapshotHeader(DeviceContext* context, uint8_t* buffer);
NTSTATUS WriteSnapshotFile(DeviceContext* context, PCWSTR name);
// Still assembly in the packet routine: a marker packet of the still frame type starts a still
// (stored unless a captured one is still waiting), each data packet of it is stored, and the
// next marker ends it: a still of the expected length is complete, any other one is asked for
// again up to kStillRetryLimit times for its request.
void StillFrameStarts(DeviceContext* context, const uint8_t* marker, uint32_t packet);
// Stores still data at the write position; what would run past the buffer is not stored, but
// the position still counts it, so that the length check sees the still was too long.
void StoreStill(DeviceContext* context, const uint8_t* data, uint32_t bytes);
void StillFrameEnded(DeviceContext* context, uint32_t packet);
// The snapshot property's request: asks for a still and waits for it; the still image, or
// nullptr when none came in time.
const uint8_t* TakeSnapshot(DeviceContext* context);
// A fresh still request (VR_STILL out) from the worker or the snapshot property; the packet
// routine's retries of a bad still are not fresh requests. Returns the request's number.
uint32_t RequestStill(DeviceContext* context);
// A stream start's clean slate: no hand-shake values seen, no still asked for, assembled or
// retried.
void ResetStillCapture(DeviceContext* context);

// The raw snapshot file: its folder (ending in a backslash) and its name.
#define ZR_SNAPSHOT_FOLDER_NAME "\\SystemRoot\\twain_32\\KW\\ZR415\\"
#define ZR_SNAPSHOT_FILE_NAME "snapraw.dat"
