// The decode paths the decoder benchmarks measure, each for our decoder and for its peer,
// libjpeg-turbo (TurboJPEG in its fastest configuration, TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE),
// decoding the same picture: ours from the camera frame, the peer from the JPEG the camera frame
// was taken from.
//
//   rgb24-direct  DecodeFrame to RGB24 at the camera's size: the RGB decoder converting on the spot
//   rgb24-planes  the planar decoder (RunDecoder) and ConvertPlanarToRgb24 with the driver's tables,
//                 the route DecodeFrame takes when filters or scaling are on
//   i420          DecodeFrame to "I420" at the camera's size    (peer: tjDecompressToYUVPlanes)
//   codec         ICM_DECOMPRESS of a "KWJ6" sample through the decompressor zr415dec, loaded by
//                 the video compression manager stand-in
//   rgb24-scaled, i420-scaled  DecodeFrame from 320 x 240 to 352 x 288 or 160 x 120; the peer
//                 decodes to 160 x 120 with its 1/2 scaling, and to 320 x 240 for 352 x 288,
//                 which it cannot make
// Every RGB output is bottom-up BGR, as ours.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

enum class BenchSide { ours, peer };

struct BenchCase {
  std::string path;  // one of the names above
  int width, height;                // the camera's (coded) size
  int outputWidth, outputHeight;    // the picture made
};

// One side of one case, set up once: Decode makes one picture.
class BenchJob {
 public:
  virtual ~BenchJob() = default;
  // False when the frame does not decode.
  virtual bool Decode() = 0;
  // Allocations made so far through the side's memory functions (ours only; the peer -1).
  virtual long Allocations() const = 0;
};

// Null (with a message) when the case cannot be set up.
std::unique_ptr<BenchJob> MakeBenchJob(const BenchCase& c, BenchSide side, std::string* error);

// The cases in the order the benchmark reports them.
const BenchCase* BenchCases(int* count);

// The case of that path and size name ("640x480", or "320x240->352x288" for the scaled ones).
const BenchCase* FindBenchCase(const std::string& path, const std::string& size);
std::string BenchSizeName(const BenchCase& c);

// Bytes of the camera frame's stream of the benchmark picture at width x height.
uint32_t BenchStreamBytes(int width, int height);
