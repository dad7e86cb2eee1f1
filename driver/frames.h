// The running stream's record (StreamState, which frames.cpp owns) as the rest of the driver
// sets it up.
#pragma once

#include <cstdint>

struct DeviceContext;

// The Stream class opened the stream at this size, or set a new format of this size.
void StreamOpened(DeviceContext* context, int32_t width, int32_t height);
void StreamFormatSet(DeviceContext* context, int32_t width, int32_t height);
// A stream start (its bandwidth is allocated): the output the samples are made in, and no frame
// or bad packet counted yet.
void StartStream(DeviceContext* context, uint32_t fourcc, int32_t width, int32_t height);
