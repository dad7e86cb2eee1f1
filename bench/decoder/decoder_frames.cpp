// Decodes a number of frames of one benchmark case on one side, for instruction counts:
//   decoder_frames PATH SIZE ours|peer FRAMES [--picture FILE] [--set N]
// (PATH and SIZE as decoder_bench names them, e.g. "i420 640x480"; the generated scene and
// quantisation set 3 unless a picture or set is given). One frame is decoded first to set
// everything up; the FRAMES frames after it run inside DecodeMeasuredFrames, the function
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
  if (argc < 5 || argc % 2 == 0) {
    std::fprintf(stderr, "usage: decoder_frames PATH SIZE ours|peer FRAMES [--picture FILE] [--set N]\n");
    return 2;
  }
  BenchCase c;
  const bool known = FindBenchCase(argv[1], argv[2], &c);
  const std::string sideName = argv[3];
  const int frames = std::atoi(argv[4]);
  if (!known || (sideName != "ours" && sideName != "peer") || frames <= 0) {
    std::fprintf(stderr, "decoder_frames: unknown case %s %s %s %s\n", argv[1], argv[2], argv[3], argv[4]);
    return 2;
  }
  BenchPicture picture = SceneBenchPicture();
  int set = 3;
  std::string error;
  for (int i = 5; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--picture") {
      if (!LoadBenchPicture(argv[i + 1], &picture, &error)) {
        std::fprintf(stderr, "decoder_frames: %s\n", error.c_str());
        return 1;
      }
    } else if (option == "--set") {
      set = std::atoi(argv[i + 1]);
    } else {
      std::fprintf(stderr, "decoder_frames: unknown option %s\n", option.c_str());
      return 2;
    }
  }
  EncodedFrame frame;
  if (!EncodeBenchFrame(picture, c.width, c.height, set, &frame, &error)) {
    std::fprintf(stderr, "decoder_frames: %s\n", error.c_str());
    return 1;
  }
  auto job = MakeBenchJob(c, frame, sideName == "ours" ? BenchSide::ours : BenchSide::peer, &error);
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
