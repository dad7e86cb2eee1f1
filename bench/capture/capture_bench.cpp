// capture_bench [--frames N] [--size WxH] [--scene PICTURE]: frames per second of the main job
// (RunCapture, as kwj6 capture runs it) writing PNGs, writing one RGB24 AVI file and writing
// nothing, against the decoder's own rate (DecodeFrame to RGB24) on the camera frames of the
// same scene, all measured in this run; and each against the camera's 30 frames a second.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>

#include "decoder/decode_frame.h"
#include "decoder/decoder_state.h"
#include "driver/guids.h"
#include "tools/capture/capture_session.h"
#include "tools/capture/scene_player.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The decoder alone: the scene's camera frames, one after another as the camera sends them,
// decoded at the output size into one picture buffer.
double DecoderRate(const CaptureOptions& options) {
  ScenePlayer player;
  std::string error;
  if (!LoadScene(options, &player, &error)) {
    std::fprintf(stderr, "capture_bench: %s\n", error.c_str());
    std::exit(1);
  }
  const int positions = std::min(options.frames, player.positions);
  std::vector<std::vector<uint8_t>> frames;
  for (int i = 0; i < positions; ++i) frames.push_back(CameraFrame(player, i, 1023).cameraFrame);
  DecoderAllocator heap = {[](void*, size_t n) { return std::malloc(n); }, [](void*, void* p) { std::free(p); }, nullptr};
  DecoderState* state = CreateDecoderState(kDriverVariant, heap);
  AllocDecoderBuffers(*state);
  std::vector<uint8_t> picture(static_cast<size_t>(options.width) * options.height * 3);
  const DecodeSettings noFilters{};
  const auto started = std::chrono::steady_clock::now();
  int decoded = 0;
  for (int i = 0; i < options.frames; ++i) {
    const std::vector<uint8_t>& frame = frames[static_cast<size_t>(i % positions)];
    uint32_t written = 0;
    decoded += DecodeFrame(*state, noFilters, frame.data(), static_cast<uint32_t>(frame.size()), picture.data(), &written,
                           player.cameraWidth, player.cameraHeight, options.width, options.height, kFourCcRgb24);
  }
  const double seconds = Seconds(started);
  DestroyDecoderState(state);
  if (decoded != options.frames) {
    std::fprintf(stderr, "capture_bench: %d of %d frames decoded\n", decoded, options.frames);
    std::exit(1);
  }
  return options.frames / seconds;
}

// The main job once; its rate in frames per second.
double CaptureRate(CaptureOptions options, const std::string& folder, const std::string& video) {
  options.outputDir = folder;
  options.video = video;
  if (!folder.empty()) std::filesystem::create_directories(folder);
  CaptureReport report;
  std::string error;
  const auto started = std::chrono::steady_clock::now();
  const bool ran = RunCapture(options, &report, &error);
  const double seconds = Seconds(started);
  if (!folder.empty()) std::filesystem::remove_all(folder);
  if (!ran || !report.Consistent() || report.framesDelivered != options.frames) {
    std::fprintf(stderr, "capture_bench: the capture failed: %s\n%s", error.c_str(), DescribeCapture(report).c_str());
    std::exit(1);
  }
  return options.frames / seconds;
}

}  // namespace

int main(int argc, char** argv) {
  CaptureOptions options;
  options.width = 640;
  options.height = 480;
  options.frames = 300;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--frames") == 0) options.frames = std::atoi(argv[i + 1]);
    else if (std::strcmp(argv[i], "--scene") == 0) options.scene = argv[i + 1];
    else if (std::strcmp(argv[i], "--size") == 0) std::sscanf(argv[i + 1], "%dx%d", &options.width, &options.height);
    else {
      std::fprintf(stderr, "usage: capture_bench [--frames N] [--size WxH] [--scene PICTURE]\n");
      return 2;
    }
  }
  if (options.frames < 1) return 2;
  const std::string folder =
      (std::filesystem::temp_directory_path() / ("capture_bench_" + std::to_string(getpid()))).string();
  std::printf("%d frames of %dx%d rgb24, %s scene\n", options.frames, options.width, options.height,
              options.scene.empty() ? "the built-in" : options.scene.c_str());
  const double decoder = DecoderRate(options);
  struct Case {
    const char* name;
    double rate;
  } cases[] = {
      {"main job, PNG files", CaptureRate(options, folder, "")},
      {"main job, one AVI file", CaptureRate(options, folder, "avi")},
      {"main job, no files", CaptureRate(options, "", "")},
      {"decoder alone (DecodeFrame)", decoder},
  };
  std::printf("%-30s %12s %18s %16s\n", "case", "frames/s", "ratio to decoder", "ratio to camera");
  for (const Case& c : cases) {
    std::printf("%-30s %12.1f %18.3f %16.2f\n", c.name, c.rate, c.rate / decoder, c.rate / 30.0);
  }
  return 0;
}
