// The decode entry: the decoder's working memory, its geometry and quantisation-set caches, and
// the two output paths that turn one camera frame into the client's RGB24 or "I420" picture.
//
// DecodeFrame selects the quantisation set the frame names, sets the decode geometry for the
// camera's size, runs the block decoder as planes or straight to RGB, then, where needed, repairs
// the listed defect pixels (at the camera's size), scales to the output size, lifts the luma by
// the gamma curve (at the output size) and converts to bottom-up RGB24.
//
// Output sizes and the camera size each is decoded from (128 x 96 only through the decompressor):
//   128 x 96 from 160 x 112 (stretch to 160 x 120, shrink);  160 x 120, 240 x 180 from 320 x 240
//   (shrink);  176 x 144 from 320 x 240 (shrink to 160 x 120, stretch);  320 x 240 (none);
//   352 x 288 from 320 x 240 (stretch);  640 x 480 (none).
//
// The decompressor uses the same library with a state of kCodecVariant (its own multipliers and
// its own chroma tables for ConvertPlanarToRgb24); both states may live in one process. Its
// AllocDecoderBuffers obtains only the working frame buffer, so DecodeFrame refuses it; the
// decompressor selects the quantisation set and the planar geometry itself, runs RunPlanarChain
// with buffers of its own and converts the result with ConvertStretchedPlanarToRgb24.
#pragma once

#include <cstdint>

#include "decoder/decode_settings.h"
#include "decoder/fourcc.h"
#include "decoder/decoder_state.h"

inline constexpr uint32_t kWorkingFrameSize = 2360320;  // a 1024 x 768 RGB24 frame
inline constexpr uint32_t kScratchSize = 921600;        // a 640 x 480 picture at 3 bytes per pixel

struct OutputSize {
  int16_t width, height;              // the picture a client asks for
  int16_t sourceWidth, sourceHeight;  // the camera frame it is made from
};

// The sizes the camera codes its frames at, smallest first (its modes 0, 1 and 2).
struct CodedSize {
  int16_t width, height;
};
inline constexpr CodedSize kCodedSizes[] = {{160, 112}, {320, 240}, {640, 480}};

// Every output size the decoder makes, with its camera size.
inline constexpr OutputSize kOutputSizes[] = {
    {128, 96, 160, 112},  {160, 120, 320, 240}, {176, 144, 320, 240}, {240, 180, 320, 240},
    {320, 240, 320, 240}, {352, 288, 320, 240}, {640, 480, 640, 480},
};

// The entry of kOutputSizes for width x height; null for another size.
const OutputSize* FindOutputSize(int32_t width, int32_t height);

// One-time set-up of a state: the working frame buffer and, for the driver's variant, scratch
// buffers A and B and the RGB decoder's colour tables; the keys reset; the planar-to-RGB tables
// built with the variant's chroma tables. On any allocation failure everything obtained is
// released and the result is false.
bool AllocDecoderBuffers(DecoderState& state);
// Releases the buffers and tables AllocDecoderBuffers obtained and clears the references.
void FreeDecoderBuffers(DecoderState& state);

// Makes quantisation set 0 to 3 current, rebuilding the dequantisation multipliers when it is not
// already current. Another set fails and does not become current.
bool SelectQuantSet(DecoderState& state, int32_t set);

// Makes (width, height, layout) current and fills the line table; true at once when width and
// layout (and so the height that goes with the width) are already current. Width 160, 320 or 640 (planar and RGB) or 1024 (RGB only) with its
// height (112, 240, 480, 768). Anything else fails and leaves no current geometry.
bool SetDecodeGeometry(DecoderState& state, int32_t width, int32_t height, int32_t layout);

// Decodes `length` bytes (the stored stream length, the reader's bound) of the stream at `stream`
// with the decoder of the given kind into the working frame buffer, and on success copies the
// result to destination: width x height x 3 bytes for kind 0, width x height x 3/2 for kind 1.
// `readable` is how many bytes the caller's buffer holds from `stream` on; the reader never reads
// beyond them. Any other kind fails; on failure nothing is copied.
bool RunDecoder(DecoderState& state, const uint8_t* stream, uint32_t length, uint32_t readable,
                uint8_t* destination, int32_t kind);

