// The real zr415.sys at work in Wine's kernel: installed as a kernel service beside the test
// modules stream.sys and zr415cmd.sys (tests/windows/kernel), which play the Stream class and
// the camera library over the simulated camera, and driven through the library's control
// device by driver_control.exe. Each step's "DriverStatus" is read with Wine's reg; the
// samples are compared byte for byte with what the host build of the driver makes of the same
// camera frames through the same session code; any import of zr415.sys Wine's loader could not
// resolve fails the run.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "decoder/fourcc.h"
#include "driver/adapter.h"
#include "driver/registry_values.h"
#include "kernel/testing.h"
#include "streamclass/testing.h"
#include "tests/windows/harness/environment.h"
#include "tests/windows/harness/kernel_service.h"
#include "tests/windows/harness/wine.h"
#include "tests/windows/kernel/camera_session.h"
#include "tools/framesource/camera_frame_source.h"
#include "usbcamd/testing.h"

namespace wine_harness {
namespace {

using std::chrono::milliseconds;

struct Format {
  const char* name;  // as driver_control takes it
  uint32_t fourcc;
  int32_t width;
  int32_t height;
};
constexpr Format kFormats[] = {{"RGB24", kFourCcRgb24, 320, 240}, {"I420", kFourCcI420, 176, 144}, {"KWJ6", kFourCcKwj6, 320, 240}};

std::vector<std::vector<uint8_t>> CameraFrames(int count) {
  std::vector<std::vector<uint8_t>> frames;
  for (int i = 0; i < count; ++i) {
    EncodedFrame encoded;
    std::string error;
    EXPECT_TRUE(EncodeCameraFrame(MakeScene(320, 240, 11 + i), 3, &encoded, &error)) << error;
    frames.push_back(encoded.cameraFrame);
  }
  return frames;
}

// The host build of the driver loaded afresh on fresh stand-ins, with the driver's key there.
void LoadHostDriver() {
  kernel_testing::ResetAll();
  streamclass_testing::ResetCompletions();
  usbcamd_testing::Reset();
  kernel_testing::CreateRegistryKey(ZR_REGISTRY_KEY_NAME);
  DRIVER_OBJECT driverObject{};
  UNICODE_STRING registryPath{};
  EXPECT_EQ(DriverEntry(&driverObject, &registryPath), STATUS_SUCCESS);
}

// What the host build of the driver delivers for the frames in each format, through the same
// session steps: start, then open, capture and close per format, then removal.
std::vector<std::vector<std::vector<uint8_t>>> HostSamples(const std::vector<std::vector<uint8_t>>& frames) {
  LoadHostDriver();
  camera_session::Session s;
  EXPECT_EQ(camera_session::Start(s, nullptr), STATUS_SUCCESS);
  std::vector<std::vector<std::vector<uint8_t>>> all;
  for (const Format& f : kFormats) {
    EXPECT_EQ(camera_session::Open(s, f.fourcc, f.width, f.height), STATUS_SUCCESS) << f.name;
    all.emplace_back();
    EXPECT_EQ(camera_session::Capture(s, frames, all.back()), STATUS_SUCCESS) << f.name;
    EXPECT_EQ(camera_session::Close(s), STATUS_SUCCESS) << f.name;
  }
  EXPECT_EQ(camera_session::Remove(s), STATUS_SUCCESS);
  kernel_testing::RunQueuedWorkItems();
  for (const std::string& e : s.errors) ADD_FAILURE() << "host session: " << e;
  EXPECT_EQ(kernel_testing::LivePoolBlocks(), 0u);
  return all;
}

// A soak on the host build: start, the stream in one format, `count` frames damaged from the
// seed, close and removal, as the Wine run does it.
camera_session::SoakCounts HostSoak(const std::vector<std::vector<uint8_t>>& frames, const Format& f, uint32_t count,
                                    const simcam::PacketFaultRates& rates, uint32_t seed, bool busy) {
  LoadHostDriver();
  camera_session::Session s;
  camera_session::SoakCounts counts;
  EXPECT_EQ(camera_session::Start(s, nullptr), STATUS_SUCCESS);
  s.camera.faults.alwaysBusy = busy;
  EXPECT_EQ(camera_session::Open(s, f.fourcc, f.width, f.height), STATUS_SUCCESS);
  EXPECT_EQ(camera_session::Soak(s, frames, count, rates, seed, counts), STATUS_SUCCESS);
  EXPECT_EQ(camera_session::Close(s), STATUS_SUCCESS);
  EXPECT_EQ(camera_session::Remove(s), STATUS_SUCCESS);
  kernel_testing::RunQueuedWorkItems();
  for (const std::string& e : s.errors) ADD_FAILURE() << "host session: " << e;
  return counts;
}

// The counts line driver_control prints for a soak.
camera_session::SoakCounts ParseSoak(const std::string& output) {
  camera_session::SoakCounts c;
  std::size_t at = output.find("sent=");
  unsigned long long hash = 0;
  if (at == std::string::npos ||
      std::sscanf(output.c_str() + at, "sent=%u damaged=%u delivered=%u marked-bad=%u replaced=%u hash=%llx", &c.sent,
                  &c.damaged, &c.delivered, &c.markedBad, &c.replaced, &hash) != 6) {
    ADD_FAILURE() << "no soak counts in: " << output;
  }
  c.samplesHash = hash;
  return c;
}

// Samples as driver_control writes them: each its 32-bit length and its bytes.
std::vector<std::vector<uint8_t>> ReadSamples(const std::string& path) {
  std::string data = ReadFile(path);
  std::vector<std::vector<uint8_t>> samples;
  std::size_t at = 0;
  while (at + 4 <= data.size()) {
    uint32_t n = 0;
    std::memcpy(&n, data.data() + at, 4);
    at += 4;
    if (at + n > data.size()) break;
    samples.emplace_back(data.begin() + at, data.begin() + at + n);
    at += n;
  }
  return samples;
}

// A prefix of the tested architecture with the driver and the test modules of that architecture
// installed as kernel services, and the program that keeps Wine's services running.
class WineDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(prefix_.Create("", error, TestedArch())) << error;
    for (std::string name : {"stream", "zr415cmd", "zr415"}) {
      std::string image = name == "zr415" ? "images/zr415.sys" : "test-modules/" + name + ".sys";
      ASSERT_TRUE(InstallKernelImage(prefix_, Image(image), name, error)) << error;
      ASSERT_TRUE(CreateKernelService(prefix_, name, error)) << error;
    }
    // The key the camera's installation makes; the driver never creates it.
    ASSERT_TRUE(prefix_.ImportRegistry("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\KW\\ZR372]\n", error)) << error;
    ASSERT_TRUE(prefix_.WaitForServer());
    // The first program of the prefix's session: Wine's services, and winedevice with the
    // driver, write their log to its error output; while it runs, they keep running.
    ProcessOptions options = prefix_.Options(milliseconds(0));
    options.environment["WINEDEBUG"] = "fixme-all,warn-all,warn+module,+loaddll";
    ASSERT_TRUE(hold_.Start(prefix_.Command(Image("test-programs/driver_control.exe"), {"hold"}), options));
    for (int i = 0; i < 600 && hold_.Output().find("holding") == std::string::npos; ++i) {
      std::this_thread::sleep_for(milliseconds(100));
    }
    ASSERT_NE(hold_.Output().find("holding"), std::string::npos) << hold_.Errors();
  }
  void TearDown() override {
    hold_.Stop();
    prefix_.Destroy();
  }

