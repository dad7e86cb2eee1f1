// The capture main job end to end: every offered size and format gives pictures of the scene,
// the raw snapshot and no leak; damaged packets give replaced frames, never broken pictures.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "tools/capture/capture_session.h"

namespace {

CaptureOptions Options(const char* format, int width, int height, int frames) {
  CaptureOptions options;
  options.format = format;
  options.width = width;
  options.height = height;
  options.frames = frames;
  return options;
}

// The run, failing with its error.
::testing::AssertionResult Captured(const CaptureOptions& options, CaptureReport* report) {
  std::string error;
  if (RunCapture(options, report, &error)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << error;
}

// The driver went through stop and removal: its last "DriverStatus" is 8, and no pool block is
// left or was misused.
void ExpectDriverStoppedCleanly(const CaptureReport& report) {
  bool stopped = false;
  for (const auto& [name, value] : report.registry) stopped = stopped || (name == "DriverStatus" && value == 8);
  EXPECT_TRUE(stopped);
  EXPECT_EQ(report.poolBlocksOutstanding, 0u);
  EXPECT_EQ(report.poolErrors, 0u);
}

struct Format {
  const char* format;
  int width, height;
  double minPsnr;  // the scaled sizes lose more against a box-filtered reference
};

class EveryFormat : public ::testing::TestWithParam<Format> {};

TEST_P(EveryFormat, PicturesMatchTheSceneAndNothingLeaks) {
  const Format& f = GetParam();
  CaptureReport report;
  ASSERT_TRUE(Captured(Options(f.format, f.width, f.height, 3), &report));
  EXPECT_GE(report.framesDelivered, 3);
  EXPECT_EQ(report.badFramesReplaced, 0);
  EXPECT_EQ(report.goodFrames, report.framesDelivered);
  EXPECT_GT(report.psnrMin, f.minPsnr);
  EXPECT_EQ(report.snapShot, 1u);
  EXPECT_EQ(report.snapshotFileSize, 615424u);
  EXPECT_TRUE(report.Consistent()) << DescribeCapture(report);
  ExpectDriverStoppedCleanly(report);
}

std::vector<Format> AllFormats() {
  std::vector<Format> out;
  const struct {
    int w, h;
    double psnr;
  } sizes[] = {{160, 120, 26}, {176, 144, 23}, {240, 180, 27}, {320, 240, 30}, {352, 288, 23}, {640, 480, 30}};
  for (const char* format : {"i420", "rgb24", "kwj6"}) {
    for (const auto& s : sizes) out.push_back({format, s.w, s.h, s.psnr});
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Capture, EveryFormat, ::testing::ValuesIn(AllFormats()), [](const auto& info) {
  return std::string(info.param.format) + std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
});

TEST(CaptureClock, TheWorkerWakesOnceASecondBetweenThePackets) {
  // 30 frames a second of virtual time: frames 0 to 30 fall into the worker's first sleep, the
  // next 30 into its second. The first pass asks for the still, which arrives with frame 0; the
  // second pass, one second later, writes the file before frame 31 is sent.
  CaptureReport report;
  ASSERT_TRUE(Captured(Options("kwj6", 160, 120, 61), &report));
  EXPECT_EQ(report.framesDelivered, 61);
  EXPECT_EQ(report.workerPasses, 2);
  EXPECT_EQ(report.snapshotAtFrame, 31);
  EXPECT_EQ(report.snapShot, 1u);
  ExpectDriverStoppedCleanly(report);
}

// The client gets exactly the frames it asks for, and the snapshots it asks for still come in
// the same run: while it waits for a hand-shake after its last frame, the camera streams on and
// the library drops those frames unread (the counts check that it dropped exactly those).
TEST(CaptureFrameCount, ExactlyTheFramesAskedForAndEverySnapshot) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("zr_capture_count_" + std::to_string(getpid()));
  const struct {
    const char* format;
    int width, height;
    int frames;
    int snapshots;
  } cases[] = {
      {"rgb24", 320, 240, 1, 1},  // the still rides on frame 0; the hand-shake ends two passes later
      {"rgb24", 320, 240, 5, 1},
      {"rgb24", 320, 240, 10, 1},  // the main job's default
      {"kwj6", 160, 120, 2, 3},    // three hand-shakes, one after another, all after the frames
      {"i420", 176, 144, 31, 2},   // the last frame falls on the worker's second wake-up
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " frames " + std::to_string(c.frames));
    fs::remove_all(dir);
    fs::create_directories(dir);
    CaptureOptions options = Options(c.format, c.width, c.height, c.frames);
    options.snapshots = c.snapshots;
    options.outputDir = dir.string();
    CaptureReport report;
    ASSERT_TRUE(Captured(options, &report));
    EXPECT_EQ(report.framesSent, c.frames);
    EXPECT_EQ(report.framesDelivered, c.frames);
    EXPECT_EQ(report.newFrames, c.frames);
    EXPECT_EQ(report.snapshotsWritten, c.snapshots);
    EXPECT_EQ(report.snapShot, 1u);
    EXPECT_TRUE(report.Consistent()) << DescribeCapture(report);
    std::set<std::string> expected{"snapraw.dat"};
    for (int i = 0; i < c.frames; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "frame-%03d.%s", i, std::string(c.format) == "kwj6" ? "kwj6" : "png");
      expected.insert(name);
    }
    std::set<std::string> written;
    for (const auto& entry : fs::directory_iterator(dir)) written.insert(entry.path().filename().string());
    EXPECT_EQ(written, expected);
    EXPECT_EQ(std::set<std::string>(report.files.begin(), report.files.end()), expected);
  }
  fs::remove_all(dir);
}