// The entry point. frame is the camera frame, frameSize the bytes its buffer holds (its stored
// stream length when the capture driver assembled it). FourCC 0 goes to DecodeFrameRgb24, "I420"
// and "IYUV" to DecodeFrameI420; any other FourCC returns true and writes nothing.
// Failures: a frame too short for its head, a selector above 3, or absent buffers return false
// with the byte count unwritten; a rejected geometry, a stream that does not decode, or an output
// size no path can make (RGB24 through planes: odd, or larger than a scratch buffer; planar: not
// positive) return false with a byte count of 0. Another output size that the scaler does not
// know succeeds with the output size's byte count, the scaler having written nothing.
bool DecodeFrame(DecoderState& state, const DecodeSettings& settings, const uint8_t* frame,
                 uint32_t frameSize, uint8_t* output, uint32_t* bytesWritten, int32_t sourceWidth,
                 int32_t sourceHeight, int32_t outputWidth, int32_t outputHeight, uint32_t fourCc);

// The compressed stream of one frame: its start, the stored stream length (the reader's bound)
// and how many bytes the caller's buffer holds from the start on.
struct FrameStream {
  const uint8_t* start;
  uint32_t length;
  uint32_t readable;
};

// Where the planar chain puts its pictures.
struct PlanarChain {
  uint8_t* coded;             // the planes at the camera size: the decoder's destination
  uint8_t* between;           // the 160 x 120 intermediate of the 128- and 176-wide chains
  uint8_t* scaled;            // the planes at the output size, when it is not the camera size
  const uint8_t* gammaTable;  // lifts the luma at the output size; null: no gamma stage
  // Whether nothing looks at chain.coded after a run that failed (a buffer of the caller's own
  // that every successful run fills before it is read): the decoder then writes the planes
  // straight into it instead of into its working frame and copying them on success.
  bool codedIsScratch;
};

// The planar chain of both decoders, with the planar geometry of the camera size current:
// decodes the stream into chain.coded (after a run that failed it holds what it held before, or,
// with codedIsScratch, the macroblocks placed before the failure), repairs the listed defect
// pixels there (also after a run that failed, over whatever the destination holds), and after a successful run scales to the
// output size into chain.scaled and lifts the luma by chain.gammaTable. Returns the planes at
// the output size (chain.coded when it is the camera size), or null when the stream did not
// decode. An output size the scaler does not know leaves chain.scaled as it was. rowGroup (when
// not null) receives the groups of luma rows, each ending in a repeated row, of the returned planes
// (decoder/scaling.h, RepeatedRowGroup; 0 when none repeats), for ConvertStretchedPlanarToRgb24.
const uint8_t* RunPlanarChain(DecoderState& state, const DecodeSettings& settings,
                              const FrameStream& stream, const PlanarChain& chain,
                              int32_t sourceWidth, int32_t sourceHeight, int32_t outputWidth,
                              int32_t outputHeight, int32_t* rowGroup = nullptr);

// Planar output: outputWidth x outputHeight x 3/2 bytes. At the camera size the planes are
// decoded into the working frame and copied into the client's buffer on success; a scaled output
// is made from the camera-size planes in scratch A (decoded into scratch B, and the two buffers
// change places when the run succeeds, so that a failed run leaves scratch A as it was).
bool DecodeFrameI420(DecoderState& state, const DecodeSettings& settings, const uint8_t* frame,
                     uint32_t frameSize, uint8_t* output, uint32_t* bytesWritten,
                     int32_t sourceWidth, int32_t sourceHeight, int32_t outputWidth,
                     int32_t outputHeight);

// RGB24 output: outputWidth x outputHeight x 3 bytes, bottom-up. Decodes straight to RGB when the
// sizes are equal and neither gamma nor the defect list is on; otherwise through planes, which
// end in scratch A and are converted from there (at the camera size decoded into scratch B, which
// becomes scratch A when the run succeeds; scaled from scratch B into scratch A otherwise). When
// the chain starts by shrinking by 2 both ways (to 160 x 120 and 176 x 144 from 320 x 240) and the
// defect list is not active, the decoder keeps only the samples that shrink keeps and decodes
// straight to the half size into scratch B: the same planes in scratch A.
bool DecodeFrameRgb24(DecoderState& state, const DecodeSettings& settings, const uint8_t* frame,
                      uint32_t frameSize, uint8_t* output, uint32_t* bytesWritten,
                      int32_t sourceWidth, int32_t sourceHeight, int32_t outputWidth,
                      int32_t outputHeight);