  static std::string Image(const std::string& relative) { return TestedFile(relative); }
  ProcessResult Control(const std::vector<std::string>& args) const {
    return prefix_.Run(Image("test-programs/driver_control.exe"), args, milliseconds(120000));
  }
  long long DriverStatus() const { return Value("DriverStatus"); }
  // Frames (and the stills asked for, each of `stillPackets` data packets, -1: whole) in runs of
  // two seconds until the driver has ended the hand-shake ("SnapShoot" back to 0), at most 30
  // seconds; answers the stills the camera sent.
  int StreamUntilHandshakeEnds(const std::string& stillPackets, const std::vector<std::string>& frameFiles) const {
    int stills = 0;
    for (int run = 0; run < 15 && Value("SnapShoot") != 0; ++run) {
      std::vector<std::string> args = {"stream", "2000", stillPackets};
      args.insert(args.end(), frameFiles.begin(), frameFiles.end());
      ProcessResult r = Control(args);
      EXPECT_EQ(r.exitCode, 0) << r.output << r.errors;
      std::size_t at = r.output.find(" value=");
      if (at != std::string::npos) stills += std::atoi(r.output.c_str() + at + 7);
    }
    return stills;
  }
  void SetValue(const std::string& name, int value) const {
    ProcessResult r = prefix_.Run("reg", {"add", "HKLM\\SOFTWARE\\KW\\ZR372", "/v", name, "/t", "REG_DWORD", "/d",
                                          std::to_string(value), "/f"});
    EXPECT_EQ(r.exitCode, 0) << r.output << r.errors;
  }
  long long Value(const std::string& name) const {
    return RegistryDword(prefix_, "HKLM\\SOFTWARE\\KW\\ZR372", name);
  }

  WinePrefix prefix_;
  BackgroundProcess hold_;
};

