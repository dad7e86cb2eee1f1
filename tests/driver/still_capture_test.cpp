// The button and still worker: the registry hand-shake with other programs and the raw
// snapshot file.
#include "command_text.h"
#include "stream_harness.h"

namespace driver_test {
namespace {

class Handshake : public StreamSession {
 protected:
  void SetUp() override {
    StreamSession::SetUp();
    MakeSnapshotFolder();
    Run(EntryOf(kFourCcKwj6, 320, 240));
    image_.resize(simcam::kStillImageSize);
    for (size_t i = 0; i < image_.size(); ++i) image_[i] = static_cast<uint8_t>((i * 7) % 253);
    source_.frames = {PatternFrameBytes()};
    source_.stillImage = image_;
  }

  std::vector<uint8_t> PatternFrameBytes() {
    std::vector<uint8_t> frame(15 + 1007 + 3 * 1022, 0x5A);
    frame[0] = 0x01;
    frame[7] = 3;
    return frame;
  }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) Deliver(simcam::NextPackets(camera, source_));
  }
  // Stills the camera sends too short (each answered by a frame whose marker ends it).
  void BadStills(int n) {
    auto bad = simcam::StillPackets(image_, PacketSize(), 599);
    for (int i = 0; i < n; ++i) {
      Deliver(bad);
      Deliver(simcam::FramePackets(PatternFrameBytes(), PacketSize()));
    }
  }
  // The other program, armed ("SnapShot" = 0), asks for a snapshot.
  void AskForSnapshot() {
    kernel_testing::SetRegistryDword(kKey, "SnapShot", 0);
    kernel_testing::SetRegistryDword(kKey, "SnapShoot", 1);
  }
  // The hand-shake's answer: "SnapShot" as given, and the request taken back.
  void ExpectAnswer(uint32_t snapShot) {
    EXPECT_EQ(Reg("SnapShot"), snapShot);
    EXPECT_EQ(Reg("SnapShoot"), 0u);
  }
  // The other program asks for a snapshot and the camera's first still and its ten retries
  // all come in bad: the pass after them reports the failure.
  void FailedSnapshot() {
    AskForSnapshot();
    Pass();
    BadStills(11);
    Pass();
    ASSERT_EQ(Reg("SnapShot"), 2u);
    ASSERT_EQ(Reg("SnapShoot"), 0u);
  }
  // The other program asks for a snapshot, the worker asks the camera for a still (its only
  // request) and the still comes in whole: the pass after it delivers it.
  void ServedSnapshot() {
    const unsigned asked = camera.stillRequests;
    AskForSnapshot();
    Pass();
    EXPECT_EQ(camera.stillRequests, asked + 1);
    source_.stillsSent = camera.stillRequests - 1;  // the camera sends the still for this request
    Frames(2);  // a frame, the still, and the frame whose marker ends the still
    Pass();
    ExpectAnswer(1);
  }
  // After a pass: the hand-shake delivered this still in the snapshot file.
  void ExpectSnapshotOf(const std::vector<uint8_t>& image) {
    EXPECT_EQ(Reg("SnapShot"), 1u);
    auto file = SnapshotFile();
    ASSERT_EQ(file.size(), 1024u + image.size());
    EXPECT_EQ(std::memcmp(file.data() + 1024, image.data(), image.size()), 0);
  }
  // Registry writes of the hand-shake's two answers since the log was cleared.
  size_t AnswersWritten() {
    size_t n = 0;
    for (const auto& w : kernel_testing::RegistryWrites()) n += w.name == "SnapShot" || w.name == "SnapShoot";
    return n;
  }
  // The still image in the memory the driver publishes in "SnapRawAddr" for the other programs,
  // behind the snapshot header.
  const uint8_t* PublishedStillImage() {
    const uint8_t* buffer = Context()->still.stillBuffer;
    EXPECT_EQ(Reg("SnapRawAddr"), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(buffer)));
    return buffer + 1024;
  }

  std::vector<uint8_t> image_;
  simcam::VideoSource source_;
};

