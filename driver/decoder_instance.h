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

// Asks for a gamma level for the device's decodes (from any side, without a lock).
void SetDeviceGammaLevel(DeviceContext* context, int32_t level);
// SetGammaLevel of the decoder for the device's settings with the level last asked for, when
// one was asked for since the last load; called by the frame routine before it decodes.
void LoadRequestedGamma(DeviceContext* context);
