/*
 * Keeps one encoded scene frame per size in a function-local map, and supplies decoder memory
 * callbacks that go straight to malloc and free.
 */
#include "bench/decoder/bench_support.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>

namespace {

void* HeapAllocate(void*, size_t bytes) { return std::malloc(bytes); }
void HeapRelease(void*, void* block) { std::free(block); }

}  // namespace

const EncodedFrame& BenchFrame(int width, int height) {
  static std::map<std::pair<int, int>, EncodedFrame> frames;
  auto found = frames.find({width, height});
  if (found != frames.end()) return found->second;
  EncodedFrame f;
  std::string error;
  if (!EncodeCameraFrame(MakeScene(width, height), 3, &f, &error)) {
    std::fprintf(stderr, "decoder_bench: %s\n", error.c_str());
    std::exit(1);
  }
  // Map entries do not move on insertion, so references returned earlier stay valid when another
  // size is added.
  return frames.emplace(std::make_pair(width, height), std::move(f)).first->second;
}

DecoderAllocator HeapAllocator() { return {&HeapAllocate, &HeapRelease, nullptr}; }