TEST_F(Handshake, SnapshotIsWrittenToTheFileAndReported) {
  const uint16_t regs[] = {0x8111, 0x8112, 0x8113, 0x8114, 0x8151, 0x8152, 0x8153, 0x8154, 0x8155,
                           0x8108, 0x8109, 0x810A, 0x810B, 0x810C, 0x810D, 0x810E, 0x810F, 0x8110,
                           0x8102, 0x8167, 0x8168, 0x8169, 0x816A, 0x816B, 0x8157, 0x8158, 0x8159, 0x815A};
  AskForSnapshot();
  Pass();
  EXPECT_EQ(camera.stillRequests, 1u);
  Frames(2);  // a frame, the still, and the frame whose marker ends the still
  for (size_t i = 0; i < std::size(regs); ++i) camera.registers[regs[i]] = static_cast<uint8_t>(0x30 + i);
  ASSERT_EQ(ProcAmp(true, KSPROPERTY_VIDEOPROCAMP_GAMMA, 7), STATUS_SUCCESS);  // recorded in the header
  simcam::ClearLog(camera);
  Pass();
  ExpectAnswer(1u);
  // The header's registers are read in the table's order.
  std::vector<uint16_t> read;
  for (const auto& r : simcam::Requests(camera, simcam::kRegister)) read.push_back(r.index);
  EXPECT_EQ(read, std::vector<uint16_t>(std::begin(regs), std::end(regs)));
  auto file = SnapshotFile();
  ASSERT_EQ(file.size(), 615424u);
  EXPECT_EQ(file[0], 1);
  EXPECT_EQ(file[1], 1);
  EXPECT_EQ(file[2], 0);
  uint32_t size;
  std::memcpy(&size, &file[3], 4);
  EXPECT_EQ(size, 614400u);
  const int offsets[] = {7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
                         25, 26, 27, 28, 29, 30, 31, 32, 33, 34};
  for (size_t i = 0; i < std::size(regs); ++i) EXPECT_EQ(file[offsets[i]], 0x30 + i) << std::hex << regs[i];
  EXPECT_EQ(file[35], 7);
  for (int i = 36; i < 1024; ++i) ASSERT_EQ(file[i], 0) << i;
  EXPECT_EQ(std::memcmp(file.data() + 1024, image_.data(), 614400), 0);
  EXPECT_EQ(kernel_testing::OpenFileHandles(), 0u);

  // Re-armed by "SnapShot" = 0: the next still replaces the file.
  AskForSnapshot();
  std::fill(image_.begin(), image_.end(), 0x42);
  source_.stillImage = image_;
  Pass();  // reads SnapShot = 0 and clears the captured flag
  Pass();  // asks for the still
  EXPECT_EQ(camera.stillRequests, 2u);
  Frames(2);
  Pass();
  EXPECT_EQ(Reg("SnapShot"), 1u);
  file = SnapshotFile();
  ASSERT_EQ(file.size(), 615424u);
  EXPECT_EQ(file[1024], 0x42);
}

