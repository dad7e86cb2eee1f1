/*
 * Answers driver messages with 1 for the load, enable and install pairs and 0 for anything else,
 * and logs each call with its arguments and answer for tests to read.
 */
#include <vfw.h>

#include <mutex>

#include "vfw/testing.h"

namespace {
std::mutex g_lock;
std::vector<vfw_testing::DriverCall> g_calls;
}  // namespace

// What winmm answers for a message the driver leaves to it.
LRESULT WINAPI DefDriverProc(DWORD_PTR dwDriverIdentifier, HDRVR hdrvr, UINT uMsg, LPARAM lParam1,
                             LPARAM lParam2) {
  LRESULT answer = 0;
  switch (uMsg) {
    case DRV_LOAD:
    case DRV_FREE:
    case DRV_ENABLE:
    case DRV_DISABLE:
    case DRV_INSTALL:
    case DRV_REMOVE:
      answer = 1;
      break;
    default:
      answer = 0;
      break;
  }
  std::lock_guard<std::mutex> hold(g_lock);
  g_calls.push_back({dwDriverIdentifier, hdrvr, uMsg, lParam1, lParam2, answer});
  return answer;
}

namespace vfw_testing {
// Returns the live list without taking the lock, so it should be read only while no other thread
// can call DefDriverProc.
const std::vector<DriverCall>& DefDriverProcCalls() { return g_calls; }
void ResetDefDriverProcCallsOnly() {
  std::lock_guard<std::mutex> hold(g_lock);
  g_calls.clear();
}
}  // namespace vfw_testing
