// Driver entry and the dispatch of Stream class requests.
#pragma once

#include <strmini.h>
#include <wdm.h>

struct DeviceContext;

extern "C" NTSTATUS NTAPI DriverEntry(PVOID driverObject, PVOID registryPath);

VOID STREAMAPI AdapterReceivePacket(PHW_STREAM_REQUEST_BLOCK srb);
VOID NTAPI StreamDataPacket(PVOID srb, PVOID deviceContext, PBOOLEAN completed);
VOID NTAPI StreamControlPacket(PVOID srb, PVOID deviceContext, PBOOLEAN completed);

// The context of the device that last answered SRB_GET_STREAM_INFO.
extern DeviceContext* currentContext;

// Size of the per-frame context the library keeps: one 32-bit value.
inline constexpr ULONG kFrameContextSize = 4;
