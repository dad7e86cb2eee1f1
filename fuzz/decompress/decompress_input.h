// The input of the decompressor fuzz target: up to kMaxCalls calls, each
//   byte     the message (kMessages, modulo its length)
//   byte     input format: size (kSizes, modulo its length)
//   byte     input format: variant bits (kIn*)
//   byte     output format: size, used when kOutOwnSize is set (else the input's size)
//   byte     output format: variant bits (kOut*)
//   byte     rectangles and buffer sizes of the call (kRect*, and the size of the state and
//            information buffers)
//   40 bytes with kInRawHeader only: the input header as it stands (its sizes and fields
//            arbitrary, its image size at most the sample's length; of the variant bits below
//            only kInNoHeader then counts)
//   3 bytes  sample length n, little-endian (at most what is left)
//   n bytes  the sample, in a buffer of exactly its size
#pragma once

#include <cstdint>

#include <windows.h>
#include <vfw.h>

namespace fuzz_decompress {

inline constexpr int kMaxCalls = 8;
inline constexpr int kCallHeadSize = 9;

inline constexpr UINT kMessages[] = {
    ICM_DECOMPRESS,        ICM_DECOMPRESSEX,    ICM_DECOMPRESS_BEGIN, ICM_DECOMPRESSEX_BEGIN,
    ICM_DECOMPRESS_END,    ICM_DECOMPRESSEX_END, ICM_DECOMPRESS_QUERY, ICM_DECOMPRESSEX_QUERY,
    ICM_DECOMPRESS_GET_FORMAT, ICM_DECOMPRESS_GET_PALETTE, ICM_GETSTATE, ICM_SETSTATE,
    ICM_GETINFO,           ICM_COMPRESS_GET_SIZE, ICM_DRAW,           ICM_COMPRESS_QUERY,
};

struct Size {
  LONG width, height;
};
// The seven frame sizes, the coded sizes, then sizes the codec refuses.
inline constexpr Size kSizes[] = {
    {128, 96},  {160, 120}, {176, 144}, {240, 180}, {320, 240}, {352, 288}, {640, 480}, {160, 112},
    {1024, 768}, {0, 0},    {161, 120}, {320, -240}, {-320, 240}, {176, 145}, {640, 481}, {2, 2},
};

// Input variant bits.
inline constexpr uint8_t kInBitCountMask = 0x03;    // 16, 12, 9, 24
inline constexpr uint8_t kInOtherCompression = 0x04;
inline constexpr uint8_t kInWrongHeaderSize = 0x08;
inline constexpr uint8_t kInNoHeader = 0x10;
inline constexpr uint8_t kInImageSizeShift = 5;     // image size: sample length, half of it,
                                                    // width x height x 2 (at most the sample), 0
inline constexpr uint8_t kInRawHeader = 0x80;
// Output variant bits.
inline constexpr uint8_t kOutBitCountMask = 0x03;   // 24, 32, 16, 8
inline constexpr uint8_t kOutOtherCompression = 0x04;
inline constexpr uint8_t kOutNoHeader = 0x08;
inline constexpr uint8_t kOutNoPicture = 0x10;
inline constexpr uint8_t kOutImageSizeShift = 5;    // width x height x 3, one byte less, the
                                                    // rows' second size, 0
inline constexpr uint8_t kOutOwnSize = 0x80;
// Rectangle bits (ICM_DECOMPRESSEX): part of the source, part of the destination, an origin.
inline constexpr uint8_t kRectPartSource = 0x01;
inline constexpr uint8_t kRectPartDestination = 0x02;
inline constexpr uint8_t kRectOrigin = 0x04;
inline constexpr uint8_t kRectBufferShift = 3;      // state and information buffer sizes

}  // namespace fuzz_decompress
