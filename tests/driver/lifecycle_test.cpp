// The device's life from configuration through streaming runs, power changes and removal.
#include <cstddef>

#include "command_text.h"
#include "decoder/decode_frame.h"
#include "decoder/quant_tables.h"
#include "driver/decoder_instance.h"
#include "driver/guids.h"
#include "driver/lifecycle.h"
#include "harness.h"
#include "scene_frames.h"
#include "stream_harness.h"

namespace driver_test {
namespace {

using ::testing::ElementsAreArray;

// The capture mode programming and picture settings a stream start sends after the restore.
std::vector<std::string> ProgramAndApply(unsigned r8001, unsigned r8002, unsigned r8003,
                                         const std::vector<std::string>& picture) {
  std::vector<std::string> s = {Reg(0x850A, 1), Reg(0x8001, r8001), Reg(0x8002, r8002), Reg(0x8003, r8003),
                                Out(0x20, 4, 1), Reg(0x8880, 3)};
  for (int i = 0; i < 64; ++i) {
    s.push_back(Reg(static_cast<uint16_t>(0x8800 + i), kQuantBaseTables.table[6][i]));
    s.push_back(Reg(static_cast<uint16_t>(0x8840 + i), kQuantBaseTables.table[7][i]));
  }
  s.push_back(Reg(0x8000, 4));
  s.insert(s.end(), picture.begin(), picture.end());
  return s;
}

// ApplyPictureSettings with the defaults of an empty key.
const std::vector<std::string> kDefaultPicture = {
    Reg(0x816B, 3), Reg(0x8167, 0), Reg(0x8168, 32), Reg(0x816B, 3), Reg(0x816A, 0),
    Reg(0x8169, 32), Reg(0x8157, 120), Reg(0x8202, 0), Out(0x0C, 4, 0),
};

std::vector<std::string> FirmwareSave(const simcam::Camera& camera) {
  std::vector<std::string> s = {In(0x30, 0, 0, 2), Out(0x0C, 0, 0)};
  for (unsigned i = 1; i < 8; ++i) s.push_back(In(0x30, 0, i, 2));
  s.push_back(Out(0x30, camera.firmware[0], 0));
  s.push_back(Out(0xE1, 0, 1));
  s.push_back(Out(0xE0, 0, 1));
  return s;
}

TEST_F(DriverSession, ConfigureAndInitialise) {
  ASSERT_EQ(Initialize(), STATUS_SUCCESS);
  DeviceContext* c = Context();
  EXPECT_EQ(Commands(simcam::Requests(camera)), std::vector<std::string>{Out(0xE0, 0, 1)});
  EXPECT_EQ(Reg("SnapRawFileAvailable"), 1u);
  EXPECT_EQ(Reg("SnapRawLength"), 615424u);
  EXPECT_EQ(Reg("SnapRawAddr"), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(c->still.stillBuffer)));
  EXPECT_EQ(Reg("BulkMode"), 0u);
  EXPECT_EQ(Reg("IsoMode"), 0u);
  EXPECT_EQ(Reg("DriverStatus"), 3u);
  // The interface copy, changed before it was taken.
  ASSERT_NE(c->interfaceInfo, nullptr);
  EXPECT_EQ(c->interfaceInfo->AlternateSetting, 0);
  EXPECT_EQ(c->interfaceInfo->Pipes[0].MaximumTransferSize, 32768u);
  EXPECT_EQ(usbcamd_testing::Interface(device_).Pipes[0].MaximumTransferSize, 32768u);
  // Names: the link to the device name, then the imaging interface in its place, enabled.
  auto links = kernel_testing::SymbolicLinks();
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links.begin()->first, "\\DosDevices\\ZR415");
  EXPECT_EQ(links.begin()->second, "\\Device\\ZR415");
  auto interfaces = kernel_testing::DeviceInterfaces();
  ASSERT_EQ(interfaces.size(), 1u);
  EXPECT_TRUE(GuidEqual(interfaces[0].classGuid, kImagingDeviceClass));
  EXPECT_TRUE(interfaces[0].enabled);
  EXPECT_EQ(interfaces[0].physicalDeviceObject, usbcamd_testing::BusDeviceObject(device_));
  EXPECT_EQ(kernel_testing::Narrow(c->names.device.Buffer, c->names.device.Length / 2), interfaces[0].link);
  // The per-device blocks and the decoder's buffers, all with the driver's tag.
  auto use = kernel_testing::PoolUse(kPoolTag);
  EXPECT_GE(use.liveBytes, 512u + kStillBufferSize + kLastFrameSize + kWorkingFrameSize + 2 * kScratchSize);
  // The worker is queued once on the delayed work queue.
  EXPECT_EQ(kernel_testing::WorkItemsQueued(DelayedWorkQueue), 1u);
  EXPECT_EQ(kernel_testing::QueuedWorkItems(), 1u);
  // Its pass reads the button, one byte.
  simcam::ClearLog(camera);
  ASSERT_EQ(kernel_testing::RunQueuedWorkItems(), 1u);
  EXPECT_EQ(Commands(simcam::Requests(camera)), std::vector<std::string>{In(0x05, 0, 1, 1)});
}

