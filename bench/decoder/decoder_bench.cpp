// Decoder throughput against libjpeg-turbo in one run, on the generated scene and on photographs:
//   decoder_bench [--picture FILE|FOLDER]... [--sizes 640x480,320x240] [--sets 0,1,2,3]
//                 [--paths rgb24-direct,...] [--rounds 7] [--round-ms 10] [--no-scene]
// Every picture is coded at every size and quantisation set asked for; each case (picture, set,
// path) runs in interleaved rounds: a round times a number of frames of ours and then as many of
// the peer's (the order alternates from round to round), and its ratio is the peer's time over
// ours (above 1: ours is faster). A case's ratio is the median of its rounds' ratios. Times are
// the thread's processor time, so that waiting for the processor on a loaded machine is not
// counted. The table gives the ratio of every case and then, per path, the worst and the median
// over the photographs (over the scene when no photograph is given), with our allocations per
// frame, counted over the measured frames.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/decoder/bench_paths.h"

namespace {

struct Options {
  std::vector<std::string> pictures;  // files and folders
  std::vector<std::pair<int, int>> sizes = {{640, 480}, {320, 240}};
  std::vector<int> sets = {0, 1, 2, 3};
  std::vector<std::string> paths;  // empty: all
  int rounds = 7;
  double roundSeconds = 0.010;
  bool scene = true;
};

std::vector<std::string> SplitList(const char* text) {
  std::vector<std::string> items;
  std::string item;
  for (const char* p = text;; ++p) {
    if (*p == ',' || *p == 0) {
      if (!item.empty()) items.push_back(item);
      item.clear();
      if (*p == 0) break;
    } else {
      item += *p;
    }
  }
  return items;
}

int Usage() {
  std::fprintf(stderr,
               "usage: decoder_bench [--picture FILE|FOLDER]... [--sizes WxH,...] [--sets N,...]\n"
               "                     [--paths PATH,...] [--rounds N] [--round-ms MS] [--no-scene]\n");
  return 2;
}

bool ParseOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (arg == "--no-scene") {
      o->scene = false;
      continue;
    }
    if (value == nullptr) return false;
    ++i;
    if (arg == "--picture") {
      o->pictures.push_back(value);
    } else if (arg == "--sizes") {
      o->sizes.clear();
      for (const std::string& s : SplitList(value)) {
        int w = 0, h = 0;
        if (std::sscanf(s.c_str(), "%dx%d", &w, &h) != 2) return false;
        o->sizes.push_back({w, h});
      }
    } else if (arg == "--sets") {
      o->sets.clear();
      for (const std::string& s : SplitList(value)) o->sets.push_back(std::atoi(s.c_str()));
    } else if (arg == "--paths") {
      o->paths = SplitList(value);
    } else if (arg == "--rounds") {
      o->rounds = std::max(1, std::atoi(value));
    } else if (arg == "--round-ms") {
      o->roundSeconds = std::max(0.1, std::atof(value)) / 1000;
    } else {
      return false;
    }
  }
  return true;
}

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Seconds for `frames` decodes; negative when one failed.
double TimeFrames(BenchJob& job, long frames) {
  const double start = ThreadSeconds();
  for (long i = 0; i < frames; ++i) {
    if (!job.Decode()) return -1;
  }
  return ThreadSeconds() - start;
}

struct CaseResult {
  bool ok = false;
  double ratio = 0;           // median of the rounds' peer / ours
  double oursUs = 0, peerUs = 0;  // medians of the time per frame
  double allocationsPerFrame = 0;
  std::string error;
};

CaseResult RunCase(const BenchCase& c, const EncodedFrame& frame, const Options& o) {
  CaseResult result;
  std::unique_ptr<BenchJob> ours = MakeBenchJob(c, frame, BenchSide::ours, &result.error);
  std::unique_ptr<BenchJob> peer = ours ? MakeBenchJob(c, frame, BenchSide::peer, &result.error) : nullptr;
  if (ours == nullptr || peer == nullptr) return result;
  // The first frames set things up; then as many frames per round as the slower side makes in
  // the round's time.
  if (TimeFrames(*ours, 1) < 0 || TimeFrames(*peer, 1) < 0) {
    result.error = "decode failed";
    return result;
  }
  const double once = std::max(TimeFrames(*ours, 3), TimeFrames(*peer, 3)) / 3;
  const long frames = std::max(1L, static_cast<long>(o.roundSeconds / std::max(once, 1e-7)));
  const long allocationsBefore = ours->Allocations();
  std::vector<double> ratios, oursUs, peerUs;
  for (int round = 0; round < o.rounds; ++round) {
    double a, b;
    if (round % 2 == 0) {
      a = TimeFrames(*ours, frames);
      b = TimeFrames(*peer, frames);
    } else {
      b = TimeFrames(*peer, frames);
      a = TimeFrames(*ours, frames);
    }
    if (a <= 0 || b <= 0) {
      result.error = "decode failed";
      return result;
    }
    ratios.push_back(b / a);
    oursUs.push_back(a / frames * 1e6);
    peerUs.push_back(b / frames * 1e6);
  }
  result.ok = true;
  result.ratio = MedianOf(ratios);
  result.oursUs = MedianOf(oursUs);
  result.peerUs = MedianOf(peerUs);
  result.allocationsPerFrame =
      static_cast<double>(ours->Allocations() - allocationsBefore) / (static_cast<double>(frames) * o.rounds);
  return result;
}

