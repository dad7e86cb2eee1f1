// Decodes one 640 x 480 camera frame (the generated scene, quantisation set 3) to planes and to
// RGB with the capture driver's decoder (RunDecoder, into the caller's buffer), and the same
// picture's JPEG with libjpeg-turbo's TurboJPEG API in its fastest configuration
// (TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE), to planes and to bottom-up BGR like ours. Prints the throughput ratio ours / libjpeg-turbo for each output.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/decoder/bench_support.h"
#include "bench/decoder/decode_frame_bench.h"
#include "decoder/decode_frame.h"
#include "decoder/frame_format.h"
#include "tools/framesource/camera_frame_source.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

const EncodedFrame& Frame() { return BenchFrame(kWidth, kHeight); }

void OursBench(benchmark::State& bench, int32_t kind) {
  DecoderState* state = CreateDecoderState(kDriverVariant, HeapAllocator());
  if (state == nullptr || !AllocDecoderBuffers(*state) || !SelectQuantSet(*state, 3) ||
      !SetDecodeGeometry(*state, kWidth, kHeight, kind)) {
    bench.SkipWithError("decoder set-up failed");
    return;
  }
  const std::vector<uint8_t>& f = Frame().cameraFrame;
  const uint32_t readable = static_cast<uint32_t>(f.size()) - kCameraFrameStreamOffset;
  // Into the caller's buffer, as the capture driver's direct path delivers it.
  std::vector<uint8_t> out(kWidth * kHeight * 3);
  for (auto _ : bench) {
    if (!RunDecoder(*state, f.data() + kCameraFrameStreamOffset, CameraFrameStreamLength(f.data()), readable,
                    out.data(), kind)) {
      bench.SkipWithError("decode failed");
    }
    benchmark::DoNotOptimize(out[0]);
  }
  FreeDecoderBuffers(*state);
  DestroyDecoderState(state);
}

void TurboBench(benchmark::State& bench, bool planes) {
  tjhandle handle = tjInitDecompress();
  const std::vector<uint8_t>& jpeg = Frame().jpeg;
  std::vector<uint8_t> out(kWidth * kHeight * 3);
  unsigned char* plane[3] = {out.data(), out.data() + kWidth * kHeight, out.data() + kWidth * kHeight * 5 / 4};
  int strides[3] = {kWidth, kWidth / 2, kWidth / 2};
  const int flags = TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE;
  for (auto _ : bench) {
    const int result =
        planes ? tjDecompressToYUVPlanes(handle, jpeg.data(), static_cast<unsigned long>(jpeg.size()), plane,
                                         kWidth, strides, kHeight, flags)
               : tjDecompress2(handle, jpeg.data(), static_cast<unsigned long>(jpeg.size()), out.data(), kWidth,
                               0, kHeight, TJPF_BGR, flags | TJFLAG_BOTTOMUP);
    if (result != 0) bench.SkipWithError(tjGetErrorStr2(handle));
    benchmark::DoNotOptimize(out[0]);
  }
  tjDestroy(handle);
}

// Keeps the time per iteration of every run for the ratios printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> seconds;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
        seconds[run.benchmark_name()] = run.real_accumulated_time / static_cast<double>(run.iterations);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("ours/planar", OursBench, kPlanarDecoderKind)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("ours/rgb24", OursBench, kRgbDecoderKind)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("libjpeg-turbo/planar", TurboBench, true)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("libjpeg-turbo/rgb24", TurboBench, false)->Unit(benchmark::kMicrosecond);
  RegisterDecodeFrameBenchmarks();
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n640 x 480 frame, %zu bytes of stream (scene, set 3)\n", Frame().cameraFrame.size());
  for (const char* output : {"planar", "rgb24"}) {
    const auto ours = reporter.seconds.find(std::string("ours/") + output);
    const auto peer = reporter.seconds.find(std::string("libjpeg-turbo/") + output);
    if (ours == reporter.seconds.end() || peer == reporter.seconds.end()) continue;
    std::printf("%-6s throughput ours / libjpeg-turbo (TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE): %.2f\n", output,
                peer->second / ours->second);
  }
  PrintDecodeFrameRatios(reporter.seconds);
  benchmark::Shutdown();
  return 0;
}
