// Decodes a number of frames of one benchmark case on one side, for instruction counts:
//   decoder_frames PATH SIZE ours|peer FRAMES
// (PATH and SIZE as decoder_bench names them, e.g. "i420 640x480"). One frame is decoded first
// to set everything up; the FRAMES frames after it run inside DecodeMeasuredFrames, the function
// callgrind.sh counts instructions in. Prints the allocations the measured frames made (ours).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/decoder/bench_paths.h"

extern "C" __attribute__((noinline)) int DecodeMeasuredFrames(BenchJob* job, int frames) {
  int failures = 0;
  for (int i = 0; i < frames; ++i) failures += job->Decode() ? 0 : 1;
  return failures;
}

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: decoder_frames PATH SIZE ours|peer FRAMES\n");
    return 2;
  }
  const BenchCase* c = FindBenchCase(argv[1], argv[2]);
  const std::string sideName = argv[3];
  const int frames = std::atoi(argv[4]);
  if (c == nullptr || (sideName != "ours" && sideName != "peer") || frames <= 0) {
    std::fprintf(stderr, "decoder_frames: unknown case %s %s %s %s\n", argv[1], argv[2], argv[3], argv[4]);
    return 2;
  }
  std::string error;
  auto job = MakeBenchJob(*c, sideName == "ours" ? BenchSide::ours : BenchSide::peer, &error);
  if (job == nullptr || !job->Decode()) {
    std::fprintf(stderr, "decoder_frames: %s\n", job == nullptr ? error.c_str() : "decode failed");
    return 1;
  }
  const long before = job->Allocations();
  if (DecodeMeasuredFrames(job.get(), frames) != 0) {
    std::fprintf(stderr, "decoder_frames: decode failed\n");
    return 1;
  }
  if (before >= 0) std::printf("allocations in %d frames: %ld\n", frames, job->Allocations() - before);
  return 0;
}