TEST(CaptureFaults, DamagedPacketsReplaceFramesAndTheRestStillMatch) {
  CaptureOptions options;
  options.frames = 12;
  options.packetFaults = {0.006, 0.006, 0.006, 0.006, 0.006};
  options.seed = 7;
  CaptureReport report;
  ASSERT_TRUE(Captured(options, &report));
  EXPECT_GE(report.framesDelivered, 12);
  EXPECT_GT(report.badFramesReplaced, 0);
  EXPECT_GT(report.goodFrames, 0);
  EXPECT_GT(report.psnrMin, 30);
  // The driver marked every frame that lost data, and skipped every empty packet.
  EXPECT_EQ(report.framesMarkedBad, static_cast<std::size_t>(report.framesSpoiled));
  EXPECT_GT(report.framesMarkedBad, 0u);
  EXPECT_EQ(report.emptyPacketsSkipped, report.injected.packets.empty);
  EXPECT_GT(report.emptyPacketsSkipped, 0u);
  EXPECT_TRUE(report.Consistent()) << DescribeCapture(report);
  ExpectDriverStoppedCleanly(report);
}

TEST(CaptureOptions, RefusesAFormatTheStreamDoesNotOffer) {
  CaptureOptions options;
  options.width = 128;
  options.height = 96;
  CaptureReport report;
  std::string error;
  EXPECT_FALSE(RunCapture(options, &report, &error));
  EXPECT_NE(error.find("offers no"), std::string::npos);
  options.width = 320;
  options.height = 240;
  options.format = "yuy2";
  EXPECT_FALSE(RunCapture(options, &report, &error));
}

TEST(CaptureOutput, AFileThatCannotBeWrittenFailsTheRunAndLeavesNothingOfIt) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("zr_capture_output_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "frame-001.png");  // a folder where the second frame goes
  CaptureOptions options = Options("rgb24", 160, 120, 3);
  options.outputDir = dir.string();
  CaptureReport report;
  std::string error;
  EXPECT_FALSE(RunCapture(options, &report, &error));
  EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
  EXPECT_NE(error.find("frame-001.png"), std::string::npos) << error;
  // The driver still went through stop and removal.
  ExpectDriverStoppedCleanly(report);
  // Nothing the run wrote is left: no first frame, no snapshot, no temporary file.
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir)) left.insert(entry.path().filename().string());
  EXPECT_EQ(left, std::set<std::string>{"frame-001.png"});
  EXPECT_TRUE(report.files.empty());
  fs::remove_all(dir);
}

}  // namespace
