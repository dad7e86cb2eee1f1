// A DecoderAllocator over the C heap that counts live blocks and can be told to fail.
#pragma once

#include <cstdlib>

#include "decoder/decoder_state.h"

struct CountingAllocator {
  int live = 0;
  int allocations = 0;
  int failAfter = -1;  // allocations that succeed before every further one fails; -1: never fail

  DecoderAllocator Get() { return {&Allocate, &Release, this}; }

  static void* Allocate(void* context, size_t bytes) {
    auto* self = static_cast<CountingAllocator*>(context);
    if (self->failAfter >= 0 && self->allocations >= self->failAfter) return nullptr;
    ++self->allocations;
    ++self->live;
    return std::malloc(bytes);
  }
  static void Release(void* context, void* block) {
    --static_cast<CountingAllocator*>(context)->live;
    std::free(block);
  }
};
