// Device property requests: the picture controls, exposure, video control and the private set.
#pragma once

#include <strmini.h>

#include <cstdint>

struct DeviceContext;

NTSTATUS DevicePropertyRequest(bool set, PDEVICE_OBJECT deviceObject, DeviceContext* context,
                               PHW_STREAM_REQUEST_BLOCK srb);

NTSTATUS ReadMemoryBlock(DeviceContext* context, uint8_t* buffer);
NTSTATUS WriteMemoryBlock(DeviceContext* context, const uint8_t* data);

// Frame intervals (100-ns units) the video control reports, and the scaling by picture width.
inline constexpr LONGLONG kFrameIntervals[8] = {0, 1666666, 1000000, 833333, 666666, 555555, 500000, 400000};
LONGLONG ScaleFrameInterval(LONGLONG value, LONG width);
