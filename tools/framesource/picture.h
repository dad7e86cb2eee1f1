// Pictures for tests, tools and the simulated camera: 8-bit RGB, rows top-down, no padding.
// Loading and saving (PNG, PPM) and generated photo-like pictures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // width * height * 3 bytes, red, green, blue
};

// PNG through libpng (any colour type; converted to 8-bit RGB). Empty picture on failure,
// with a message in *error when error is given.
Picture LoadPng(const std::string& path, std::string* error = nullptr);
bool SavePng(const std::string& path, const Picture& picture, std::string* error = nullptr);
// The same picture written for speed: zlib's fastest level with run-length matching and one
// filter for every row; several times faster than SavePng, for a file up to about half larger.
bool SavePngFast(const std::string& path, const Picture& picture, std::string* error = nullptr);
bool SaveGreyPng(const std::string& path, const uint8_t* pixels, int width, int height,
                 std::string* error = nullptr);

// Binary PPM (P6, maximum value 255).
Picture LoadPpm(const std::string& path, std::string* error = nullptr);
bool SavePpm(const std::string& path, const Picture& picture, std::string* error = nullptr);

// Loads PNG or PPM by the file's first bytes.
Picture LoadPicture(const std::string& path, std::string* error = nullptr);

// --- Generated pictures (deterministic for a given size and seed) ---------------------------------
// Smooth colour gradients across the picture, with a diagonal hue sweep.
Picture MakeGradient(int width, int height);
// Uniform random noise in all three channels, the hardest case for the coder.
Picture MakeNoise(int width, int height, uint32_t seed);
// Sharp edges: stripes of several frequencies, a checkerboard, rings, saturated colour bars.
Picture MakeEdges(int width, int height);
// A synthetic outdoor photograph: a sky gradient with a sun, textured hills, a house with a
// window and a door, grass with fine noise and a soft shadow.
Picture MakeScene(int width, int height, uint32_t seed = 1);

// The named generated picture ("gradient", "noise", "edges", "scene"); empty for another name.
Picture MakeNamedPicture(const std::string& name, int width, int height, uint32_t seed = 1);

// Crops to the top-left part of the picture whose size is the largest multiple of 16 that fits.
Picture CropToMacroblocks(const Picture& picture);

// Peak signal-to-noise ratio in dB of two byte arrays of n bytes (infinity when they are equal).
double Psnr(const uint8_t* a, const uint8_t* b, size_t n);
