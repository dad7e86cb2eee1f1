// kwj6 demo OUTDIR: builds the built-in sample frame (a generated scene encoded as a camera frame),
// decodes it with the capture driver's decoder straight to RGB and writes the picture as
// OUTDIR/sample.png, next to the source picture, the JPEG the frame was coded through and the
// camera frame itself.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "decoder/block_decoder.h"
#include "decoder/decode_frame.h"
#include "decoder/frame_format.h"
#include "tools/framesource/camera_frame_source.h"
#include "tools/kwj6/commands.h"

namespace {

bool WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f);
}

void* HeapAllocate(void*, size_t bytes) { return std::malloc(bytes); }
void HeapRelease(void*, void* block) { std::free(block); }

// Decodes the camera frame with the RGB decoder; the picture comes out top-down RGB.
bool DecodeToPicture(const EncodedFrame& frame, Picture* picture, std::string* error) {
  DecoderState* state = CreateDecoderState(kDriverVariant, {HeapAllocate, HeapRelease, nullptr});
  if (state == nullptr || !AllocDecoderBuffers(*state)) {
    DestroyDecoderState(state);
    *error = "out of memory";
    return false;
  }
  const uint8_t* f = frame.cameraFrame.data();
  const uint32_t readable = static_cast<uint32_t>(frame.cameraFrame.size()) - kCameraFrameStreamOffset;
  SetDecoderInput(*state, f + kCameraFrameStreamOffset, CameraFrameStreamLength(f), readable);
  const bool ok = SelectQuantSet(*state, CameraFrameSelector(f)) &&
                  SetDecodeGeometry(*state, frame.width, frame.height, kRgbLayout) &&
                  RunBlockDecoder(*state, kRgbDecoderKind);
  if (ok) {
    // The working frame holds bottom-up rows of blue, green, red.
    picture->width = frame.width;
    picture->height = frame.height;
    picture->rgb.resize(static_cast<size_t>(frame.width) * frame.height * 3);
    for (int y = 0; y < frame.height; ++y) {
      const uint8_t* row = state->lineTable[y];
      for (int x = 0; x < frame.width; ++x) {
        uint8_t* out = &picture->rgb[(static_cast<size_t>(y) * frame.width + x) * 3];
        out[0] = row[3 * x + 2];
        out[1] = row[3 * x + 1];
        out[2] = row[3 * x];
      }
    }
  } else {
    *error = "the sample frame did not decode";
  }
  FreeDecoderBuffers(*state);
  DestroyDecoderState(state);
  return ok;
}

}  // namespace

int RunDemoCommand(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kwj6 demo OUTDIR\n");
    return 2;
  }
  const std::filesystem::path out = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(out, ec);
  if (ec) {
    std::fprintf(stderr, "kwj6 demo: cannot create %s: %s\n", out.c_str(), ec.message().c_str());
    return 1;
  }
  std::string error;
  EncodedFrame frame;
  Picture decoded;
  if (!MakeSampleFrame(&frame, &error) || !DecodeToPicture(frame, &decoded, &error)) {
    std::fprintf(stderr, "kwj6 demo: %s\n", error.c_str());
    return 1;
  }
  const Picture source = MakeScene(frame.width, frame.height);
  const auto decodedPath = out / "sample.png";
  const auto sourcePath = out / "sample-source.png";
  const auto jpegPath = out / "sample.jpg";
  const auto framePath = out / "sample.camframe";
  if (!SavePng(decodedPath.string(), decoded, &error) || !SavePng(sourcePath.string(), source, &error) ||
      !WriteFile(jpegPath, frame.jpeg) || !WriteFile(framePath, frame.cameraFrame)) {
    std::fprintf(stderr, "kwj6 demo: cannot write to %s %s\n", out.c_str(), error.c_str());
    return 1;
  }
  std::printf("sample frame: %d x %d, quantisation set %d, stream length %u bytes\n", frame.width,
              frame.height, CameraFrameSelector(frame.cameraFrame.data()),
              CameraFrameStreamLength(frame.cameraFrame.data()));
  std::printf("decoded to RGB24, %.1f dB PSNR against the source picture\n",
              Psnr(decoded.rgb.data(), source.rgb.data(), source.rgb.size()));
  std::printf("decoded picture: %s\n", std::filesystem::absolute(decodedPath).c_str());
  std::printf("source picture:  %s\n", std::filesystem::absolute(sourcePath).c_str());
  std::printf("JPEG:            %s\n", std::filesystem::absolute(jpegPath).c_str());
  std::printf("camera frame:    %s\n", std::filesystem::absolute(framePath).c_str());
  return 0;
}
