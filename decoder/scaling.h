// Scaling of planar 4:2:0 frames to the preview sizes, by dropping or repeating whole rows and
// columns at a fixed period.
//
// Source and destination are separate planar frames (Y plane, then Cb, then Cr at half size);
// sw x sh is the source size and dw x dh the destination size. The periods are computed once
// from the luma sizes and used for all three planes:
//   shrink:  px = sw / (sw - dw), py = sh / (sh - dh)   (the last column and row of each group
//            are dropped)
//   stretch: px = sw / (dw - sw), or dw when dw == sw; py = sh / (dh - sh)   (the last column
//            and row of each group are repeated; chroma rows are smoothed)
// A size combination whose periods do not tile all three planes exactly is not scaled: nothing
// is written.
#pragma once

#include <cstdint>

#include "decoder/kernels.h"

// The scaling runs the lane forms of the kernel table it is given (a decoder state's, or
// ChooseDecoderKernels()) where the table holds one: the shrink's planes through shrinkPlane, a
// stretch by column groups of ten through stretchTenthsPlane, or else line by line through
// stretchTenths. Null entries, and the forms without a table: the moves of its own. The bytes are
// the same.
void ShrinkPlanar(const uint8_t* source, uint8_t* destination, int32_t sw, int32_t sh,
                  int32_t dw, int32_t dh, const DecoderKernels& kernels);
void ShrinkPlanar(const uint8_t* source, uint8_t* destination, int32_t sw, int32_t sh,
                  int32_t dw, int32_t dh);
void StretchPlanar(const uint8_t* source, uint8_t* destination, int32_t sw, int32_t sh,
                   int32_t dw, int32_t dh, const DecoderKernels& kernels);
// A stretch by column groups of ten runs its lines through `tenths` where it is given, else
// through moves of its own.
void StretchPlanar(const uint8_t* source, uint8_t* destination, int32_t sw, int32_t sh,
                   int32_t dw, int32_t dh, StretchTenthsKernel tenths = nullptr);

enum class ScaleOperation : uint8_t { shrink, stretch };

struct ScalePair {
  int16_t sw, sh, dw, dh;
  ScaleOperation operation;
  int16_t px, py;  // the periods the operation computes for this pair
};

// The size pairs ScalePlanar knows, in the order it compares them.
inline constexpr ScalePair kScalePairs[] = {
    {160, 120, 80, 60, ScaleOperation::shrink, 2, 2},
    {160, 120, 128, 96, ScaleOperation::shrink, 5, 5},
    {160, 120, 176, 144, ScaleOperation::stretch, 10, 5},
    {320, 240, 240, 180, ScaleOperation::shrink, 4, 4},
    {320, 240, 160, 120, ScaleOperation::shrink, 2, 2},
    {320, 240, 352, 288, ScaleOperation::stretch, 10, 5},
    {160, 112, 160, 120, ScaleOperation::stretch, 160, 14},
    {160, 112, 128, 96, ScaleOperation::shrink, 5, 7},
};

// The luma rows that ScalePlanar writes for the pair (sw x sh, dw x dh) come in groups of this
// many, each ending in a copy of the row before it: py + 1 for a listed stretch; 0 for a shrink
// or a pair that is not listed.
int32_t RepeatedRowGroup(int32_t sw, int32_t sh, int32_t dw, int32_t dh);

// Scales by the operation the pair (sw x sh, dw x dh) is listed with; a pair that is not listed
// leaves the destination untouched.
void ScalePlanar(const uint8_t* source, uint8_t* destination, int32_t sw, int32_t sh,
                 int32_t dw, int32_t dh, const DecoderKernels& kernels);
void ScalePlanar(const uint8_t* source, uint8_t* destination, int32_t sw, int32_t sh,
                 int32_t dw, int32_t dh, StretchTenthsKernel tenths = nullptr);
