// Conversion of a finished planar 4:2:0 frame into bottom-up RGB24.
//
// A planar frame of width W and height H is the Y plane (W x H, rows top-down), then the Cb
// plane and the Cr plane (W/2 x H/2 each). The RGB24 frame has W x 3 bytes per row, rows
// bottom-up, each pixel stored as blue, green, red. Each 2 x 2 block of pixels shares one chroma
// pair; chroma is not interpolated.
#pragma once

#include <cstdint>

#include "decoder/kernels.h"

// 16.16 fixed-point chroma contributions, indexed by the chroma sample 0..255.
struct ChromaToRgbTables {
  int32_t crToRed[256];
  int32_t cbToBlue[256];
  int32_t cbToGreen[256];
  int32_t crToGreen[256];
};

// The capture driver's chroma tables: (c - 128) x 91881, 116129, 22553, 46801.
extern const ChromaToRgbTables kDriverChromaToRgb;
// The decompressor's chroma tables: (c - 128) x K in double precision, truncated toward zero,
// K = 1.402, 1.772, 0.34414, 0.71414 times 65536.
extern const ChromaToRgbTables kCodecChromaToRgb;

// Offset of value 0 inside the clamp table, which covers the values -384 to 639.
inline constexpr int kClampTableOrigin = 384;
inline constexpr int kClampTableSize = 1024;

struct PlanarToRgbTables {
  int32_t luma[256];                // Y x 65536
  uint8_t clamp[kClampTableSize];   // entry kClampTableOrigin + v is v clamped to 0..255
  const ChromaToRgbTables* chroma;  // one of the two constant chroma table sets
  PlanarRowsToRgbKernel rowsToRgb;  // the lane form, null where none exists
  PlanarRowToRgbKernel rowToRgb;    // its one-row form, null where none exists
};

// Fills the luma and clamp tables, selects the chroma table set and takes the lane form of the
// conversion from the kernel table (a decoder state's, or ChooseDecoderKernels()).
void BuildPlanarToRgbTables(PlanarToRgbTables& tables, const ChromaToRgbTables& chroma,
                            const DecoderKernels& kernels);

// Converts the planar frame at source (width x height, both even) into width x height x 3 bytes
// of bottom-up RGB24 at destination.
void ConvertPlanarToRgb24(const PlanarToRgbTables& tables, const uint8_t* source,
                          uint8_t* destination, int32_t width, int32_t height);
// The same for a frame whose luma rows come in groups of rowGroup rows that each end in a copy of
// the row before it, as a stretch makes them (decoder/scaling.h, RepeatedRowGroup): a row pair
// that is one row twice is converted once and its stored row copied. The bytes are those of
// ConvertPlanarToRgb24 for such a frame. rowGroup 0: no repeated rows, ConvertPlanarToRgb24.
void ConvertStretchedPlanarToRgb24(const PlanarToRgbTables& tables, const uint8_t* source, uint8_t* destination,
                                   int32_t width, int32_t height, int32_t rowGroup);