// What the other program hears of a snapshot it asks for, once: 1 for a whole still written to
// the file, 2 for a file that cannot be written (the still stays in memory) or for ten bad stills
// in a row after the request, also when the answer to the tenth retry has come in before the
// worker's pass (eleven bad stills). Each bad still is asked for again, up to ten times.
TEST_F(Handshake, EachSnapshotOutcomeIsReportedOnce) {
  struct Case {
    const char* name;
    bool folder;         // the snapshot folder exists
    int badStills;       // before a whole still, or with none after them
    bool wholeStill;
    uint32_t answer;     // "SnapShot"
    unsigned requests;   // still requests the camera saw
  };
  const Case cases[] = {
      {"a whole still", true, 0, true, 1, 1},
      {"three bad stills, then a whole one", true, 3, true, 1, 4},
      {"a file that cannot be written", false, 0, true, 2, 1},
      {"ten bad stills", true, 10, false, 2, 11},
      {"eleven bad stills", true, 11, false, 2, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    if (!c.folder) std::filesystem::remove_all(kernel_testing::HostPath(kSnapshotFolder));
    const unsigned before = camera.stillRequests;  // the camera lives on from case to case
    AskForSnapshot();
    Pass();
    BadStills(c.badStills);
    if (c.wholeStill) {
      source_.stillsSent = camera.stillRequests - 1;  // the camera answers the last request whole
      Frames(2);
    }
    EXPECT_EQ(camera.stillRequests - before, c.requests);
    Pass();
    ExpectAnswer(c.answer);
    if (c.answer == 1) {
      ExpectSnapshotOf(image_);
    } else {
      EXPECT_TRUE(SnapshotFile().empty());
    }
    if (!c.folder) {
      EXPECT_EQ(std::memcmp(PublishedStillImage(), image_.data(), image_.size()), 0) << "the still stays";
    }
    kernel_testing::ClearRegistryWrites();
    for (int i = 0; i < 3; ++i) Pass();
    EXPECT_EQ(AnswersWritten(), 0u) << "reported once";
    EXPECT_EQ(camera.stillRequests - before, c.requests);
  }
}

TEST_F(Handshake, SnapShotMustBeZeroBeforeSnapShootIsSet) {
  kernel_testing::SetRegistryDword(kKey, "SnapShot", 1);
  kernel_testing::SetRegistryDword(kKey, "SnapShoot", 1);
  Pass();
  EXPECT_EQ(camera.stillRequests, 1u);
  Frames(2);
  Pass();  // the still waits: "SnapShot" is not 0
  EXPECT_EQ(Reg("SnapShot"), 1u);
  kernel_testing::SetRegistryDword(kKey, "SnapShot", 0);
  Pass();  // drops the still
  Pass();
  Pass();
  EXPECT_EQ(camera.stillRequests, 1u) << "not asked again before the next stream start";
  EXPECT_EQ(Reg("SnapShot"), 0u);
  EXPECT_TRUE(SnapshotFile().empty());
}

// A failure is reported once. The other program re-arms with "SnapShot" = 0 and asks with
// "SnapShoot" = 1, at once, with one pass between its two writes, or after a while: the driver
// leaves both alone, asks for a still when "SnapShoot" is 1 and delivers it.
TEST_F(Handshake, AfterAFailureTheReArmStandsAndTheNextRequestIsServed) {
  for (int passesBetween : {0, 1, 3}) {
    SCOPED_TRACE(passesBetween);
    FailedSnapshot();
    const unsigned asked = camera.stillRequests;
    kernel_testing::ClearRegistryWrites();
    kernel_testing::SetRegistryDword(kKey, "SnapShot", 0);
    for (int i = 0; i < passesBetween; ++i) Pass();
    EXPECT_EQ(AnswersWritten(), 0u) << "the re-arm is not undone";
    kernel_testing::SetRegistryDword(kKey, "SnapShoot", 1);
    Pass();
    EXPECT_EQ(Reg("SnapShoot"), 1u) << "the request stands";
    EXPECT_EQ(camera.stillRequests, asked + 1);
    std::fill(image_.begin(), image_.end(), static_cast<uint8_t>(0x40 + passesBetween));
    source_.stillImage = image_;
    source_.stillsSent = camera.stillRequests - 1;
    Frames(2);
    Pass();
    ExpectAnswer(1u);
    EXPECT_EQ(SnapshotFile()[1024], 0x40 + passesBetween);
    ServedSnapshot();  // once served, the next request is asked for at once
  }
}

// The snapshot property's stills all come in bad while a registry peer sits armed and idle: the
// property answers 0 and the peer, which asked for nothing, hears nothing of it.
TEST_F(Handshake, AFailedSnapshotPropertyRequestIsNotReportedToAnIdlePeer) {
  kernel_testing::SetRegistryDword(kKey, "SnapShot", 0);
  kernel_testing::SetRegistryDword(kKey, "SnapShoot", 0);
  Pass();
  bool delivering = false;
  kernel_testing::SetDelayHook([&](int64_t interval) {  // a bad still each second the request waits
    kernel_testing::AdvanceClock(interval);
    if (delivering) return;
    delivering = true;
    BadStills(1);
    delivering = false;
  });
  ASSERT_EQ(Private(false, CAMERA_PRIVATE_SNAPSHOT), STATUS_SUCCESS);
  kernel_testing::SetDelayHook(nullptr);
  EXPECT_EQ(PrivateValue(), 0u);
  const unsigned asked = camera.stillRequests;
  EXPECT_EQ(asked, 11u) << "the property's request and ten retries";
  kernel_testing::ClearRegistryWrites();
  for (int i = 0; i < 3; ++i) Pass();
  EXPECT_EQ(AnswersWritten(), 0u);
  EXPECT_EQ(Reg("SnapShot"), 0u);
  EXPECT_EQ(camera.stillRequests, asked);
  ServedSnapshot();  // the peer's own request later is served as usual
}

// After a failed snapshot the next request gets its own ten retries.
TEST_F(Handshake, AfterAFailedSnapshotTheNextOneRetriesAgain) {
  FailedSnapshot();
  EXPECT_EQ(camera.stillRequests, 11u);
  AskForSnapshot();
  Pass();
  EXPECT_EQ(camera.stillRequests, 12u);
  BadStills(3);
  EXPECT_EQ(camera.stillRequests, 15u) << "each bad still of the new request is asked for again";
  Pass();
  EXPECT_EQ(Reg("SnapShot"), 0u) << "three bad stills do not fail it";
  source_.stillsSent = camera.stillRequests - 1;
  Frames(2);  // a good still answers the last retry
  Pass();
  EXPECT_EQ(Reg("SnapShot"), 1u);
  EXPECT_EQ(std::memcmp(SnapshotFile().data() + 1024, image_.data(), 614400), 0);
}

// The camera answers a re-armed snapshot's still at once, within the worker's pass (on another
// processor): the pass has already let go of the last still, so the new one is stored.
TEST_F(Handshake, AStillThatArrivesDuringThePassThatAskedForItIsKept) {
  AskForSnapshot();
  Pass();
  Frames(2);
  Pass();
  ASSERT_EQ(Reg("SnapShot"), 1u);
  std::fill(image_.begin(), image_.end(), 0x42);
  source_.stillImage = image_;
  bool answering = false;
  camera.afterRequest = [&](const simcam::Request& r) {
    if (!r.Is(simcam::kStill, 4, 1, false) || answering) return;
    answering = true;
    Frames(2);  // a frame, the still, and the frame whose marker ends it
    answering = false;
  };
  AskForSnapshot();
  Pass();  // asks for the still, which arrives before the pass ends
  camera.afterRequest = nullptr;
  EXPECT_EQ(camera.stillRequests, 2u);
  Pass();
  EXPECT_EQ(Reg("SnapShot"), 1u);
  EXPECT_EQ(SnapshotFile()[1024], 0x42);
}

// The snapshot property asks for a still and looks for it once a second: one that never comes
// gives up after ten seconds and answers 0, and nothing of the request stays behind: the other
// program's snapshot is asked for and served as before.
TEST_F(Handshake, SnapshotPropertyThatNeverGetsItsStillGivesUpAfterTenSeconds) {
  simcam::ClearLog(camera);
  int64_t before = kernel_testing::Now();
  ASSERT_EQ(Private(false, CAMERA_PRIVATE_SNAPSHOT), STATUS_SUCCESS);
  EXPECT_EQ(kernel_testing::Now() - before, 10 * 10000000LL);
  EXPECT_EQ(PrivateValue(), 0u);
  EXPECT_EQ(srb_.ActualBytesTransferred, 1136u);
  EXPECT_EQ(Commands(simcam::Requests(camera)), std::vector<std::string>{Out(0x05, 4, 1)});
  AskForSnapshot();
  Pass();
  EXPECT_EQ(camera.stillRequests, 2u);
  source_.stillsSent = 1;  // the property's still never came
  Frames(2);
  Pass();
  EXPECT_EQ(Reg("SnapShot"), 1u);
  EXPECT_EQ(std::memcmp(SnapshotFile().data() + 1024, image_.data(), image_.size()), 0);
}

// The still comes in while the property's request sleeps (here during its third sleep, and the worker's pass after it): the
// property answers the address of the still image, behind the header at "SnapRawAddr". While it
// waits, the worker leaves the hand-shake alone (it neither asks for a still nor hands this one
// to the other program); afterwards the next still is the other program's.
TEST_F(Handshake, SnapshotPropertyAnswersTheStillImageOnceItArrives) {
  AskForSnapshot();
  int sleeps = 0;
  bool inPass = false;
  unsigned requestsAfterPass = 0;
  kernel_testing::SetDelayHook([&](int64_t interval) {
    kernel_testing::AdvanceClock(interval);
    if (inPass) return;  // the worker's own sleep
    ++sleeps;
    if (sleeps != 3) return;
    Frames(2);  // a frame, the still, and the frame whose marker ends it
    inPass = true;
    Pass();
    inPass = false;
    requestsAfterPass = camera.stillRequests;
  });
  int64_t before = kernel_testing::Now();
  ASSERT_EQ(Private(false, CAMERA_PRIVATE_SNAPSHOT), STATUS_SUCCESS);
  kernel_testing::SetDelayHook(nullptr);
  EXPECT_EQ(kernel_testing::Now() - before, (3 + 1) * 10000000LL) << "three of the request's seconds, one of the worker's";
  EXPECT_EQ(requestsAfterPass, 1u) << "the worker asked for nothing while the property waited";
  const uint32_t address = *Reg("SnapRawAddr") + 1024;
  EXPECT_EQ(PrivateValue(), address);
  EXPECT_EQ(std::memcmp(PublishedStillImage(), image_.data(), image_.size()), 0);
  EXPECT_TRUE(SnapshotFile().empty()) << "the property's still is not the other program's";
  // The property has let go of its still: the next one is stored, and the worker hands it on.
  std::fill(image_.begin(), image_.end(), 0x42);
  Deliver(simcam::StillPackets(image_, PacketSize()));
  Deliver(simcam::FramePackets(PatternFrameBytes(), PacketSize()));
  Pass();
  EXPECT_EQ(Reg("SnapShot"), 1u);
  EXPECT_EQ(SnapshotFile()[1024], 0x42);
}

TEST_F(Handshake, StillShootStillsAreKeptApart) {
  kernel_testing::SetRegistryDword(kKey, "StillShot", 0);
  kernel_testing::SetRegistryDword(kKey, "StillShoot", 1);
  Pass();
  EXPECT_EQ(camera.stillRequests, 1u);
  Frames(2);
  EXPECT_EQ(std::memcmp(PublishedStillImage(), image_.data(), image_.size()), 0);
  Pass();
  EXPECT_EQ(camera.stillRequests, 1u);
  // Not taken for a snapshot.
  EXPECT_EQ(Reg("SnapShot"), 0u);
  EXPECT_TRUE(SnapshotFile().empty());
}

// Stills the camera sends without being asked (the packet routine's still assembly): the
// worker's next pass hands a whole one on as the snapshot, since no other program holds
// "SnapShot", so the snapshot file shows what was stored.
TEST_F(Handshake, SixHundredAndOneDataPacketsMakeAGoodStill) {
  Read& before = QueueRead();
  Read& after = QueueRead();
  Deliver(PatternFrame(5));
  auto still = simcam::StillPackets(image_, PacketSize());
  ASSERT_EQ(still.size(), 602u);
  const unsigned requestsBefore = camera.stillRequests;
  Deliver(still);
  Deliver(PatternFrame(3));
  // While the still waits for the worker, a further one is not stored.
  Deliver(simcam::StillPackets(std::vector<uint8_t>(image_.size(), 0x33), PacketSize()));
  Deliver(PatternFrame(1));
  EXPECT_EQ(camera.stillRequests, requestsBefore) << "a whole still is not asked for again";
  Pass();
  ExpectSnapshotOf(image_);
  // The video frames around the still carry none of it.
  ASSERT_TRUE(Completed(before) && Completed(after));
  EXPECT_EQ(before.header.DataUsed, 172u + 6u * 1022u);
  EXPECT_EQ(after.header.DataUsed, 172u + 4u * 1022u);
  EXPECT_EQ(usbcamd_testing::Frames(device_).delivered, 2u);
}

TEST_F(Handshake, BadStillsAreRequestedAgainTenTimes) {
  auto shortStill = simcam::StillPackets(image_, PacketSize(), 600);
  auto longStill = simcam::StillPackets(image_, PacketSize(), 700);  // runs past the buffer
  unsigned requestsBefore = camera.stillRequests;
  for (int i = 0; i < 12; ++i) {
    Deliver(i % 2 ? longStill : shortStill);
    Deliver(PatternFrame(1));
  }
  EXPECT_EQ(camera.stillRequests - requestsBefore, 10u);
  EXPECT_EQ(usbcamd_testing::Frames(device_).deferredCommands, 10u);
  Pass();
  EXPECT_EQ(Reg("SnapShot"), 0u) << "no bad still is handed on";
  EXPECT_TRUE(SnapshotFile().empty());
  // A good still is handed on and resets the count: the bad one after it is asked for again.
  Deliver(simcam::StillPackets(image_, PacketSize()));
  Deliver(PatternFrame(1));
  Pass();
  ExpectSnapshotOf(image_);
  kernel_testing::SetRegistryDword(kKey, "SnapShot", 0);  // the other program is done with it
  Pass();
  Deliver(shortStill);
  Deliver(PatternFrame(1));
  EXPECT_EQ(camera.stillRequests - requestsBefore, 11u);
}

// Stills at the packet size of each alternate setting the driver may stream on (the settings
// above it refused): the still that ends after its last packet is whole at every size, reaches
// the snapshot file and is not asked for again.
class HandshakeAtPacketSize : public Handshake, public ::testing::WithParamInterface<uint8_t> {
 protected:
  void SetUp() override {
    for (int s = GetParam() + 1; s <= 5; ++s) camera.refusedSettings.insert(static_cast<uint8_t>(s));
    Handshake::SetUp();
  }
};

TEST_P(HandshakeAtPacketSize, AWholeStillReachesTheSnapshotFile) {
  ASSERT_EQ(PacketSize(), camera.maxPacketSizes[GetParam()]);
  AskForSnapshot();
  Pass();
  Frames(2);  // a frame, the still, and the frame whose marker ends the still
  Pass();
  EXPECT_EQ(camera.stillRequests, 1u);
  EXPECT_EQ(Reg("SnapShot"), 1u);
  auto file = SnapshotFile();
  ASSERT_EQ(file.size(), 615424u);
  EXPECT_EQ(std::memcmp(file.data() + 1024, image_.data(), image_.size()), 0);
}

INSTANTIATE_TEST_SUITE_P(AlternateSettings, HandshakeAtPacketSize, ::testing::Values(1, 2, 3, 4, 5),
                         [](const ::testing::TestParamInfo<uint8_t>& info) {
                           return "Setting" + std::to_string(info.param);
                         });

TEST_F(DriverSession, ButtonWithNoStreamRaisesTheTimerTrigger) {
  ASSERT_EQ(Initialize(), STATUS_SUCCESS);
  camera.buttonPressed = true;
  int64_t before = kernel_testing::Now();
  ASSERT_EQ(kernel_testing::RunQueuedWorkItems(), 1u);
  EXPECT_EQ(Reg("TimerTrigger"), 1u);
  EXPECT_EQ(Context()->poll.buttonStatus, 0);
  EXPECT_LE(kernel_testing::Now() - before, 10000000 + 100000);
  ASSERT_EQ(GetStreamInfo(), STATUS_SUCCESS);
  EXPECT_EQ(Reg("TimerTrigger"), 0u);
  // A failed button read changes nothing.
  camera.buttonPressed = true;
  camera.faults.failRequests = {simcam::kStill};
  ASSERT_EQ(kernel_testing::RunQueuedWorkItems(), 1u);
  EXPECT_EQ(Reg("TimerTrigger"), 0u);
  camera.faults.failRequests.clear();
  ASSERT_EQ(kernel_testing::RunQueuedWorkItems(), 1u);
  EXPECT_EQ(Reg("TimerTrigger"), 1u);
}

TEST_F(DriverSession, TheWorkerEndsWhenTheDeviceGoes) {
  ASSERT_EQ(Initialize(), STATUS_SUCCESS);
  ASSERT_EQ(kernel_testing::RunQueuedWorkItems(), 1u);
  EXPECT_EQ(kernel_testing::LiveIoWorkItems(), 1u);
  // Uninitialisation waits for the worker's last pass (here it runs while the removal waits)
  // and frees its item.
  ASSERT_EQ(Uninitialize(), STATUS_SUCCESS);
  EXPECT_EQ(kernel_testing::QueuedWorkItems(), 0u);
  EXPECT_EQ(kernel_testing::WorkItemsQueued(DelayedWorkQueue), 2u);
  EXPECT_EQ(kernel_testing::LiveIoWorkItems(), 0u);
}

}  // namespace
}  // namespace driver_test
