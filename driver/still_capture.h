// The once-a-second button and still worker, the registry hand-shake with the camera's other
// programs, and the raw snapshot file.
#pragma once

#include <wdm.h>

#include <cstdint>

struct DeviceContext;

VOID NTAPI PollWorker(PVOID deviceContext);
void StillHandshake(DeviceContext* context);
void FillSnapshotHeader(DeviceContext* context, uint8_t* buffer);
NTSTATUS WriteSnapshotFile(DeviceContext* context, PCWSTR name);

inline constexpr uint32_t kStillImageSize = 614400;
