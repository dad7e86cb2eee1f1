// The process-wide decode context of the decompressor: its own decoder state, the coded-image
// and scale buffers, the frame's settings and (inside the decoder state) the conversion tables. Created by the first frame after the DLL was loaded or last opened,
// released at every open and at DRV_FREE. Unlocked: the busy guard of DriverProc keeps two
// decompressions from running at once.
#pragma once

#include <windows.h>

#include "decoder/decode_settings.h"
#include "decoder/decoder_state.h"

inline constexpr SIZE_T kPictureBufferSize = 921600;  // a 640 × 480 picture at 3 bytes per pixel

struct DecodeContext {
  bool exists;
  DecoderState* decoder;  // the codec variant's state, with its conversion tables
  LONG codedWidth, codedHeight;    // the size the camera coded, by the format width
  LONG outputWidth, outputHeight;  // the size asked for
  uint8_t* codedImage;             // the decoder's planar result at the coded size
  uint8_t* scaleA;                 // planar intermediates of scaling; only when the frame that
  uint8_t* scaleB;                 // created the context needed scaling
  DecodeSettings settings;         // from the frame's header
};

DecodeContext& TheDecodeContext();

// The size the camera codes for a format width (the decoder's output size of that width); false
// for a width the codec cannot decode.
bool CodedSizeForWidth(LONG width, LONG* codedWidth, LONG* codedHeight);

// Creates the context for frames of a format width × height: decoder state, conversion tables,
// coded-image buffer and, when the coded size differs from width × height, the two scale
// buffers. Releases any earlier context first. False (and nothing kept) on failure.
bool CreateDecodeContext(LONG width, LONG height);
// Frees the buffers and the decoder state that exist and clears the sizes.
void ReleaseDecodeContext();
