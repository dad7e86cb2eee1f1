// Test-side view of the Win32 stand-in: what the process did, and settings a test chooses.
// Not part of the Windows interface; deliverable sources never include it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace win32_testing {

struct MessageBoxCall {
  void* window;
  std::string text;
  std::string caption;
  unsigned type;
};

// Every MessageBoxA call since the last reset, in order.
const std::vector<MessageBoxCall>& MessageBoxCalls();
void ResetMessageBoxCalls();
// The button MessageBoxA answers with (IDOK unless set).
void SetMessageBoxAnswer(int button);
// What the user does while a message box is open (before pressing the button); empty: nothing.
void SetMessageBoxUser(std::function<void()> whileOpen);

// Blocks from LocalAlloc and GlobalAlloc that are still live.
std::size_t LiveLocalBlocks();
std::size_t LiveGlobalBlocks();
// Successful LocalAlloc and GlobalAlloc calls since the process started.
std::size_t LocalAllocations();
std::size_t GlobalAllocations();
// Fault injection: after the given number of further successful calls, LocalAlloc (or
// GlobalAlloc) fails until reset with -1.
void FailLocalAllocAfter(long successes);
void FailGlobalAllocAfter(long successes);

}  // namespace win32_testing
