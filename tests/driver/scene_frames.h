// Camera frames coded from the generated scene, and what the decoder makes of them outside the
// driver: the reference a delivered picture is compared with.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "decoder/decode_frame.h"
#include "decoder/frame_format.h"
#include "decoder/gamma.h"
#include "simcam/packets.h"
#include "tools/framesource/camera_frame_source.h"
#include "tools/framesource/picture.h"

namespace driver_test {

inline EncodedFrame SceneFrame(int width, int height, uint32_t seed = 1) {
  EncodedFrame frame;
  std::string error;
  EXPECT_TRUE(EncodeCameraFrame(MakeScene(width, height, seed), 3, &frame, &error)) << error;
  return frame;
}

// The raw frame the driver assembles from these packets: each packet's bytes after the
// sequence byte, the stream length stored in the head.
inline std::vector<uint8_t> RawFrame(const std::vector<simcam::Packet>& packets) {
  std::vector<uint8_t> raw;
  for (const auto& p : packets) raw.insert(raw.end(), p.data.begin() + 1, p.data.end());
  SetCameraFrameStreamLength(raw.data(), static_cast<uint32_t>(raw.size()));
  return raw;
}

// A decoder of the driver's variant of its own, on the heap.
class ReferenceDecoder {
 public:
  ReferenceDecoder() {
    DecoderAllocator heap = {[](void*, size_t n) { return std::malloc(n); }, [](void*, void* p) { std::free(p); },
                             nullptr};
    state_ = CreateDecoderState(kDriverVariant, heap);
    EXPECT_TRUE(state_ != nullptr && AllocDecoderBuffers(*state_));
  }
  ~ReferenceDecoder() { DestroyDecoderState(state_); }
  ReferenceDecoder(const ReferenceDecoder&) = delete;
  ReferenceDecoder& operator=(const ReferenceDecoder&) = delete;

  // The picture of `bytes` bytes the raw frame of a camera size decodes to at an output size
  // and encoding, with the gamma level given.
  std::vector<uint8_t> Decode(std::vector<uint8_t> raw, int cameraWidth, int cameraHeight, int width, int height,
                              uint32_t fourcc, size_t bytes, int gammaLevel = 0) {
    DecodeSettings settings{};
    SetGammaLevel(state_->gamma, settings, gammaLevel);
    std::vector<uint8_t> picture(bytes);
    uint32_t written = 0;
    EXPECT_TRUE(DecodeFrame(*state_, settings, raw.data(), static_cast<uint32_t>(raw.size()), picture.data(), &written,
                            cameraWidth, cameraHeight, width, height, fourcc));
    return picture;
  }

 private:
  DecoderState* state_ = nullptr;
};

}  // namespace driver_test