TEST_F(DriverSession, StreamingRunsProgramTheCameraAndKeepTheFirmwareParameters) {
  StartDevice();
  ASSERT_EQ(OpenStream(EntryOf(0, 320, 240)), STATUS_SUCCESS);
  simcam::ClearLog(camera);
  kernel_testing::SetRegistryDword(kKey, "SnapShot", 1);
  ASSERT_EQ(SetStreamState(KSSTATE_RUN), STATUS_SUCCESS);
  // First run: no valid firmware set yet, so the restore only re-initialises the camera.
  std::vector<std::string> expected = {Out(0xE0, 0, 0)};
  auto program = ProgramAndApply(40, 30, 16, kDefaultPicture);
  expected.insert(expected.end(), program.begin(), program.end());
  expected.push_back(Reg(0x8000, 4));  // capture start
  EXPECT_THAT(Commands(simcam::Requests(camera)), ElementsAreArray(expected));
  EXPECT_EQ(usbcamd_testing::RawFrameLength(device_), 115599u);
  EXPECT_EQ(camera.alternateSetting, 5);
  for (const char* name : {"SnapShot", "SnapShoot", "StillShot", "StillShoot"}) EXPECT_EQ(Reg(name), 0u) << name;

  // Stop: the firmware parameters are read back, saved, and the camera re-initialised.
  camera.firmware = {3, 800, 600, 5, 100, 90, 0, 150};
  kernel_testing::SetRegistryDword(kKey, "TimerTrigger", 1);
  simcam::ClearLog(camera);
  ASSERT_EQ(SetStreamState(KSSTATE_STOP), STATUS_SUCCESS);
  expected = {Out(0xE1, 0, 1)};
  auto save = FirmwareSave(camera);
  expected.insert(expected.end(), save.begin(), save.end());
  EXPECT_THAT(Commands(simcam::Requests(camera)), ElementsAreArray(expected));
  EXPECT_EQ(camera.alternateSetting, 0);
  EXPECT_EQ(Reg("TimerTrigger"), 0u);
  const char* names[8] = {"Fw_AeawbSwitch", "Fw_CurShutter", "Fw_CurAgc", "Fw_FreqSwitch",
                          "Fw_RGain",       "Fw_BGain",      "Fw_AdjAgc", "Fw_EvRef"};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(Reg(names[i]), camera.firmware[i]) << names[i];

  // Second run: the saved set is valid and goes back, parameters 1 to 7 and then 0.
  camera.firmware = {0, 496, 300, 0, 0, 0, 0, 128};
  simcam::ClearLog(camera);
  ASSERT_EQ(SetStreamState(KSSTATE_RUN), STATUS_SUCCESS);
  expected = {Out(0xE0, 0, 0), Out(0x0C, 0, 0)};
  const unsigned saved[8] = {3, 800, 600, 5, 100, 90, 0, 150};
  for (unsigned i = 1; i < 8; ++i) expected.push_back(Out(0x30, saved[i], i));
  expected.push_back(Out(0x30, saved[0], 0));
  expected.insert(expected.end(), program.begin(), program.end());
  expected.push_back(Reg(0x8000, 4));
  EXPECT_THAT(Commands(simcam::Requests(camera)), ElementsAreArray(expected));
  EXPECT_EQ(camera.firmware, (std::array<uint16_t, 8>{3, 800, 600, 5, 100, 90, 0, 150}));
  ASSERT_EQ(SetStreamState(KSSTATE_STOP), STATUS_SUCCESS);
  ASSERT_EQ(CloseStream(), STATUS_SUCCESS);
  EXPECT_EQ(usbcamd_testing::Callbacks(device_),
            (std::vector<std::string>{"CamConfigure", "CamInitialize", "CamAllocateBandwidth", "CamStartCapture",
                                      "CamStopCapture", "CamFreeBandwidth", "CamAllocateBandwidth", "CamStartCapture",
                                      "CamStopCapture", "CamFreeBandwidth"}));
}

