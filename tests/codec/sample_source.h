// "KWJ6" samples as the capture driver delivers them (FrameHeader + camera frame, made by the
// frame-format code from camera frames that libjpeg-turbo encoded from generated pictures), and
// the reference decode of the decoder library's decompressor variant.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "decoder/decode_frame.h"
#include "decoder/frame_format.h"
#include "decoder/gamma.h"
#include "decoder/planar_to_rgb.h"
#include "tools/framesource/camera_frame_source.h"
#include "tools/framesource/picture.h"

struct Sample {
  std::vector<uint8_t> bytes;  // 172 + L
  std::vector<uint8_t> jpeg;   // the JPEG the camera frame was taken from
};

// The coded size the camera sends for an output width.
inline void CodedSizeFor(int width, int* codedWidth, int* codedHeight) {
  *codedWidth = *codedHeight = 0;
  for (const OutputSize& s : kOutputSizes)
    if (s.width == width) {
      *codedWidth = s.sourceWidth;
      *codedHeight = s.sourceHeight;
    }
}

inline Sample MakeSample(const Picture& picture, int quantSet, uint8_t gammaLevel) {
  EncodedFrame frame;
  std::string error;
  Sample sample;
  if (!EncodeCameraFrame(picture, quantSet, &frame, &error)) return sample;
  sample.bytes.resize(kFrameHeaderSize + frame.cameraFrame.size());
  DeliverCompressedFrame(frame.cameraFrame.data(), static_cast<uint32_t>(frame.cameraFrame.size()), gammaLevel, 0,
                         sample.bytes.data(), static_cast<uint32_t>(sample.bytes.size()));
  sample.jpeg = frame.jpeg;
  return sample;
}

// What the decoder library's decompressor variant makes of the sample at width × height: its
// planar output path (given the scratch buffers the codec variant does without, and the gamma
// curve of the header's level from the library's curve table), then the conversion with the
// variant's own tables. Empty when it does not decode.
inline std::vector<uint8_t> ReferenceDecode(const std::vector<uint8_t>& sample, int width, int height) {
  auto allocate = [](void*, size_t n) { return std::malloc(n); };
  auto release = [](void*, void* p) { std::free(p); };
  const DecoderAllocator allocator = {allocate, release, nullptr};
  DecoderState* state = CreateDecoderState(kCodecVariant, allocator);
  std::vector<uint8_t> rgb;
  AcceptedFrame frame;
  int codedWidth = 0, codedHeight = 0;
  CodedSizeFor(width, &codedWidth, &codedHeight);
  if (state != nullptr && AllocDecoderBuffers(*state) &&
      AcceptDeliveredFrame(sample.data(), static_cast<uint32_t>(sample.size()), &frame) == kFrameAccepted) {
    state->scratchA = static_cast<uint8_t*>(std::malloc(kScratchSize));
    state->scratchB = static_cast<uint8_t*>(std::malloc(kScratchSize));
    SetGammaLevel(state->gamma, frame.settings, frame.settings.gammaLevel);
    std::vector<uint8_t> planes(static_cast<size_t>(width * height * 3 / 2));
    uint32_t written = 0;
    if (DecodeFrameI420(*state, frame.settings, sample.data() + kFrameHeaderSize,
                        static_cast<uint32_t>(sample.size() - kFrameHeaderSize), planes.data(), &written, codedWidth,
                        codedHeight, width, height) &&
        written == planes.size()) {
      rgb.resize(static_cast<size_t>(width * height * 3));
      ConvertPlanarToRgb24(state->planarToRgb, planes.data(), rgb.data(), width, height);
    }
  }
  if (state != nullptr) {
    FreeDecoderBuffers(*state);
    DestroyDecoderState(state);
  }
  return rgb;
}
