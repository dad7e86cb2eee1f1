// How the state of the machine moves the ratio of one case: ours and the peer decode frame after
// frame in turn, in blocks, and beside them three reference loops run in the same rotation, whose
// work never changes:
//   scalar  a chain of dependent integer multiplies and adds
//   vector  eight chains of dependent 128-bit multiplies, adds and shuffles
//   copy    a copy of 115 200 bytes (the I420 planes of 320 x 240) from one buffer to another
//   fill    a fill of 4 MB, more than the core's own caches hold
//   decoder_phases [--picture FILE] [--set N] [--path PATH] [--size SIZE] [--blocks N] [--frames N]
// (default: the generated scene, set 0, "i420 320x240", 30 blocks of 400 frames a side). Each
// line gives a block's median time per frame of every side and loop, in microseconds, and the
// ratio of the medians (the peer's over ours). When the reference loops slow down, the machine is
// in a slow state (other work on the same physical core or memory), and the line shows what that
// state does to each side. Times are wall-clock times of single frames; the block runs on one
// core (use taskset).
#include <emmintrin.h>
#include <tmmintrin.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/decoder/bench_paths.h"

namespace {

volatile uint64_t scalarSink;
volatile int vectorSink;

__attribute__((noinline)) void ScalarChain(int n) {
  uint64_t x = 1, y = 3;
  for (int i = 0; i < n; ++i) {
    x = x * 6364136223846793005ull + y;
    y ^= x >> 17;
  }
  scalarSink = x ^ y;
}

__attribute__((noinline, target("ssse3"))) void VectorChains(int n) {
  __m128i a = _mm_set1_epi16(3), b = _mm_set1_epi16(5), c = _mm_set1_epi16(7), d = _mm_set1_epi16(9);
  __m128i e = a, f = b, g = c, h = d;
  for (int i = 0; i < n; ++i) {
    a = _mm_mulhi_epi16(a, b);
    b = _mm_add_epi16(b, c);
    c = _mm_shuffle_epi8(c, d);
    d = _mm_sub_epi16(d, a);
    e = _mm_madd_epi16(e, f);
    f = _mm_add_epi16(f, g);
    g = _mm_unpacklo_epi16(g, h);
    h = _mm_sub_epi16(h, e);
  }
  const __m128i sum = _mm_add_epi16(_mm_add_epi16(_mm_add_epi16(a, b), _mm_add_epi16(c, d)),
                                    _mm_add_epi16(_mm_add_epi16(e, f), _mm_add_epi16(g, h)));
  vectorSink = _mm_cvtsi128_si32(sum);
}

struct Loops {
  std::vector<uint8_t> copyFrom = std::vector<uint8_t>(115200, 1);
  std::vector<uint8_t> copyTo = std::vector<uint8_t>(115200);
  std::vector<uint8_t> filled = std::vector<uint8_t>(4 << 20);
};

// The sides and loops of the rotation, in the order they run.
enum Column { kOurs, kPeer, kScalar, kVector, kCopy, kFill, kColumns };
constexpr const char* kColumnNames[kColumns] = {"ours", "peer", "scalar", "vector", "copy", "fill"};

double Microseconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - since).count();
}

// Microseconds for one turn of a column; negative when a decode failed.
double RunColumn(int column, BenchJob& ours, BenchJob& peer, Loops& loops, int turn) {
  const auto start = std::chrono::steady_clock::now();
  switch (column) {
    case kOurs:
      if (!ours.Decode()) return -1;
      break;
    case kPeer:
      if (!peer.Decode()) return -1;
      break;
    case kScalar:
      ScalarChain(40000);
      break;
    case kVector:
      VectorChains(10000);
      break;
    case kCopy:
      std::memcpy(loops.copyTo.data(), loops.copyFrom.data(), loops.copyFrom.size());
      asm volatile("" : : "r"(loops.copyTo.data()) : "memory");
      break;
    case kFill:
      std::memset(loops.filled.data(), turn & 0xFF, loops.filled.size());
      asm volatile("" : : "r"(loops.filled.data()) : "memory");
      break;
  }
  return Microseconds(start);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

int Usage() {
  std::fprintf(stderr,
               "usage: decoder_phases [--picture FILE] [--set N] [--path PATH] [--size SIZE] [--blocks N] "
               "[--frames N]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string picturePath, path = "i420", size = "320x240";
  int set = 0, blocks = 30, frames = 400;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i], value = argv[i + 1];
    if (option == "--picture") picturePath = value;
    else if (option == "--set") set = std::atoi(value.c_str());
    else if (option == "--path") path = value;
    else if (option == "--size") size = value;
    else if (option == "--blocks") blocks = std::max(1, std::atoi(value.c_str()));
    else if (option == "--frames") frames = std::max(1, std::atoi(value.c_str()));
    else return Usage();
  }
  if (argc % 2 == 0) return Usage();
  BenchCase c;
  if (!FindBenchCase(path, size, &c)) {
    std::fprintf(stderr, "decoder_phases: unknown case %s %s\n", path.c_str(), size.c_str());
    return 2;
  }
  BenchPicture picture = SceneBenchPicture();
  std::string error;
  if (!picturePath.empty() && !LoadBenchPicture(picturePath, &picture, &error)) {
    std::fprintf(stderr, "decoder_phases: %s\n", error.c_str());
    return 1;
  }
  EncodedFrame frame;
  if (!EncodeBenchFrame(picture, c.width, c.height, set, &frame, &error)) {
    std::fprintf(stderr, "decoder_phases: %s\n", error.c_str());
    return 1;
  }
  std::unique_ptr<BenchJob> ours = MakeBenchJob(c, frame, BenchSide::ours, &error);
  std::unique_ptr<BenchJob> peer = ours ? MakeBenchJob(c, frame, BenchSide::peer, &error) : nullptr;
  if (ours == nullptr || peer == nullptr) {
    std::fprintf(stderr, "decoder_phases: %s\n", error.c_str());
    return 1;
  }
  Loops loops;
  std::printf("%s %s, %s set %d: medians per block of %d turns, microseconds\n", path.c_str(), size.c_str(),
              picture.name.c_str(), set, frames);
  std::printf("%5s", "block");
  for (const char* name : kColumnNames) std::printf(" %8s", name);
  std::printf(" %7s\n", "ratio");
  for (int block = 0; block < blocks; ++block) {
    std::vector<double> times[kColumns];
    for (int turn = 0; turn < frames; ++turn) {
      for (int column = 0; column < kColumns; ++column) {
        const double us = RunColumn(column, *ours, *peer, loops, turn);
        if (us < 0) {
          std::fprintf(stderr, "decoder_phases: decode failed\n");
          return 1;
        }
        times[column].push_back(us);
      }
    }
    double medians[kColumns];
    std::printf("%5d", block);
    for (int column = 0; column < kColumns; ++column) {
      medians[column] = Median(times[column]);
      std::printf(" %8.1f", medians[column]);
    }
    std::printf(" %7.2f\n", medians[kPeer] / medians[kOurs]);
    std::fflush(stdout);
  }
  return 0;
}
