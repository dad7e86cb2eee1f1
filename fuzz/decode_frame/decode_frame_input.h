// The input of the DecodeFrame fuzz target:
//   byte 0          number of decodes of the frame, 1 + (byte % 3), into one decoder state;
//   5 bytes each    source size, output size, output FourCC, gamma level and flags of one
//                   decode (indices into the tables below, taken modulo their length);
//   130 bytes       the defect list the decodes with kUseDefectList use;
//   the rest        the camera frame, in a buffer of exactly its size.
#pragma once

#include <cstdint>

#include "decoder/decode_frame.h"

namespace fuzz_decode {

struct Size {
  int32_t width, height;
};

// The camera sizes, then sizes no camera sends.
inline constexpr Size kFuzzSourceSizes[] = {
    {160, 112}, {320, 240}, {640, 480}, {1024, 768}, {160, 120}, {320, 480}, {0, 0}, {-160, 112},
};
// The seven output sizes, then the camera sizes as outputs, then odd, tiny, oversized and
// invalid ones.
inline constexpr Size kFuzzOutputSizes[] = {
    {128, 96},  {160, 120}, {176, 144}, {240, 180}, {320, 240}, {352, 288}, {640, 480}, {160, 112},
    {1024, 768}, {2, 2},    {1, 1},     {162, 120}, {128, 97},  {176, 146}, {641, 480}, {0, 96},
};
inline constexpr uint32_t kFourCcs[] = {kFourCcRgb24, kFourCcI420, kFourCcIyuv, kFourCcKwj6};

// Flags of one decode.
inline constexpr uint8_t kStoreFrameLength = 1;  // the frame's length field says its real size
inline constexpr uint8_t kUseDefectList = 2;

struct DecodeParameters {
  uint8_t source, output, fourCc, gammaLevel, flags;
};

}  // namespace fuzz_decode
