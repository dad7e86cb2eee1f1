/*
 * Installs a delay hook that turns a wait of the kernel layer into a stretch of virtual time,
 * sending the frames due in it before the clock reaches its end.
 */
#include "tools/capture/clock_pump.h"

#include "kernel/testing.h"

namespace {

void AdvanceTo(int64_t time) {
  // The wait's end may already have passed if sendFrame moved the clock.
  if (time > kernel_testing::Now()) kernel_testing::AdvanceClock(time - kernel_testing::Now());
}

}  // namespace

void StartClockPump(ClockPump& pump) {
  pump.nextFrameAt = kernel_testing::Now();
  kernel_testing::SetDelayHook([&pump](int64_t delay) {
    const int64_t end = kernel_testing::Now() + delay;
    if (!pump.delivering) {
      pump.delivering = true;
      if (pump.beforeFrames) pump.beforeFrames();
      while ((pump.sent < pump.frames || pump.streamingOn) && !pump.cameraGone() && pump.nextFrameAt <= end) {
        AdvanceTo(pump.nextFrameAt);
        pump.sendFrame(pump.sent++);
        pump.nextFrameAt += pump.frameInterval;
      }
      pump.delivering = false;
    }
    AdvanceTo(end);
  });
}

void StopClockPump() { kernel_testing::SetDelayHook(nullptr); }
