// The driver-wide frame decoder: one decoder state shared by every camera, made when the first
// device is initialised and released after the last, with its memory from the non-paged pool.
#pragma once

#include <cstdint>

#include "decoder/decoder_state.h"

struct DeviceContext;

// Creates the state and its working buffers; false when either cannot be had (the state, if
// made, is kept so that gamma levels can still be stored).
bool CreateDriverDecoder();
void DestroyDriverDecoder();
// The state, or null while no device is initialised.
DecoderState* DriverDecoder();

// SetGammaLevel of the decoder for the device's settings.
void SetDeviceGammaLevel(DeviceContext* context, int32_t level);
