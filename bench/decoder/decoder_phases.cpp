// How the state of the machine moves the ratio of one case: ours and the peer decode frame after
// frame in turn, in blocks, and beside them the transform alone and four reference loops run in
// the same rotation, whose work never changes:
//   transform  our planar inverse DCT (the driver's form for this processor) of every block of
//              the frame, its coefficients as libjpeg reads them from the JPEG, into planes
//   scalar  a chain of dependent integer multiplies and adds
//   vector  eight chains of dependent 128-bit multiplies, adds and shuffles
//   copy    a copy of 115 200 bytes (the I420 planes of 320 x 240) from one buffer to another
//   fill    a fill of 4 MB, more than the core's own caches hold
//   decoder_phases [--picture FILE] [--set N] [--path PATH] [--size SIZE] [--blocks N] [--frames N]
// (default: the generated scene, set 0, "i420 320x240", 30 blocks of 400 frames a side). Each
// line gives a block's median time per frame of every side and loop, in microseconds, and the
// ratio of the medians (the peer's over ours). When the reference loops slow down, the machine is
// in a slow state (other work on the same physical core or memory), and the line shows what that
// state does to each side, and to our transform without the rest of our decode. Times are
// wall-clock times of single frames; the block runs on one core (use taskset).
#include <emmintrin.h>
#include <tmmintrin.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// After <cstddef> and <cstdio>, whose size_t and FILE it uses.
#include <jpeglib.h>

#include "bench/decoder/bench_paths.h"
#include "decoder/kernels.h"
#include "decoder/quant_tables.h"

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

// The blocks of a frame in decode order (Y0 to Y3, Cb, Cr of each macroblock, macroblocks row by
// row), with the multipliers of the frame's set and the planes they go to.
struct TransformJob {
  int width = 0, height = 0;
  std::vector<int16_t> coefficients;  // 64 a block, natural order
  int16_t lumaMultipliers[64], chromaMultipliers[64];
  std::vector<uint8_t> planes;
  InverseDctToRowsKernel transform = nullptr;
};

bool ReadBlocks(const EncodedFrame& frame, TransformJob* job) {
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, frame.jpeg.data(), static_cast<unsigned long>(frame.jpeg.size()));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || info.num_components != 3) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jvirt_barray_ptr* arrays = jpeg_read_coefficients(&info);
  job->width = frame.width;
  job->height = frame.height;
  for (int my = 0; my < frame.height / 16; ++my) {
    for (int mx = 0; mx < frame.width / 16; ++mx) {
      for (int b = 0; b < 6; ++b) {
        const int component = b < 4 ? 0 : b - 3;
        const int row = b < 4 ? 2 * my + b / 2 : my, column = b < 4 ? 2 * mx + b % 2 : mx;
        JBLOCKARRAY blocks = info.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&info), arrays[component],
                                                          static_cast<JDIMENSION>(row), 1, FALSE);
        for (int i = 0; i < 64; ++i) job->coefficients.push_back(static_cast<int16_t>(blocks[0][column][i]));
      }
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  BuildDriverMultipliers(kQuantBaseTables.table[2 * frame.quantSet], job->lumaMultipliers);
  BuildDriverMultipliers(kQuantBaseTables.table[2 * frame.quantSet + 1], job->chromaMultipliers);
  job->planes.assign(static_cast<size_t>(frame.width) * frame.height * 3 / 2, 0);
  job->transform = ChooseDecoderKernels().inverseDctToRows;
  return true;
}

void TransformBlocks(TransformJob& job) {
  const int w = job.width, h = job.height, columns = w / 16;
  uint8_t* const luma = job.planes.data();
  const size_t blocks = job.coefficients.size() / 64;
  for (size_t i = 0; i < blocks; ++i) {
    const int macroblock = static_cast<int>(i / 6), b = static_cast<int>(i % 6);
    const int mx = macroblock % columns, my = macroblock / columns;
    uint8_t* rows[8];
    if (b < 4) {
      for (int r = 0; r < 8; ++r) rows[r] = luma + static_cast<size_t>(16 * my + 8 * (b / 2) + r) * w;
      job.transform(&job.coefficients[64 * i], job.lumaMultipliers, rows, 16 * mx + 8 * (b % 2));
    } else {
      uint8_t* const plane = luma + static_cast<size_t>(w) * h + static_cast<size_t>(b - 4) * (w / 2) * (h / 2);
      for (int r = 0; r < 8; ++r) rows[r] = plane + static_cast<size_t>(8 * my + r) * (w / 2);
      job.transform(&job.coefficients[64 * i], job.chromaMultipliers, rows, 8 * mx);
    }
  }
  asm volatile("" : : "r"(job.planes.data()) : "memory");
}

// The sides and loops of the rotation, in the order they run.
enum Column { kOurs, kPeer, kTransform, kScalar, kVector, kCopy, kFill, kColumns };
constexpr const char* kColumnNames[kColumns] = {"ours", "peer", "transform", "scalar", "vector", "copy", "fill"};

double Microseconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - since).count();
}

// Microseconds for one turn of a column; negative when a decode failed.
double RunColumn(int column, BenchJob& ours, BenchJob& peer, TransformJob& transform, Loops& loops, int turn) {
  const auto start = std::chrono::steady_clock::now();
  switch (column) {
    case kOurs:
      if (!ours.Decode()) return -1;
      break;
    case kPeer:
      if (!peer.Decode()) return -1;
      break;
    case kTransform:
      TransformBlocks(transform);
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
  TransformJob transform;
  if (!ReadBlocks(frame, &transform)) {
    std::fprintf(stderr, "decoder_phases: libjpeg cannot read the frame's blocks\n");
    return 1;
  }
  Loops loops;
  std::printf("%s %s, %s set %d: medians per block of %d turns, microseconds\n", path.c_str(), size.c_str(),
              picture.name.c_str(), set, frames);
  std::printf("%5s", "block");
  for (const char* name : kColumnNames) std::printf(" %9s", name);
  std::printf(" %7s\n", "ratio");
  for (int block = 0; block < blocks; ++block) {
    std::vector<double> times[kColumns];
    for (int turn = 0; turn < frames; ++turn) {
      for (int column = 0; column < kColumns; ++column) {
        const double us = RunColumn(column, *ours, *peer, transform, loops, turn);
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
      medians[column] = MedianOf(times[column]);
      std::printf(" %9.1f", medians[column]);
    }
    std::printf(" %7.2f\n", medians[kPeer] / medians[kOurs]);
    std::fflush(stdout);
  }
  return 0;
}
