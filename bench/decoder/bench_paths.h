// The decode paths the decoder benchmarks measure, each for our decoder and for its peer,
// libjpeg-turbo (TurboJPEG in its fastest configuration, TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE),
// decoding the same picture: ours from the camera frame, the peer from the JPEG the camera frame
// was taken from.
//
//   rgb24-direct  DecodeFrame to RGB24 at the camera's size: the RGB decoder converting on the spot
//   rgb24-planes  DecodeFrame to RGB24 at the camera's size through planes, the route it takes
//                 when gamma or the defect filter is on: the planar decoder straight into scratch
//                 B, which then becomes scratch A, and ConvertPlanarToRgb24 with the driver's
//                 tables (a defect list that is on but repairs nothing chooses the route)
//   i420          DecodeFrame to "I420" at the camera's size    (peer: tjDecompressToYUVPlanes)
//   codec         ICM_DECOMPRESS of a "KWJ6" sample through the decompressor zr415dec, loaded by
//                 the video compression manager stand-in
//   rgb24-scaled, i420-scaled  DecodeFrame from 320 x 240 to 352 x 288 or 160 x 120; the peer
//                 decodes to 160 x 120 with its 1/2 scaling, and to 320 x 240 for 352 x 288,
//                 which it cannot make
// Every RGB output is bottom-up BGR, as ours.
//
// The picture is the generated scene or a photograph (PNG or PPM) made to the camera's size:
// cut to the size's aspect ratio around its centre, then each pixel the mean of the source pixels
// it covers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/framesource/camera_frame_source.h"
#include "tools/framesource/picture.h"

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

// Null (with a message) when the case cannot be set up. The frame must outlive the job.
std::unique_ptr<BenchJob> MakeBenchJob(const BenchCase& c, const EncodedFrame& frame, BenchSide side,
                                       std::string* error);

// The paths of a camera size: the four at that size, and for 320 x 240 the four scaled ones too.
std::vector<BenchCase> BenchCasesOf(int width, int height);

// The cases of every camera size the benchmark reports by default (640 x 480, 320 x 240).
std::vector<BenchCase> DefaultBenchCases();

// The case of that path and size name ("640x480", or "320x240->352x288" for the scaled ones);
// false when there is none.
bool FindBenchCase(const std::string& path, const std::string& size, BenchCase* found);
std::string BenchSizeName(const BenchCase& c);

// A picture the benchmark codes: the generated scene (empty source) or a photograph.
struct BenchPicture {
  std::string name;  // the file name without its folder and extension, or "scene"
  Picture source;    // empty for the scene
};

// The scene, or the picture in that file (PNG or PPM); false with a message when it cannot be read.
BenchPicture SceneBenchPicture();
bool LoadBenchPicture(const std::string& path, BenchPicture* out, std::string* error);
// The PNG and PPM files of a folder, in name order (a file is itself).
std::vector<std::string> PictureFilesOf(const std::string& path);

// The picture at width x height (the scene is generated at that size; a photograph is cut to the
// aspect ratio and averaged down, or up, to it).
Picture PictureAtSize(const BenchPicture& picture, int width, int height);

// The median of the values (the mean of the middle two for an even count); v is not empty.
double MedianOf(std::vector<double> v);

// The camera frame and JPEG of the picture at width x height with quantisation set 0 to 3.
bool EncodeBenchFrame(const BenchPicture& picture, int width, int height, int quantSet, EncodedFrame* out,
                      std::string* error);
