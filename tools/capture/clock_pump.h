// The poll worker and the camera share the virtual clock, as the worker thread and the transfer
// completions share real time: the worker wakes once a second on the delayed work queue, and
// while it sleeps (or a property request waits) the camera sends the frames that fall into that
// time, one every frame interval. So the worker's passes fall between packets, at the pace of
// the clock.
#pragma once

#include <cstdint>
#include <functional>

struct ClockPump {
  int64_t frameInterval = 0;  // 100-ns units
  int64_t nextFrameAt = 0;    // the virtual time of the next frame
  int frames = 0;             // frames the camera sends, 0 to frames - 1 ...
  bool streamingOn = false;   // ... and on, once this is set, for as long as the clock runs
  int sent = 0;
  bool delivering = false;
  std::function<void(int frame)> sendFrame;  // sends frame `frame` and takes in what completed
  std::function<bool()> cameraGone;
  std::function<void()> beforeFrames;        // at each wait, before its frames are sent
};

// Sends the frames of every wait that follows (a wait inside a frame's delivery only moves the
// clock), from now on.
void StartClockPump(ClockPump& pump);
void StopClockPump();
