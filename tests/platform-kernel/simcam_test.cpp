// The simulated camera: registers, busy and run states on the virtual clock, faults, the log.
#include <gtest/gtest.h>

#include "kernel/testing.h"
#include "simcam/camera.h"

namespace {

// Presets out to 0xEE, lets Control lower n to the count it answered and cuts the vector to it, so
// a test compares just the bytes sent back; a failed request leaves it empty.
NTSTATUS In(simcam::Camera& c, uint8_t request, uint16_t value, uint16_t index, std::vector<uint8_t>& out,
            ULONG length) {
  out.assign(length, 0xEE);
  ULONG n = length;
  NTSTATUS s = simcam::Control(c, request, value, index, out.data(), &n, true);
  out.resize(n);
  return s;
}

NTSTATUS Out(simcam::Camera& c, uint8_t request, uint16_t value, uint16_t index) {
  ULONG n = 0;
  return simcam::Control(c, request, value, index, nullptr, &n, false);
}

TEST(SimCam, BusyAfterInitAndRunningAfterStart) {
  kernel_testing::ResetAll();
  simcam::Camera c;
  std::vector<uint8_t> out;
  ASSERT_EQ(Out(c, simcam::kInit, 0, 1), STATUS_SUCCESS);
  In(c, simcam::kBusy, 0, 0, out, 1);
  EXPECT_EQ(out, std::vector<uint8_t>{1});
  // The clock is virtual and moves here only when told to, so without this step the camera would
  // still answer busy.
  kernel_testing::AdvanceClock(c.busyTime);
  In(c, simcam::kBusy, 0, 0, out, 1);
  EXPECT_EQ(out, std::vector<uint8_t>{0});
  Out(c, simcam::kRegister, 4, 0x8000);
  In(c, simcam::kRegister, 0, 0x8000, out, 1);
  EXPECT_EQ(out, std::vector<uint8_t>{4});
  // Register 0x8000 reads back the written 4 until startTime has passed, then 0x44. The never44
  // fault holds the answer at 4 even after that.
  kernel_testing::AdvanceClock(c.startTime);
  In(c, simcam::kRegister, 0, 0x8000, out, 1);
  EXPECT_EQ(out, std::vector<uint8_t>{0x44});
  c.faults.never44 = true;
  In(c, simcam::kRegister, 0, 0x8000, out, 1);
  EXPECT_EQ(out, std::vector<uint8_t>{4});
}

TEST(SimCam, AnswersAreCutToTheLengthAskedAndFaultsFailRequests) {
  kernel_testing::ResetAll();
  simcam::Camera c;
  std::vector<uint8_t> out;
  c.memoryId = 0xECE6;
  In(c, simcam::kMemoryId, 0, 3, out, 2);
  // The 16-bit id comes low byte first: 0xECE6 gives E6, then EC.
  EXPECT_EQ(out, (std::vector<uint8_t>{0xE6, 0xEC}));
  In(c, simcam::kFirmwareParam, 0, 1, out, 1);
  // 700 is 0x2BC, so an answer cut to one byte is 0xBC.
  EXPECT_EQ(out, std::vector<uint8_t>{700 & 0xFF});
  In(c, 0x77, 1, 2, out, 16);  // an unknown request answers its four reply bytes
  EXPECT_EQ(out.size(), 4u);
  c.buttonPressed = true;
  // Reading the button state clears it: one press is reported once, and the second read gives 0.
  In(c, simcam::kStill, 0, 1, out, 1);
  EXPECT_EQ(out, std::vector<uint8_t>{1});
  In(c, simcam::kStill, 0, 1, out, 1);
  EXPECT_EQ(out, std::vector<uint8_t>{0});
  // The fault is used up by one request, so the same request succeeds right after.
  c.faults.failNext = 1;
  EXPECT_EQ(Out(c, simcam::kAutoMode, 3, 0), STATUS_DEVICE_DATA_ERROR);
  EXPECT_EQ(Out(c, simcam::kAutoMode, 3, 0), STATUS_SUCCESS);
  c.faults.unplugged = true;
  EXPECT_EQ(In(c, simcam::kBusy, 0, 0, out, 1), STATUS_DEVICE_DATA_ERROR);
  EXPECT_TRUE(out.empty());
  auto log = simcam::Requests(c);
  // Failed requests are logged too: memory id, firmware, the unknown one, two stills, two auto
  // modes and the busy query make eight.
  ASSERT_EQ(log.size(), 8u);
  EXPECT_EQ(log.back().status, STATUS_DEVICE_DATA_ERROR);
  EXPECT_EQ(simcam::Requests(c, simcam::kAutoMode).size(), 2u);
  EXPECT_EQ(c.autoMode, 3);
}

TEST(SimCam, AlternateSettings) {
  simcam::Camera c;
  uint16_t p = 0;
  // A setting listed here fails for want of resources, which the test keeps apart from 9, rejected
  // as a bad parameter.
  c.refusedSettings = {5};
  EXPECT_EQ(simcam::SelectAlternateSetting(c, 5, &p), STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_EQ(simcam::SelectAlternateSetting(c, 4, &p), STATUS_SUCCESS);
  EXPECT_EQ(p, 768);
  EXPECT_EQ(simcam::SelectAlternateSetting(c, 9, &p), STATUS_INVALID_PARAMETER);
}

}  // namespace
