// The command channel's bounded waits, seen from the camera: which requests, how many, and
// when on the virtual clock.
#include "harness.h"

namespace driver_test {
namespace {

// Measures how the driver waits for the camera after initialisation, capture start and stop, and
// what follows when a wait runs out or a read fails. Each test gives the simulated camera a delay
// or a fault, sends the request that leads to the wait, and examines the request log with its
// virtual times. All three waits read every 10 ms but have limits: 100 reads for idle and 500 for
// a running camera. Running out does not fail the request. Faults meant for a stop are set only
// once the stream runs, so that they cannot disturb the start.
constexpr int64_t kMs = 10000;  // 100-ns units

// Index of the first request matching, from position `from` on; -1 when none.
int Find(const std::vector<simcam::Request>& log, uint8_t request, uint16_t value, uint16_t index, bool in,
         int from = 0) {
  // A start position past the end of the log finds nothing and gives -1.
  for (int i = from; i < static_cast<int>(log.size()); ++i) {
    if (log[i].Is(request, value, index, in)) return i;
  }
  return -1;
}

// Number of consecutive VR_BUSY reads from position `from` on.
int BusyReads(const std::vector<simcam::Request>& log, int from) {
  // Counts one unbroken run: the first other request ends it, and busy reads after that are not
  // included.
  int n = 0;
  while (from + n < static_cast<int>(log.size()) && log[from + n].Is(simcam::kBusy, 0, 0, true)) ++n;
  return n;
}

TEST_F(DriverSession, InitialiseSpinsForIdleWithoutSleeping) {
  camera.busyTime = 35 * kMs;
  ASSERT_EQ(Initialize(), STATUS_SUCCESS);
  auto log = simcam::Requests(camera);
  int init = Find(log, simcam::kInit, 0, 1, false);
  ASSERT_EQ(init, 0);
  // Busy for 35 ms, read every 10 ms from 10 ms on: reads at 10, 20, 30 (busy) and 40 (idle).
  EXPECT_EQ(BusyReads(log, 1), 4);
  EXPECT_EQ(log[1].request, simcam::kBusy);
  // A spun wait may overshoot a little, so the gap has a range of 10 to under 11 ms, where the
  // slept wait after a stop is compared exactly.
  EXPECT_GE(log[1].time - log[0].time, 10 * kMs);
  EXPECT_LT(log[1].time - log[0].time, 11 * kMs);
  EXPECT_TRUE(kernel_testing::Delays().empty()) << "the initialisation wait spins";
}

TEST_F(DriverSession, CameraThatNeverIdlesDelaysInitialisationByAboutOneSecond) {
  camera.faults.alwaysBusy = true;
  ASSERT_EQ(Initialize(), STATUS_SUCCESS);
  auto log = simcam::Requests(camera);
  // Entry 0 is VR_INIT and entries 1 to 100 are the reads, so entry 100 is the last one: 100 reads
  // 10 ms apart make 1000 ms.
  ASSERT_EQ(BusyReads(log, 1), 100);
  int64_t spent = log[100].time - log[0].time;
  EXPECT_GE(spent, 1000 * kMs);
  EXPECT_LT(spent, 1010 * kMs);
  // Running out of reads is no failure: the device still ends up initialised, with the bulk mode
  // free.
  EXPECT_EQ(Reg("DriverStatus"), 3u);
  EXPECT_EQ(Reg("BulkMode"), 0u);
}

TEST_F(DriverSession, InitialiseStopsWaitingOnADeviceError) {
  camera.faults.failRequests = {simcam::kBusy};
  ASSERT_EQ(Initialize(), STATUS_SUCCESS);
  // The failed read is itself in the log, hence 1 and not 0. A wait that went on after errors
  // would show 100.
  EXPECT_EQ(BusyReads(simcam::Requests(camera), 1), 1);
}

TEST_F(DriverSession, StartWaitEndsWhenTheCameraRuns) {
  StartDevice();
  camera.startTime = 45 * kMs;
  ASSERT_EQ(OpenStream(15), STATUS_SUCCESS);
  simcam::ClearLog(camera);
  ASSERT_EQ(SetStreamState(KSSTATE_RUN), STATUS_SUCCESS);
  auto log = simcam::Requests(camera);
  // The capture start is the last start write: reads every 10 ms until 0x44 at 50 ms.
  int start = -1;
  // Keeps the last match, because programming the capture mode writes the same register value
  // earlier.
  for (int i = 0; i < static_cast<int>(log.size()); ++i) {
    if (log[i].Is(simcam::kRegister, 4, 0x8000, false)) start = i;
  }
  ASSERT_GE(start, 0);
  std::vector<int64_t> reads;
  for (int i = start + 1; i < static_cast<int>(log.size()); ++i) {
    // Nothing but status reads may follow the capture start.
    ASSERT_TRUE(log[i].Is(simcam::kRegister, 0, 0x8000, true));
    reads.push_back(log[i].time - log[start].time);
  }
  // With the camera running after 45 ms, the reads at 10, 20, 30 and 40 ms come too early and the
  // fifth, at 50 ms, sees 0x44.
  ASSERT_EQ(reads.size(), 5u);
  EXPECT_EQ(reads.front(), 10 * kMs);
  EXPECT_EQ(reads.back(), 50 * kMs);
  EXPECT_EQ(log.back().data, std::vector<uint8_t>{0x44});
}

TEST_F(DriverSession, CameraThatNeverRunsDelaysStreamingByAboutFiveSecondsAndStreamsAnyway) {
  StartDevice();
  camera.faults.never44 = true;
  ASSERT_EQ(OpenStream(15), STATUS_SUCCESS);
  ASSERT_EQ(SetStreamState(KSSTATE_RUN), STATUS_SUCCESS);
  EXPECT_TRUE(usbcamd_testing::Streaming(device_));
  auto log = simcam::Requests(camera);
  int starts = 0, reads = 0;
  for (const auto& r : log) {
    starts += r.Is(simcam::kRegister, 4, 0x8000, false);
    reads += r.Is(simcam::kRegister, 0, 0x8000, true);
  }
  EXPECT_EQ(starts, 2);      // capture mode programming, then capture start
  // Both start writes are followed by a wait of their own, and each runs to its limit of 500
  // reads.
  EXPECT_EQ(reads, 2 * 500);
  // Ends up holding the time of the second start write, so the bounds below cover one wait of 500
  // times 10 ms, not both.
  int64_t captureStart = 0;
  for (const auto& r : log) {
    if (r.Is(simcam::kRegister, 4, 0x8000, false)) captureStart = r.time;
  }
  EXPECT_GE(kernel_testing::Now() - captureStart, 5000 * kMs);
  EXPECT_LT(kernel_testing::Now() - captureStart, 5010 * kMs);
}

// One fault setting for the stop and the wait expected from it. The waits field says whether a
// busy read follows VR_STOP at all, and so whether its time can be checked.
struct StopCase {
  const char* name;
  std::set<uint8_t> failing;
  bool alwaysBusy;
  int busyReadsAfterStop;  // during CamStopCapture
  bool waits;
};

// GoogleTest finds this by the argument's type and prints the case name instead of the raw bytes
// of the struct.
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class StopWait : public DriverSession, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopWait, StopAlwaysSucceedsAndWaitsOnlyForACamera) {
  const StopCase& c = GetParam();
  StartDevice();
  OpenAndRun(15);
  camera.faults.failRequests = c.failing;
  camera.faults.alwaysBusy = c.alwaysBusy;
  simcam::ClearLog(camera);
  usbcamd_testing::ClearCallbacks(device_);
  ASSERT_EQ(SetStreamState(KSSTATE_STOP), STATUS_SUCCESS);
  // The stop callback must come before the bandwidth is freed, in the failing cases too.
  EXPECT_EQ(usbcamd_testing::Callbacks(device_), (std::vector<std::string>{"CamStopCapture", "CamFreeBandwidth"}));
  auto log = simcam::Requests(camera);
  ASSERT_FALSE(log.empty());
  EXPECT_TRUE(log[0].Is(simcam::kStop, 0, 1, false));
  EXPECT_EQ(BusyReads(log, 1), c.busyReadsAfterStop);
  if (c.waits) {
    EXPECT_EQ(log[1].time - log[0].time, 10 * kMs);  // slept, not spun
  }
}

// A failed VR_STOP skips the wait, giving 0 reads. A failed busy read ends it after 1, and a
// camera that stays busy uses up all 100.
INSTANTIATE_TEST_SUITE_P(
    Cases, StopWait,
    ::testing::Values(StopCase{"idle after a while", {}, false, 5, true},
                      StopCase{"never idle", {}, true, 100, true},
                      StopCase{"removed during stop", {simcam::kStop}, false, 0, false},
                      StopCase{"busy read fails", {simcam::kBusy}, false, 1, true}),
    [](const auto& info) {
      std::string n = info.param.name;
      // GoogleTest allows only letters, digits and underscores here, so "never idle" becomes
      // "never_idle". The cast keeps isalnum from receiving a negative value.
      for (char& ch : n) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return n;
    });

// The firmware save after a stop: VR_STOP, its wait, and VR_INIT only once the camera is idle.
TEST_F(DriverSession, FirmwareSaveInitialisesTheCameraOnlyWhenIdle) {
  struct Case {
    const char* name;
    bool alwaysBusy;
    std::set<uint8_t> failing;
    bool initAfterStop;
  };
  const Case cases[] = {
      {"idle", false, {}, true},
      {"never idle", true, {}, false},
      {"busy read fails", false, {simcam::kBusy}, false},
      {"stop fails", false, {simcam::kStop}, false},
  };
  StartDevice();
  ASSERT_EQ(OpenStream(15), STATUS_SUCCESS);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the previous case's faults first, so that the stream starts normally each time.
    camera.faults = {};
    ASSERT_EQ(SetStreamState(KSSTATE_RUN), STATUS_SUCCESS);
    camera.faults.alwaysBusy = c.alwaysBusy;
    camera.faults.failRequests = c.failing;
    ASSERT_EQ(SetStreamState(KSSTATE_STOP), STATUS_SUCCESS);
    // The second VR_STOP is the firmware save's (the first is the capture stop's).
    auto log = simcam::Requests(camera);
    int firstStop = -1, secondStop = -1;
    // Shifts the pair along at each match, so it ends with the last two stops. With a single stop,
    // firstStop stays at -1 and the check below fails.
    for (int i = 0; i < static_cast<int>(log.size()); ++i) {
      if (log[i].Is(simcam::kStop, 0, 1, false)) {
        firstStop = secondStop;
        secondStop = i;
      }
    }
    ASSERT_GE(firstStop, 0);
    ASSERT_GT(secondStop, firstStop);
    // Searches from the second stop on, so that an earlier VR_INIT, such as the one from starting
    // the device, is not counted.
    EXPECT_EQ(Find(log, simcam::kInit, 0, 1, false, secondStop) >= 0, c.initAfterStop);
    simcam::ClearLog(camera);
  }
}

}  // namespace
}  // namespace driver_test