TEST_F(WineDriver, RunsFromDriverEntryToUnloadDeliveringWhatTheHostBuildDelivers) {
  const auto frames = CameraFrames(3);
  const auto expected = HostSamples(frames);
  std::vector<std::string> frameFiles;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    std::string name = "frame" + std::to_string(i) + ".bin";
    ASSERT_TRUE(WriteFile(prefix_.DriveC() + "/" + name, std::string(frames[i].begin(), frames[i].end())));
    frameFiles.push_back("C:\\" + name);
  }

  ProcessResult r = prefix_.Run("sc", {"start", "zr415"});
  ASSERT_EQ(r.exitCode, 0) << r.output << r.errors;
  EXPECT_EQ(DriverStatus(), 1);
  r = Control({"start"});
  ASSERT_EQ(r.exitCode, 0) << r.output << r.errors;
  EXPECT_EQ(DriverStatus(), 3);
  // The library counts the driver's pool blocks of its tag: the device's buffers are there.
  std::size_t blocks = r.output.find("driver-pool-blocks=");
  ASSERT_NE(blocks, std::string::npos) << r.output;
  EXPECT_GT(std::atoi(r.output.c_str() + blocks + 19), 0) << r.output;
  for (std::size_t i = 0; i < std::size(kFormats); ++i) {
    const Format& f = kFormats[i];
    SCOPED_TRACE(f.name);
    r = Control({"open", f.name, std::to_string(f.width), std::to_string(f.height)});
    ASSERT_EQ(r.exitCode, 0) << r.output << r.errors;
    EXPECT_EQ(DriverStatus(), 5);
    std::vector<std::string> args = {"capture", "C:\\samples.bin"};
    args.insert(args.end(), frameFiles.begin(), frameFiles.end());
    r = Control(args);
    ASSERT_EQ(r.exitCode, 0) << r.output << r.errors;
    const auto samples = ReadSamples(prefix_.DriveC() + "/samples.bin");
    ASSERT_EQ(samples.size(), expected[i].size());
    for (std::size_t k = 0; k < samples.size(); ++k) {
      EXPECT_GT(samples[k].size(), 0u);
      EXPECT_TRUE(samples[k] == expected[i][k]) << "sample " << k << ": " << samples[k].size() << " bytes, host "
                                                << expected[i][k].size();
    }
    r = Control({"close"});
    ASSERT_EQ(r.exitCode, 0) << r.output << r.errors;
    EXPECT_EQ(DriverStatus(), 7);
  }
  // A picture control set and read back.
  r = Control({"procamp", "set", "0", "77"});  // KSPROPERTY_VIDEOPROCAMP_BRIGHTNESS
  ASSERT_EQ(r.exitCode, 0) << r.output << r.errors;
  EXPECT_NE(r.output.find(" value=77"), std::string::npos) << r.output;
  r = Control({"procamp", "get", "0", "0"});
  EXPECT_NE(r.output.find(" value=77"), std::string::npos) << r.output;

  // The still button with no stream open: the worker's next pass raises "TimerTrigger".
  ASSERT_EQ(Value("TimerTrigger"), 0);
  ASSERT_EQ(Control({"button"}).exitCode, 0);
  for (int i = 0; i < 50 && Value("TimerTrigger") != 1; ++i) std::this_thread::sleep_for(milliseconds(100));
  EXPECT_EQ(Value("TimerTrigger"), 1);

  // The snapshot hand-shake while the stream runs: "SnapShot" = 0, then "SnapShoot" = 1.
  const std::string snapFolder = prefix_.DriveC() + "/windows/twain_32/KW/ZR415";
  std::error_code made;
  std::filesystem::create_directories(snapFolder, made);
  ASSERT_FALSE(made) << made.message();
  r = Control({"open", "RGB24", "320", "240"});
  ASSERT_EQ(r.exitCode, 0) << r.output << r.errors;
  SetValue("SnapShot", 0);
  SetValue("SnapShoot", 1);
  EXPECT_EQ(StreamUntilHandshakeEnds("-1", frameFiles), 1) << "one still";
  EXPECT_EQ(Value("SnapShoot"), 0);
  const std::string snapFile = snapFolder + "/snapraw.dat";
  std::printf("snapshot: SnapShot = %lld; %s\n", Value("SnapShot"),
              FileExists(snapFile) ? "snapraw.dat written" : "no snapraw.dat");
  if (FileExists(snapFile)) {
    EXPECT_EQ(Value("SnapShot"), 1);
    EXPECT_EQ(ReadFile(snapFile).size(), 615424u);
  } else {
    // Wine's kernel has no "\\SystemRoot" for ZwCreateFile: the driver reports the failure.
    EXPECT_EQ(Value("SnapShot"), 2);
  }
  // Stills cut short: asked for again ten times, then the hand-shake reports the failure.
  SetValue("SnapShot", 0);
  SetValue("SnapShoot", 1);
  EXPECT_EQ(StreamUntilHandshakeEnds("100", frameFiles), 11) << "the still and ten retries";
  EXPECT_EQ(Value("SnapShot"), 2);
  EXPECT_EQ(Value("SnapShoot"), 0);
  r = Control({"close"});
  ASSERT_EQ(r.exitCode, 0) << r.output << r.errors;

  // Soaks with damaged and missing packets (1 % of the data packets, the five kinds alike):
  // the counts add up as kwj6 capture checks them, and every byte is the host build's.
  const simcam::PacketFaultRates rates{0.002, 0.002, 0.002, 0.002, 0.002};
  struct SoakCase {
    Format format;
    uint32_t count;
    bool busy;  // the camera never reports idle
  };
  for (const SoakCase& c : {SoakCase{{"RGB24", kFourCcRgb24, 160, 120}, 2000, false}, SoakCase{{"KWJ6", kFourCcKwj6, 320, 240}, 2000, false},
                            SoakCase{{"KWJ6", kFourCcKwj6, 320, 240}, 300, true}}) {
    const Format& f = c.format;
    SCOPED_TRACE(std::string("soak ") + f.name + (c.busy ? ", busy camera" : ""));
    const uint32_t count = c.count;
    ASSERT_EQ(Control({"busy", c.busy ? "1" : "0"}).exitCode, 0);
    const camera_session::SoakCounts host = HostSoak(frames, f, count, rates, 5, c.busy);
    r = Control({"open", f.name, std::to_string(f.width), std::to_string(f.height)});
    ASSERT_EQ(r.exitCode, 0) << r.output << r.errors;
    std::vector<std::string> args = {"soak", std::to_string(count), "5", "0.002", "0.002", "0.002", "0.002", "0.002"};
    args.insert(args.end(), frameFiles.begin(), frameFiles.end());
    r = Control(args);
    ASSERT_EQ(r.exitCode, 0) << r.output << r.errors;
    const camera_session::SoakCounts wine = ParseSoak(r.output);
    std::printf("soak %s %dx%d%s: sent %u, lost data %u, marked bad %u, replaced %u, delivered %u; host: lost %u\n",
                f.name, f.width, f.height, c.busy ? " (busy camera)" : "", wine.sent, wine.damaged, wine.markedBad, wine.replaced, wine.delivered,
                host.damaged);
    EXPECT_EQ(wine.sent, count);
    EXPECT_EQ(wine.delivered, wine.sent);
    EXPECT_GT(wine.damaged, 0u);
    EXPECT_EQ(wine.markedBad, wine.damaged) << "frames marked bad = frames that lost data";
    if (f.fourcc != kFourCcKwj6) {
      EXPECT_EQ(wine.replaced, wine.damaged) << "new + replaced = sent";
    }
    EXPECT_EQ(wine.damaged, host.damaged);
    EXPECT_EQ(wine.samplesHash, host.samplesHash) << "the samples differ from the host build's";
    r = Control({"close"});
    ASSERT_EQ(r.exitCode, 0) << r.output << r.errors;
  }

  ASSERT_EQ(Control({"busy", "0"}).exitCode, 0);

  // The camera pulled out inside a frame while streaming: stopped (8), and it stays so.
  r = Control({"open", "RGB24", "320", "240"});
  ASSERT_EQ(r.exitCode, 0) << r.output << r.errors;
  r = Control({"unplug", frameFiles[0]});
  ASSERT_EQ(r.exitCode, 0) << r.output << r.errors;
  EXPECT_EQ(DriverStatus(), 8);
  r = Control({"close"});
  ASSERT_EQ(r.exitCode, 0) << r.output << r.errors;
  EXPECT_EQ(DriverStatus(), 8);

  r = Control({"remove"});
  ASSERT_EQ(r.exitCode, 0) << r.output << r.errors;
  // Every request completed once; the library's memory and every pool block of the driver's
  // tag given back.
  EXPECT_NE(r.output.find(" errors=0 library-blocks=0 driver-pool-blocks=0 "), std::string::npos) << r.output;
  EXPECT_EQ(DriverStatus(), 8);
  r = prefix_.Run("sc", {"stop", "zr415"});
  EXPECT_EQ(r.exitCode, 0) << r.output << r.errors;
  // Unloaded: the control device has gone with the driver.
  EXPECT_EQ(Control({"start"}).exitCode, 3);
  EXPECT_NE(hold_.Errors().find("zr415.sys"), std::string::npos) << "the log is not the driver's:\n" << hold_.Errors();
  EXPECT_EQ(UnresolvedImports(hold_.Errors(), "zr415.sys"), "");
}

}  // namespace
}  // namespace wine_harness