// The output size chooses the camera mode (its registers, and the raw frame length its coded
// size needs); a frame of that coded size comes out in the output's encoding and size: the
// decoder's picture of it, or the compressed frame behind its header.
TEST_F(StreamSession, OutputSizesChooseTheCameraMode) {
  struct Case {
    uint32_t compression;
    LONG width, height;
    int cameraWidth, cameraHeight;
    unsigned r8001, r8002, r8003;
    ULONG rawLength;
  };
  const Case cases[] = {
      {kFourCcI420, 160, 120, 320, 240, 40, 30, 16, 115599},
      {0, 176, 144, 320, 240, 40, 30, 16, 115599},
      {kFourCcKwj6, 352, 288, 320, 240, 40, 30, 16, 115599},
      {0, 640, 480, 640, 480, 40, 30, 0, 461373},  // 1023 x floor(461836 / 1022)
      {kFourCcKwj6, 640, 480, 640, 480, 40, 30, 0, 461373},
  };
  StartDevice();
  ReferenceDecoder reference;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    OpenAndRun(EntryOf(c.compression, c.width, c.height));
    EXPECT_EQ(camera.registers[0x8001], c.r8001);
    EXPECT_EQ(camera.registers[0x8002], c.r8002);
    EXPECT_EQ(camera.registers[0x8003], c.r8003);
    EXPECT_EQ(usbcamd_testing::RawFrameLength(device_), c.rawLength);
    EncodedFrame frame = SceneFrame(c.cameraWidth, c.cameraHeight);
    auto packets = simcam::FramePackets(frame.cameraFrame, PacketSize());
    Read& r = QueueRead();
    Deliver(packets);
    Deliver(PatternFrame(1, 7));
    ASSERT_TRUE(Completed(r));
    const std::vector<uint8_t> raw = RawFrame(packets);
    if (c.compression == kFourCcKwj6) {
      ASSERT_EQ(r.header.DataUsed, kFrameHeaderSize + raw.size());
      AcceptedFrame accepted{};
      EXPECT_EQ(AcceptDeliveredFrame(r.buffer.data(), r.header.DataUsed, &accepted), kFrameAccepted);
      EXPECT_EQ(std::memcmp(r.buffer.data() + kFrameHeaderSize, raw.data(), raw.size()), 0);
    } else {
      ASSERT_EQ(r.header.DataUsed, r.buffer.size());
      EXPECT_TRUE(r.buffer == reference.Decode(raw, c.cameraWidth, c.cameraHeight, c.width, c.height, c.compression,
                                               r.buffer.size()));
    }
    ASSERT_EQ(SetStreamState(KSSTATE_STOP), STATUS_SUCCESS);
    ASSERT_EQ(CloseStream(), STATUS_SUCCESS);
  }
}

TEST_F(DriverSession, AlternateSettingsAreTriedFromFiveDown) {
  struct Case {
    const char* name;
    std::set<uint8_t> refused;
    std::vector<uint16_t> sizes;
    NTSTATUS status;
    ULONG rawLength;
    uint8_t setting;
  };
  const Case cases[] = {
      {"five and four refused", {5, 4}, {0, 128, 256, 512, 768, 1023}, STATUS_SUCCESS, 226 * 512, 3},
      {"all refused", {0, 1, 2, 3, 4, 5}, {0, 128, 256, 512, 768, 1023}, STATUS_INSUFFICIENT_RESOURCES, 0, 0},
      {"packets of one byte", {}, {0, 128, 256, 512, 768, 1}, STATUS_INSUFFICIENT_RESOURCES, 0, 5},
      {"packets of no bytes", {1, 2, 3, 4, 5}, {0, 128, 256, 512, 768, 1023}, STATUS_INSUFFICIENT_RESOURCES, 0, 0},
      {"packets of two bytes", {}, {0, 128, 256, 512, 768, 2}, STATUS_SUCCESS, 2 * (115200 + 15), 5},
  };
  StartDevice();
  ASSERT_EQ(OpenStream(EntryOf(0, 320, 240)), STATUS_SUCCESS);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    camera.refusedSettings = c.refused;
    camera.maxPacketSizes = c.sizes;
    camera.alternateSetting = 0;
    EXPECT_EQ(SetStreamState(KSSTATE_RUN), c.status);
    EXPECT_EQ(camera.alternateSetting, c.setting);
    if (c.status == STATUS_SUCCESS) {
      EXPECT_EQ(usbcamd_testing::RawFrameLength(device_), c.rawLength);
      ASSERT_EQ(SetStreamState(KSSTATE_STOP), STATUS_SUCCESS);
    }
    EXPECT_FALSE(usbcamd_testing::Streaming(device_));
  }
}

