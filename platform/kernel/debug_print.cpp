/*
 * Formats each DbgPrint message and appends it to one shared list, in call order, which tests read
 * through DebugOutput and ResetDebugPrint empties.
 */
#include <wdm.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "internal.h"

namespace {

struct DebugState {
  std::mutex lock;
  std::vector<std::string> lines;
};

DebugState& State() {
  static DebugState state;
  return state;
}

}  // namespace

ULONG DbgPrint(PCSTR Format, ...) {
  char text[512];
  va_list args;
  va_start(args, Format);
  // Longer messages are cut to 511 characters, as the last byte is needed for the terminator.
  std::vsnprintf(text, sizeof text, Format, args);
  va_end(args);
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.lines.emplace_back(text);
  return STATUS_SUCCESS;
}

namespace kernel_testing {

const std::vector<std::string>& DebugOutput() { return State().lines; }

}  // namespace kernel_testing

namespace kernel_internal {

void ResetDebugPrint() {
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.lines.clear();
}

}  // namespace kernel_internal
