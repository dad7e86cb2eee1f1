// The process-wide decode context of the decompressor: its own decoder state, the coded-image
// and scale buffers, the frame's settings, the gamma table and the conversion tables. Created
// by the first frame after the DLL was loaded or last opened, released at every open and at
// DRV_FREE. Unlocked: the busy guard of DriverProc keeps two decompressions from running at once.
#pragma once

#include <windows.h>

// Creates the context for frames of a format width × height: decoder state, conversion tables,
// coded-image buffer and, when the coded size differs from width × height, the two scale
// buffers. Releases any earlier context first. False (and nothing kept) on failure.
bool CreateDecodeContext(LONG width, LONG height);
// Frees the buffers and the decoder state that exist and clears the sizes. The gamma table
// cache survives.
void ReleaseDecodeContext();
bool DecodeContextExists();
