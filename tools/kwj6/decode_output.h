// Writing a decoded picture by the output file's extension.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/framesource/picture.h"
#include "tools/kwj6/sample_decode.h"

enum class OutputKind { unknown, png, ppm, raw };

OutputKind OutputKindOf(const std::string& path);

// Bottom-up BGR rows as a top-down RGB picture.
Picture PictureFromRgb24(const std::vector<uint8_t>& bgr, int width, int height);

// The three planes of an I420 picture as one grey image: the Y plane, and below it the Cb and
// the Cr plane side by side (width x height * 3/2).
std::vector<uint8_t> PlanesAsGreyImage(const std::vector<uint8_t>& planes, int width, int height);

// Writes the decoder's bytes (RGB24 or I420 of width x height) whole, or nothing.
bool WriteDecodedPicture(const std::string& path, OutputKind kind, DecodeFormat format,
                         const std::vector<uint8_t>& bytes, int width, int height, std::string* error);
