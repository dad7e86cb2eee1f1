// Reading a fuzz input as a sequence of parameters and byte strings. Reads past the end give
// zeros, so every input, however short, is a complete case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fuzz {

struct Input {
  const uint8_t* data;
  size_t size;
  size_t at = 0;

  size_t Left() const { return size - at; }
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  uint16_t Le16() {
    const uint16_t low = Byte();
    return static_cast<uint16_t>(low | (Byte() << 8));
  }
  uint32_t Le32() {
    const uint32_t low = Le16();
    return low | (static_cast<uint32_t>(Le16()) << 16);
  }
  // Up to n bytes from the input (fewer at its end); returns how many were copied.
  size_t Bytes(void* out, size_t n) {
    const size_t k = n < Left() ? n : Left();
    if (k > 0) std::memcpy(out, data + at, k);
    at += k;
    return k;
  }
  // Everything not read yet.
  const uint8_t* Rest() const { return data + at; }
};

// A broken promise of the code under test: reported and fatal, so that the fuzzer keeps the
// input and the replay fails.
[[noreturn]] inline void Fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "fuzz check failed at %s:%d: %s\n", file, line, what);
  std::abort();
}

}  // namespace fuzz

#define FUZZ_CHECK(condition) \
  do {                        \
    if (!(condition)) ::fuzz::Fail(#condition, __FILE__, __LINE__); \
  } while (0)