std::string CaseName(const BenchCase& c) { return c.path + " " + BenchSizeName(c); }

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseOptions(argc, argv, &o)) return Usage();

  std::vector<BenchPicture> pictures;
  if (o.scene) pictures.push_back(SceneBenchPicture());
  for (const std::string& p : o.pictures) {
    for (const std::string& file : PictureFilesOf(p)) {
      BenchPicture picture;
      std::string error;
      if (!LoadBenchPicture(file, &picture, &error)) {
        std::fprintf(stderr, "decoder_bench: %s\n", error.c_str());
        return 1;
      }
      pictures.push_back(std::move(picture));
    }
  }
  std::vector<BenchCase> cases;
  for (const auto& [w, h] : o.sizes) {
    for (const BenchCase& c : BenchCasesOf(w, h)) {
      if (o.paths.empty() || std::find(o.paths.begin(), o.paths.end(), c.path) != o.paths.end()) cases.push_back(c);
    }
  }
  const bool photographs = pictures.size() > (o.scene ? 1u : 0u);

  std::printf("Throughput ours / libjpeg-turbo (TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE), same run, one thread;\n"
              "median of %d interleaved rounds of %.0f ms or more per side.\n\n",
              o.rounds, o.roundSeconds * 1000);
  std::printf("%-20s %3s %-30s %9s %9s %7s %9s\n", "picture", "set", "path", "ours us", "peer us", "ratio",
              "stream B");
  std::map<std::string, std::vector<double>> summary;  // by case name: the ratios counted
  std::map<std::string, double> allocations;           // by case name: the most per frame
  bool failed = false;
  for (const BenchPicture& picture : pictures) {
    for (int set : o.sets) {
      for (const auto& [w, h] : o.sizes) {
        EncodedFrame frame;
        std::string error;
        if (!EncodeBenchFrame(picture, w, h, set, &frame, &error)) {
          std::fprintf(stderr, "decoder_bench: %s %dx%d set %d: %s\n", picture.name.c_str(), w, h, set, error.c_str());
          return 1;
        }
        for (const BenchCase& c : cases) {
          if (c.width != w || c.height != h) continue;
          const CaseResult r = RunCase(c, frame, o);
          if (!r.ok) {
            std::printf("%-20s %3d %-30s failed: %s\n", picture.name.c_str(), set, CaseName(c).c_str(),
                        r.error.c_str());
            failed = true;
            continue;
          }
          std::printf("%-20s %3d %-30s %9.1f %9.1f %7.2f %9zu\n", picture.name.c_str(), set, CaseName(c).c_str(),
                      r.oursUs, r.peerUs, r.ratio, frame.cameraFrame.size() - 15);
          std::fflush(stdout);
          if (!photographs || !picture.source.rgb.empty()) summary[CaseName(c)].push_back(r.ratio);
          allocations[CaseName(c)] = std::max(allocations[CaseName(c)], r.allocationsPerFrame);
        }
      }
    }
  }

  std::printf("\nOver %s (every set asked for):\n", photographs ? "the photographs" : "the scene");
  std::printf("%-30s %7s %7s %7s %12s\n", "path", "worst", "median", "cases", "allocs/frame");
  for (const BenchCase& c : cases) {
    const auto found = summary.find(CaseName(c));
    if (found == summary.end()) continue;
    const std::vector<double>& v = found->second;
    std::printf("%-30s %7.2f %7.2f %7zu %12.2f\n", CaseName(c).c_str(), *std::min_element(v.begin(), v.end()),
                MedianOf(v), v.size(), allocations[CaseName(c)]);
  }
  return failed ? 1 : 0;
}
