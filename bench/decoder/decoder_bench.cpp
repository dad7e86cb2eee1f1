// Decoder throughput against libjpeg-turbo in one run: every case of bench_paths.h for both sides,
// then a table of ours / libjpeg-turbo throughput (above 1: ours is faster; the median of the
// repetitions when --benchmark_repetitions is given) and our allocations per frame, counted over
// the measured frames.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/decoder/bench_paths.h"

namespace {

std::string BenchName(const BenchCase& c, BenchSide side) {
  return std::string(side == BenchSide::ours ? "ours/" : "libjpeg-turbo/") + c.path + "/" + BenchSizeName(c);
}

// Allocations per measured frame of our side, by benchmark name.
std::map<std::string, double> g_allocationsPerFrame;

void Run(benchmark::State& bench, const BenchCase& c, BenchSide side) {
  std::string error;
  std::unique_ptr<BenchJob> job = MakeBenchJob(c, side, &error);
  if (job == nullptr) {
    bench.SkipWithError(error.c_str());
    return;
  }
  if (!job->Decode()) {  // the first frame may set things up
    bench.SkipWithError("decode failed");
    return;
  }
  const long before = job->Allocations();
  long frames = 0;
  for (auto _ : bench) {
    if (!job->Decode()) bench.SkipWithError("decode failed");
    ++frames;
  }
  if (side == BenchSide::ours && frames > 0)
    g_allocationsPerFrame[BenchName(c, side)] = static_cast<double>(job->Allocations() - before) / frames;
}

// Keeps the time per iteration of every run (each repetition) for the ratios printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, std::vector<double>> seconds;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && run.iterations > 0 && !run.error_occurred)
        seconds[run.run_name.str()].push_back(run.real_accumulated_time / static_cast<double>(run.iterations));
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // The median over the repetitions; 0 when the benchmark did not run.
  double Median(const std::string& name) const {
    const auto found = seconds.find(name);
    if (found == seconds.end() || found->second.empty()) return 0;
    std::vector<double> v = found->second;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
  }
};

}  // namespace

int main(int argc, char** argv) {
  int count = 0;
  const BenchCase* cases = BenchCases(&count);
  for (int i = 0; i < count; ++i) {
    for (BenchSide side : {BenchSide::ours, BenchSide::peer}) {
      benchmark::RegisterBenchmark(BenchName(cases[i], side).c_str(), Run, cases[i], side)
          ->Unit(benchmark::kMicrosecond);
    }
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\nScene, quantisation set 3: %u stream bytes at 640 x 480, %u at 320 x 240.\n",
              BenchStreamBytes(640, 480), BenchStreamBytes(320, 240));
  std::printf("Throughput ours / libjpeg-turbo (TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE), same run:\n");
  std::printf("%-14s %-18s %10s %10s %7s %12s\n", "path", "size", "ours us", "peer us", "ratio", "allocs/frame");
  for (int i = 0; i < count; ++i) {
    const BenchCase& c = cases[i];
    const double ours = reporter.Median(BenchName(c, BenchSide::ours));
    const double peer = reporter.Median(BenchName(c, BenchSide::peer));
    if (ours == 0 || peer == 0) continue;
    std::printf("%-14s %-18s %10.1f %10.1f %7.2f %12.2f\n", c.path.c_str(), BenchSizeName(c).c_str(), ours * 1e6,
                peer * 1e6, peer / ours, g_allocationsPerFrame[BenchName(c, BenchSide::ours)]);
  }
  benchmark::Shutdown();
  return 0;
}
