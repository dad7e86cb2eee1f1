// DecodeFrame from a 320 x 240 camera frame to the 352 x 288 and 160 x 120 outputs, as RGB24 and
// as I420 (decode, scaling, conversion), against libjpeg-turbo decoding the same picture's JPEG
// into the same output in the same run: at 160 x 120 with its own 1/2 scaling, at 352 x 288 (which
// it cannot make) at 320 x 240.
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/decoder/bench_support.h"
#include "bench/decoder/decode_frame_bench.h"
#include "decoder/decode_frame.h"

namespace {

// Both sides take their input from this one cached frame: DecodeFrameBench its camera frame,
// TurboBench its JPEG.
const EncodedFrame& Frame320() { return BenchFrame(320, 240); }

// The name is also the tail of both benchmark names, and the report looks the timings up by it, so
// it must be unique in kOutputs.
struct Output {
  const char* name;
  int width, height;
  uint32_t fourCc;
};

constexpr Output kOutputs[] = {
    {"352x288/rgb24", 352, 288, kFourCcRgb24},
    {"352x288/i420", 352, 288, kFourCcI420},
    {"160x120/rgb24", 160, 120, kFourCcRgb24},
    {"160x120/i420", 160, 120, kFourCcI420},
};

void DecodeFrameBench(benchmark::State& bench, const Output& o) {
  DecoderState* state = CreateDecoderState(kDriverVariant, HeapAllocator());
  if (state == nullptr || !AllocDecoderBuffers(*state)) {
    bench.SkipWithError("decoder set-up failed");
    DestroyDecoderState(state);
    return;
  }
  const std::vector<uint8_t>& f = Frame320().cameraFrame;
  // Sized for RGB24; I420 fills only the first half.
  std::vector<uint8_t> out(o.width * o.height * 3);
  const DecodeSettings settings{};
  // The decoder, its buffers and the output are made before this loop, so only the DecodeFrame
  // calls are timed.
  for (auto _ : bench) {
    uint32_t written = 0;
    if (!DecodeFrame(*state, settings, f.data(), static_cast<uint32_t>(f.size()), out.data(), &written, 320, 240,
                     o.width, o.height, o.fourCc)) {
      bench.SkipWithError("decode failed");
    }
    // Keeps the compiler from treating the decoded picture as unused.
    benchmark::DoNotOptimize(out[0]);
  }
  FreeDecoderBuffers(*state);
  DestroyDecoderState(state);
}

// libjpeg-turbo at its fastest, to the output size where its scaling reaches it (160 x 120) or to
// the frame's own size.
void TurboBench(benchmark::State& bench, const Output& o) {
  // A width below 320 selects the output size, here 160 x 120; the 352 x 288 outputs fall back to
  // 320 x 240.
  const bool scaled = o.width < 320;
  const int w = scaled ? o.width : 320, h = scaled ? o.height : 240;
  tjhandle handle = tjInitDecompress();
  const std::vector<uint8_t>& jpeg = Frame320().jpeg;
  std::vector<uint8_t> out(w * h * 3);
  // Offsets for I420 planes packed one after another. At 320 x 240 they are 0, 76800 and 96000,
  // and the data ends at 115200, within the 230400 bytes reserved.
  unsigned char* plane[3] = {out.data(), out.data() + w * h, out.data() + w * h * 5 / 4};
  int strides[3] = {w, w / 2, w / 2};
  const int flags = TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE;
  for (auto _ : bench) {
    const int result =
        o.fourCc == kFourCcI420
            ? tjDecompressToYUVPlanes(handle, jpeg.data(), static_cast<unsigned long>(jpeg.size()), plane, w,
                                      strides, h, flags)
            : tjDecompress2(handle, jpeg.data(), static_cast<unsigned long>(jpeg.size()), out.data(), w, 0, h,
                            TJPF_BGR, flags | TJFLAG_BOTTOMUP);
    if (result != 0) bench.SkipWithError(tjGetErrorStr2(handle));
    benchmark::DoNotOptimize(out[0]);
  }
  tjDestroy(handle);
}

}  // namespace

// The name prefixes and the microsecond unit are set here. PrintDecodeFrameRatios builds the same
// names again, so a prefix changed in one place must be changed in the other, or the ratio lines
// disappear.
void RegisterDecodeFrameBenchmarks() {
  for (const Output& o : kOutputs) {
    benchmark::RegisterBenchmark((std::string("DecodeFrame/320x240->") + o.name).c_str(), DecodeFrameBench, o)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((std::string("libjpeg-turbo/320x240->") + o.name).c_str(), TurboBench, o)
        ->Unit(benchmark::kMicrosecond);
  }
}

void PrintDecodeFrameRatios(const std::map<std::string, double>& seconds) {
  std::printf("\n320 x 240 frame, %zu bytes of stream (scene, set 3), through DecodeFrame\n",
              Frame320().cameraFrame.size());
  for (const Output& o : kOutputs) {
    const auto ours = seconds.find(std::string("DecodeFrame/320x240->") + o.name);
    const auto peer = seconds.find(std::string("libjpeg-turbo/320x240->") + o.name);
    // An output is left out unless both of its timings are present, for example when only some of
    // the benchmarks were run.
    if (ours == seconds.end() || peer == seconds.end()) continue;
    // Throughput is the inverse of time, so the peer's time is divided by ours: 200 us against 100
    // us prints 2.00, meaning ours is twice as fast.
    std::printf("%-14s throughput ours / libjpeg-turbo (%s): %.2f\n", o.name,
                o.width < 320 ? "its 1/2 scaling" : "at 320 x 240, no scaling", peer->second / ours->second);
  }
}