TEST_F(DriverSession, RestoreStateReprogramsOnlyWhileAStreamIsOpen) {
  StartDevice();
  auto powerCycle = [&] {
    ASSERT_EQ(SetPowerState(PowerDeviceD3), STATUS_SUCCESS);
    simcam::ClearLog(camera);
    ASSERT_EQ(SetPowerState(PowerDeviceD0), STATUS_SUCCESS);
  };
  powerCycle();  // state 3
  EXPECT_TRUE(simcam::Requests(camera).empty());
  OpenAndRun(EntryOf(0, 640, 480));
  powerCycle();  // state 5
  std::vector<std::string> expected = {Out(0xE0, 0, 0)};
  auto program = ProgramAndApply(40, 30, 0, kDefaultPicture);
  expected.insert(expected.end(), program.begin(), program.end());
  EXPECT_THAT(Commands(simcam::Requests(camera)), ElementsAreArray(expected));
  ASSERT_EQ(SetStreamState(KSSTATE_STOP), STATUS_SUCCESS);
  ASSERT_EQ(CloseStream(), STATUS_SUCCESS);
  powerCycle();  // state 7
  EXPECT_TRUE(simcam::Requests(camera).empty());
}

TEST_F(DriverSession, SavedStateStopsTheButtonReadsButNotTheWorker) {
  StartDevice();
  camera.buttonPressed = true;
  ASSERT_EQ(SetPowerState(PowerDeviceD3), STATUS_SUCCESS);
  simcam::ClearLog(camera);
  ASSERT_EQ(kernel_testing::RunQueuedWorkItems(), 1u);
  EXPECT_TRUE(simcam::Requests(camera).empty());
  EXPECT_EQ(kernel_testing::QueuedWorkItems(), 1u);  // queued itself again
  ASSERT_EQ(SetPowerState(PowerDeviceD0), STATUS_SUCCESS);
  int64_t before = kernel_testing::Now();
  ASSERT_EQ(kernel_testing::RunQueuedWorkItems(), 1u);
  EXPECT_EQ(Commands(simcam::Requests(camera)), std::vector<std::string>{In(0x05, 0, 1, 1)});
  EXPECT_EQ(Reg("TimerTrigger"), 1u);
  EXPECT_EQ(kernel_testing::Now() - before, 10000000);
}

