// Virtual time: delays advance a clock instead of waiting, and every read of the performance
// counter moves it on by a small step, so that busy-waits end.
#include <wdm.h>

#include <atomic>
#include <mutex>

#include "internal.h"

namespace {

struct TimingState {
  std::atomic<int64_t> now{0};
  std::atomic<int64_t> counterStep{100};  // 10 microseconds per counter read
  std::mutex lock;
  std::vector<int64_t> delays;
  std::function<void(int64_t)> hook;
};

TimingState& State() {
  static TimingState state;
  return state;
}

}  // namespace

NTSTATUS NTAPI KeDelayExecutionThread(KPROCESSOR_MODE, BOOLEAN, PLARGE_INTEGER Interval) {
  auto& s = State();
  int64_t interval = Interval->QuadPart;
  // A positive interval is an absolute time; a negative one is relative.
  int64_t relative = interval < 0 ? -interval : (interval > s.now.load() ? interval - s.now.load() : 0);
  std::function<void(int64_t)> hook;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    s.delays.push_back(relative);
    hook = s.hook;
  }
  if (hook) {
    hook(relative);
  } else {
    s.now += relative;
  }
  return STATUS_SUCCESS;
}

LARGE_INTEGER NTAPI KeQueryPerformanceCounter(PLARGE_INTEGER PerformanceFrequency) {
  auto& s = State();
  if (PerformanceFrequency != nullptr) PerformanceFrequency->QuadPart = kernel_testing::kPerformanceFrequency;
  int64_t t = (s.now += s.counterStep.load());
  LARGE_INTEGER counter;
  // 100-ns units to counter ticks, split so that the product cannot overflow.
  constexpr int64_t kUnitsPerSecond = 10000000;
  constexpr int64_t f = kernel_testing::kPerformanceFrequency;
  counter.QuadPart = (t / kUnitsPerSecond) * f + (t % kUnitsPerSecond) * f / kUnitsPerSecond;
  return counter;
}

namespace kernel_testing {

int64_t Now() { return State().now.load(); }
double NowMs() { return static_cast<double>(State().now.load()) / 10000.0; }
void SetCounterStep(int64_t step100ns) { State().counterStep = step100ns; }
void AdvanceClock(int64_t step100ns) { State().now += step100ns; }

const std::vector<int64_t>& Delays() { return State().delays; }

void SetDelayHook(std::function<void(int64_t)> hook) {
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.hook = std::move(hook);
}

}  // namespace kernel_testing

namespace kernel_internal {

void ResetTiming() {
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.now = 0;
  s.counterStep = 100;
  s.delays.clear();
  s.hook = nullptr;
}

}  // namespace kernel_internal
