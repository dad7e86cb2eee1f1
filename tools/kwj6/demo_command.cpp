// kwj6 demo OUTDIR: builds the built-in sample frame (a generated scene encoded as a camera frame)
// and writes the source picture, the JPEG it was coded through and the frame to OUTDIR.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "decoder/frame_format.h"
#include "tools/framesource/camera_frame_source.h"
#include "tools/kwj6/commands.h"

namespace {

bool WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f);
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
  if (!MakeSampleFrame(&frame, &error)) {
    std::fprintf(stderr, "kwj6 demo: %s\n", error.c_str());
    return 1;
  }
  const Picture source = MakeScene(frame.width, frame.height);
  const auto sourcePath = out / "sample-source.png";
  const auto jpegPath = out / "sample.jpg";
  const auto framePath = out / "sample.camframe";
  if (!SavePng(sourcePath.string(), source, &error) || !WriteFile(jpegPath, frame.jpeg) ||
      !WriteFile(framePath, frame.cameraFrame)) {
    std::fprintf(stderr, "kwj6 demo: cannot write to %s %s\n", out.c_str(), error.c_str());
    return 1;
  }
  std::printf("sample frame: %d x %d, quantisation set %d, stream length %u bytes\n", frame.width,
              frame.height, CameraFrameSelector(frame.cameraFrame.data()),
              CameraFrameStreamLength(frame.cameraFrame.data()));
  std::printf("source picture: %s\n", std::filesystem::absolute(sourcePath).c_str());
  std::printf("JPEG:           %s\n", std::filesystem::absolute(jpegPath).c_str());
  std::printf("camera frame:   %s\n", std::filesystem::absolute(framePath).c_str());
  return 0;
}