TEST_F(DriverSession, FailedBufferAllocationReleasesEverything) {
  kernel_testing::FailPoolAllocationsOfSize(kStillBufferSize);
  EXPECT_EQ(Initialize(), STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_EQ(kernel_testing::LivePoolBlocks(), 0u);
  EXPECT_TRUE(kernel_testing::SymbolicLinks().empty());
  EXPECT_EQ(kernel_testing::QueuedWorkItems(), 0u);
}

TEST_F(DriverSession, FailedInterfaceCopyFailsConfiguration) {
  kernel_testing::FailPoolAllocationsOfSize(sizeof(USBD_INTERFACE_INFORMATION));
  EXPECT_EQ(Initialize(), STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_EQ(usbcamd_testing::Callbacks(device_), std::vector<std::string>{"CamConfigure"});
  EXPECT_EQ(Reg("DriverStatus"), 2u);
  EXPECT_EQ(Reg("SnapRawFileAvailable"), 1u);
}

TEST_F(DriverSession, LinkFailureLeavesTheDeviceRunningWithoutNames) {
  kernel_testing::FailSymbolicLinkCreation(true);
  ASSERT_EQ(Initialize(), STATUS_SUCCESS);
  EXPECT_TRUE(kernel_testing::DeviceInterfaces().empty());
  ASSERT_EQ(GetStreamInfo(), STATUS_SUCCESS);
  EXPECT_EQ(OpenStream(0), STATUS_SUCCESS);
}

// Sends one device request to another plugged-in device and returns its status.
NTSTATUS SendTo(usbcamd_testing::Device* device, SRB_COMMAND command) {
  HW_STREAM_REQUEST_BLOCK srb{};
  srb.Command = command;
  usbcamd_testing::SendDeviceSrb(device, srb);
  return srb.Status;
}

TEST_F(DriverSession, TheDecoderLivesFromTheFirstDeviceToTheLast) {
  StartDevice();
  simcam::Camera secondCamera;
  usbcamd_testing::Device* second = usbcamd_testing::AddDevice(secondCamera);
  size_t allocationsBefore = kernel_testing::PoolUse(kPoolTag).allocations;
  ASSERT_EQ(SendTo(second, SRB_INITIALIZE_DEVICE), STATUS_SUCCESS);
  // The interface copy and the three blocks; no second set of decoder buffers.
  EXPECT_EQ(kernel_testing::PoolUse(kPoolTag).allocations - allocationsBefore, 4u);
  auto workingFrames = [] {
    // Blocks of the decoder's working-frame size still live under the driver's tag.
    return kernel_testing::PoolUse(kPoolTag).liveBytes;
  };
  size_t bothLive = workingFrames();
  // The first device goes; the decoder stays for the second.
  ASSERT_EQ(Uninitialize(), STATUS_SUCCESS);
  size_t afterFirst = workingFrames();
  EXPECT_EQ(bothLive - afterFirst, 512u + kStillBufferSize + kLastFrameSize + sizeof(USBD_INTERFACE_INFORMATION));
  // The second device's link failed (the name is the first device's), so removing the first
  // device removed the only link and the second removes nothing.
  EXPECT_TRUE(kernel_testing::SymbolicLinks().empty());
  ASSERT_EQ(SendTo(second, SRB_UNINITIALIZE_DEVICE), STATUS_SUCCESS);
  EXPECT_EQ(kernel_testing::PoolUse(kPoolTag).liveBlocks, 0u);
  kernel_testing::RunQueuedWorkItems();
  usbcamd_testing::RemoveDevice(second);
}

// A second camera whose CamInitialize fails while the first one runs. The library stand-in
// never calls CamUnInitialize for it, not even when the Stream class uninitialises it; the
// published library interface does not rule that call out, and when it comes the first camera
// keeps the decoder.
TEST_F(DriverSession, AFailedInitialisationIsNotCountedWhenTheDeviceIsUninitialised) {
  StartDevice();
  simcam::Camera secondCamera;
  usbcamd_testing::Device* second = usbcamd_testing::AddDevice(secondCamera);
  kernel_testing::FailPoolAllocationsOfSize(kStillBufferSize);
  ASSERT_EQ(SendTo(second, SRB_INITIALIZE_DEVICE), STATUS_INSUFFICIENT_RESOURCES);
  kernel_testing::FailPoolAllocationsOfSize(0);
  ASSERT_EQ(DeviceCount(), 1u);
  DecoderState* decoder = DriverDecoder();
  ASSERT_NE(decoder, nullptr);
  const size_t liveBytes = kernel_testing::PoolUse(kPoolTag).liveBytes;

  ASSERT_EQ(SendTo(second, SRB_SURPRISE_REMOVAL), STATUS_SUCCESS);
  ASSERT_EQ(SendTo(second, SRB_UNINITIALIZE_DEVICE), STATUS_SUCCESS);
  EXPECT_EQ(usbcamd_testing::Callbacks(second), (std::vector<std::string>{"CamConfigure", "CamInitialize"}));

  const USBCAMD_DEVICE_DATA* callbacks = usbcamd_testing::DeviceData(second);
  ASSERT_NE(callbacks, nullptr);
  EXPECT_EQ(callbacks->CamUnInitialize(usbcamd_testing::BusDeviceObject(second), usbcamd_testing::DeviceContext(second)),
            STATUS_SUCCESS);
  EXPECT_EQ(DeviceCount(), 1u);
  EXPECT_EQ(DriverDecoder(), decoder);
  EXPECT_EQ(kernel_testing::PoolUse(kPoolTag).liveBytes, liveBytes);
  kernel_testing::RunQueuedWorkItems();
  usbcamd_testing::RemoveDevice(second);
  // The first camera's uninitialisation releases it.
  ASSERT_EQ(Uninitialize(), STATUS_SUCCESS);
  EXPECT_EQ(DeviceCount(), 0u);
  EXPECT_EQ(DriverDecoder(), nullptr);
}

TEST_F(DriverSession, SecondDeviceDoesNotDeleteTheFirstDevicesLink) {
  StartDevice();
  simcam::Camera secondCamera;
  usbcamd_testing::Device* second = usbcamd_testing::AddDevice(secondCamera);
  ASSERT_EQ(SendTo(second, SRB_INITIALIZE_DEVICE), STATUS_SUCCESS);
  ASSERT_EQ(SendTo(second, SRB_UNINITIALIZE_DEVICE), STATUS_SUCCESS);
  EXPECT_EQ(kernel_testing::SymbolicLinks().size(), 1u);
  EXPECT_TRUE(kernel_testing::DeviceInterfaces().at(0).enabled);
  kernel_testing::RunQueuedWorkItems();
  usbcamd_testing::RemoveDevice(second);
}

}  // namespace
}  // namespace driver_test
