// YUV4MPEG2 streams: a header line, then "FRAME" and the three planes of each 4:2:0 picture.
// The pictures are JPEG-style YCbCr (full range, chroma sited between the luma samples), which
// the header says (C420jpeg, XCOLORRANGE=FULL).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// The header line for width x height at rateNumerator / rateDenominator frames per second
// (reduced to lowest terms).
std::string Y4mHeader(int width, int height, uint32_t rateNumerator, uint32_t rateDenominator);

// Writes the header; false when the stream refuses it.
bool WriteY4mHeader(FILE* out, int width, int height, uint32_t rateNumerator, uint32_t rateDenominator);

// Writes one picture: the Y plane, then Cb and Cr (width x height x 3/2 bytes at `planes`).
bool WriteY4mFrame(FILE* out, const uint8_t* planes, int width, int height);
