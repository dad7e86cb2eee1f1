// Pictures of the moving scene and of the samples a client gets: the scene's window at a
// position, resizing, the box filter the decoder's scaling is measured against, and samples
// turned back into top-down RGB pictures.
#pragma once

#include <cstdint>

#include "tools/framesource/picture.h"

// Nearest-pixel resize.
Picture Resize(const Picture& in, int width, int height);

// Box-filtered resize, the reference the decoder's scaling is measured against.
Picture Average(const Picture& in, int width, int height);

// A window of the wide scene, `shift` pixels in, wrapping round.
Picture Window(const Picture& wide, int width, int height, int shift);

// A bottom-up BGR (RGB24) or planar 4:2:0 ("I420") sample as a picture.
Picture FromRgb24(const uint8_t* bgr, int width, int height);
Picture FromI420(const uint8_t* planes, int width, int height);
