// Driver entry, the run state and the dispatch of device and stream requests.
#include "driver/callbacks.h"
#include "driver/property_sets.h"
#include "harness.h"

namespace driver_test {
namespace {

using ::testing::ElementsAre;

// Runs the driver against simulated kernel, camera and USB camera library parts, and checks the
// statuses it returns and the state it publishes. Tests bring the device up, open a stream by
// format index, and read the outcome from the registry, the camera's request log or the library's
// records. DriverStatus links many of them: 1 after loading, 3 once initialised, 5 with a stream
// open, 7 after it closes and 8 once the device is gone. Tests that call Initialize themselves ask
// for the stream information before they open a stream.
TEST_F(DriverSession, DriverEntryPublishesLoadedAndRegistersWithTheLibrary) {
  EXPECT_EQ(Reg("DriverStatus"), 1u);
  const auto& reg = usbcamd_testing::DriverRegistration();
  EXPECT_TRUE(reg.registered);
  EXPECT_EQ(reg.context1, &driverObject_);
  EXPECT_EQ(reg.context2, &registryPath_);
  EXPECT_EQ(reg.deviceContextSize, sizeof(DeviceContext));
  EXPECT_EQ(reg.frameContextSize, 4u);
  EXPECT_EQ(reg.adapterReceivePacket, &AdapterReceivePacket);
}

// Does without the fixture, so it resets both simulations and creates the registry key itself
// before the driver writes there. DriverStatus still reads 1 although the library refuses, so the
// value is published whatever the library answers.
TEST(DriverEntryStatus, IsTheLibrarysStatus) {
  kernel_testing::ResetAll();
  usbcamd_testing::Reset();
  kernel_testing::CreateRegistryKey(kKey);
  usbcamd_testing::SetDriverEntryStatus(STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_EQ(DriverEntry(nullptr, nullptr), STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_EQ(Reg("DriverStatus"), 1u);
  // Resets the library once more so that the forced failure is not left behind for a later test.
  usbcamd_testing::Reset();
}

TEST_F(DriverSession, CallbackTableInSlotOrder) {
  ASSERT_EQ(Initialize(), STATUS_SUCCESS);
  const USBCAMD_DEVICE_DATA* table = usbcamd_testing::DeviceData(device_);
  // Compares addresses: the library must hold the driver's own table, not an equal copy.
  ASSERT_EQ(table, &kDeviceData);
  EXPECT_EQ(table->Sig, 0u);
  EXPECT_EQ(table->CamInitialize, &CamInitialize);
  EXPECT_EQ(table->CamUnInitialize, &CamUnInitialize);
  EXPECT_EQ(table->CamProcessUSBPacket, &CamProcessUSBPacket);
  EXPECT_EQ(table->CamNewVideoFrame, &CamNewVideoFrame);
  EXPECT_EQ(table->CamProcessRawVideoFrame, &CamProcessRawVideoFrame);
  EXPECT_EQ(table->CamStartCapture, &CamStartCapture);
  EXPECT_EQ(table->CamStopCapture, &CamStopCapture);
  EXPECT_EQ(table->CamConfigure, &CamConfigure);
  EXPECT_EQ(table->CamSaveState, &CamSaveState);
  EXPECT_EQ(table->CamRestoreState, &CamRestoreState);
  EXPECT_EQ(table->CamAllocateBandwidth, &CamAllocateBandwidth);
  EXPECT_EQ(table->CamFreeBandwidth, &CamFreeBandwidth);
  // The library configures the device before it initialises it, so CamInitialize can rely on what
  // CamConfigure did.
  EXPECT_THAT(usbcamd_testing::Callbacks(device_), ElementsAre("CamConfigure", "CamInitialize"));
}

TEST_F(DriverSession, RunStateFollowsTheDeviceAndTheStream) {
  std::vector<uint32_t> published;
  // A missing value is recorded as 0, which matches none of the expected states, so it fails the
  // comparison instead of reading an empty optional.
  auto record = [&] { published.push_back(Reg("DriverStatus").value_or(0)); };
  ASSERT_EQ(Initialize(), STATUS_SUCCESS);
  record();
  ASSERT_EQ(GetStreamInfo(), STATUS_SUCCESS);
  ASSERT_EQ(OpenStream(0), STATUS_SUCCESS);
  record();
  EXPECT_EQ(Reg("IsoMode"), 1u);
  ASSERT_EQ(CloseStream(), STATUS_SUCCESS);
  record();
  EXPECT_EQ(Reg("IsoMode"), 0u);
  // A closed stream is not a final state: a second open, here with another format, takes the
  // status from 7 back to 5.
  ASSERT_EQ(OpenStream(9), STATUS_SUCCESS);
  record();
  // The stream is still open here. The status goes straight from 5 to 8, with no 7 in between.
  ASSERT_EQ(Uninitialize(), STATUS_SUCCESS);
  record();
  EXPECT_THAT(published, ElementsAre(3u, 5u, 7u, 5u, 8u));
  // The writes in order: loaded, configuring, initialised, then the stream states.
  std::vector<uint32_t> writes;
  // Sampling between requests misses states that begin and end inside one request. The 2 written
  // during Initialize is replaced by 3 before the call returns, so only the write log shows it.
  for (const auto& w : kernel_testing::RegistryWrites()) {
    if (w.name == "DriverStatus") writes.push_back(w.Dword());
  }
  EXPECT_THAT(writes, ElementsAre(1u, 2u, 3u, 5u, 7u, 5u, 8u));
}

TEST_F(DriverSession, StreamInfoDescribesOneCaptureStreamAndFourPropertySets) {
  ASSERT_EQ(Initialize(), STATUS_SUCCESS);
  // Set to 1 beforehand so that the 0 read at the end proves that the stream information request
  // cleared it.
  kernel_testing::SetRegistryDword(kKey, "TimerTrigger", 1);
  HW_STREAM_DESCRIPTOR d{};
  ASSERT_EQ(GetStreamInfo(d), STATUS_SUCCESS);
  EXPECT_EQ(d.StreamHeader.NumberOfStreams, 1u);
  EXPECT_EQ(d.StreamHeader.SizeOfHwStreamInformation, sizeof(HW_STREAM_INFORMATION));
  EXPECT_EQ(d.StreamHeader.NumDevPropArrayEntries, 4u);
  EXPECT_EQ(d.StreamHeader.DevicePropertiesArray, gDevicePropertySets);
  const HW_STREAM_INFORMATION& s = d.StreamInfo;
  EXPECT_EQ(s.NumberOfPossibleInstances, 1u);
  EXPECT_EQ(s.DataFlow, KSPIN_DATAFLOW_OUT);
  EXPECT_TRUE(s.DataAccessible);
  ASSERT_EQ(s.NumberOfFormatArrayEntries, 18u);
  // Each entry must point at the DataRange inside the driver's own table, in table order, since
  // the other tests pick formats by the same index.
  for (int i = 0; i < 18; ++i) EXPECT_EQ(s.StreamFormatsArray[i], &kFormatRanges[i].DataRange) << i;
  ASSERT_EQ(s.NumStreamPropArrayEntries, 2u);
  // The identifiers are written out here so that the check does not depend on the constants the
  // driver itself uses.
  const GUID connection = {0x1D58C920, 0xAC9B, 0x11CF, {0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00}};
  const GUID dropped = {0xC6E13344, 0x30AC, 0x11D0, {0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56}};
  EXPECT_EQ(std::memcmp(s.StreamPropertiesArray[0].Set, &connection, 16), 0);
  ASSERT_EQ(s.StreamPropertiesArray[0].PropertiesCount, 1u);
  EXPECT_EQ(s.StreamPropertiesArray[0].PropertyItem[0].PropertyId, KSPROPERTY_CONNECTION_ALLOCATORFRAMING);
  EXPECT_EQ(s.StreamPropertiesArray[0].PropertyItem[0].MinData, 24u);
  EXPECT_TRUE(s.StreamPropertiesArray[0].PropertyItem[0].GetSupported);
  EXPECT_FALSE(s.StreamPropertiesArray[0].PropertyItem[0].SetSupported);
  EXPECT_EQ(std::memcmp(s.StreamPropertiesArray[1].Set, &dropped, 16), 0);
  ASSERT_EQ(s.StreamPropertiesArray[1].PropertiesCount, 1u);
  EXPECT_EQ(s.StreamPropertiesArray[1].PropertyItem[0].PropertyId, KSPROPERTY_DROPPEDFRAMES_CURRENT);
  EXPECT_EQ(s.StreamPropertiesArray[1].PropertyItem[0].MinData, 48u);
  EXPECT_EQ(s.NumStreamEventArrayEntries, 0u);
  const GUID pin = {0xFB6C4281, 0x0353, 0x11D1, {0x90, 0x5F, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA}};
  EXPECT_EQ(std::memcmp(s.Category, &pin, 16), 0);
  EXPECT_EQ(std::memcmp(s.Name, &pin, 16), 0);
  EXPECT_EQ(s.MediumsCount, 0u);
  EXPECT_FALSE(s.BridgeStream);
  EXPECT_EQ(Reg("TimerTrigger"), 0u);
  // Answering this request makes the device the current one. This pointer is shared by all
  // devices, which is why a later test removes the device that answered last.
  EXPECT_EQ(currentContext, Context());
}

TEST_F(DriverSession, MissingBulkModeFailsEveryOpen) {
  ASSERT_EQ(Initialize(), STATUS_SUCCESS);
  ASSERT_EQ(GetStreamInfo(), STATUS_SUCCESS);
  struct Case {
    const char* name;
    std::optional<uint32_t> bulkMode;
    NTSTATUS status;
  };
  // BulkMode must exist and be 0 for an open to succeed. The free case comes last because its open
  // succeeds and leaves a stream behind.
  const Case cases[] = {
      {"missing", std::nullopt, STATUS_INVALID_PARAMETER},
      {"held by another program", 1, STATUS_INVALID_PARAMETER},
      {"free", 0, STATUS_SUCCESS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.bulkMode) {
      kernel_testing::SetRegistryDword(kKey, "BulkMode", *c.bulkMode);
    } else {
      kernel_testing::DeleteRegistryValue(kKey, "BulkMode");
    }
    const std::optional<uint32_t> statusBefore = Reg("DriverStatus");
    // Cleared after the test has prepared the key, so that the list holds only what the open
    // itself writes.
    kernel_testing::ClearRegistryWrites();
    usbcamd_testing::ClearCallbacks(device_);
    EXPECT_EQ(OpenStream(15), c.status);
    if (c.status != STATUS_SUCCESS) {
      EXPECT_EQ(Reg("DriverStatus"), statusBefore);
      EXPECT_TRUE(kernel_testing::RegistryWrites().empty());
      EXPECT_EQ(FastestFrameInterval(), std::nullopt) << "no stream was opened";
      // The library never saw the open: the stream object keeps the driver's routines.
      EXPECT_EQ(reinterpret_cast<void (*)()>(stream_.ReceiveControlPacket),
                reinterpret_cast<void (*)()>(&StreamControlPacket));
    } else {
      EXPECT_EQ(Reg("DriverStatus"), 5u);
      EXPECT_EQ(FastestFrameInterval(), 1200000) << "a stream 320 pixels wide";
    }
  }
}

// The key is written by the camera's other programs. A value of the wrong type reads as missing
// and is never taken for a counted string, which would write through the fields beside it.
TEST_F(DriverSession, TransferModeStoredAsTextReadsAsMissing) {
  // The device starts with a valid transfer mode; the value is spoiled only afterwards, so that
  // the open alone meets the wrong type.
  StartDevice();
  // Four bytes, the same size as a DWORD, so the length cannot give the value away: only its type
  // tells the two apart.
  const std::vector<uint8_t> text = {'0', 0, 0, 0};  // "0" as a wide string
  kernel_testing::SetRegistryValue(kKey, "BulkMode", REG_SZ, text);
  size_t blocks = kernel_testing::LivePoolBlocks();
  // Nothing of the record changes but the value read as missing.
  DeviceContext before = *Context();
  // A value that reads as missing is stored as -1, so this is the one field expected to differ
  // after the refused open.
  before.bulkMode = -1;
  EXPECT_EQ(OpenStream(15), STATUS_INVALID_PARAMETER);
  DeviceContext after = *Context();
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  // The refused open must leave no pool memory allocated.
  EXPECT_EQ(kernel_testing::LivePoolBlocks(), blocks);
  // Storing a proper DWORD is enough to recover: the value is read again at each open, with no
  // restart of the device.
  kernel_testing::SetRegistryDword(kKey, "BulkMode", 0);
  EXPECT_EQ(OpenStream(15), STATUS_SUCCESS);
}

TEST_F(DriverSession, OpenRefusesFormatsNotOffered) {
  StartDevice();
  auto bottomUp = FormatOf(9);  // RGB24 320 x 240 with a negative height
  bottomUp.VideoInfoHeader.bmiHeader.biHeight = -240;
  EXPECT_EQ(OpenStream(bottomUp), STATUS_INVALID_PARAMETER);
  auto small = FormatOf(1);  // I420 128 x 96 is not offered
  small.VideoInfoHeader.bmiHeader.biWidth = 128;
  small.VideoInfoHeader.bmiHeader.biHeight = 96;
  EXPECT_EQ(OpenStream(small), STATUS_INVALID_PARAMETER);
  auto truncated = FormatOf(9);  // claims to end before its bitmap header
  // Only the stated size is wrong; the fields behind it still describe an offered format. The
  // refusal therefore has to come from the length check, which must precede any use of the bitmap
  // header.
  truncated.DataFormat.FormatSize = sizeof(KSDATAFORMAT) + 8;
  EXPECT_EQ(OpenStream(truncated), STATUS_INVALID_PARAMETER);
  // Three refused opens leave the status at initialised and never mark the stream as running.
  EXPECT_EQ(Reg("DriverStatus"), 3u);
  EXPECT_EQ(Reg("IsoMode"), 0u);
}

// The device that last answered the stream information goes while another stays: the next open
// of the remaining device reads the transfer modes into its own context, never into the
// context of the device that is gone.
TEST_F(DriverSession, OpenAfterTheLastDescribedDeviceWentReadsIntoItsOwnContext) {
  StartDevice();
  simcam::Camera secondCamera;
  usbcamd_testing::Device* second = usbcamd_testing::AddDevice(secondCamera);
  // The stream information request makes the second device the last one described, and the
  // uninitialise request then takes it down again.
  for (SRB_COMMAND command : {SRB_INITIALIZE_DEVICE, SRB_GET_STREAM_INFO, SRB_UNINITIALIZE_DEVICE}) {
    HW_STREAM_REQUEST_BLOCK srb{};
    srb.Command = command;
    usbcamd_testing::SendDeviceSrb(second, srb);
    ASSERT_EQ(srb.Status, STATUS_SUCCESS) << command;
  }
  // Work queued by those requests runs while the second device still exists.
  kernel_testing::RunQueuedWorkItems();
  usbcamd_testing::RemoveDevice(second);
  // Preset to the missing mark, so the 0 found below can only come from the open having read the
  // registry into this context.
  Context()->bulkMode = -1;
  ASSERT_EQ(OpenStream(15), STATUS_SUCCESS);
  EXPECT_EQ(Context()->bulkMode, 0);
  EXPECT_EQ(Reg("DriverStatus"), 5u);
}

TEST_F(DriverSession, CloseReadsTheButtonOnceUnlessTheDeviceStopped) {
  StartDevice();
  ASSERT_EQ(OpenStream(0), STATUS_SUCCESS);
  // Drops the requests of the open, so that the log holds those of the close alone.
  simcam::ClearLog(camera);
  ASSERT_EQ(CloseStream(), STATUS_SUCCESS);
  auto requests = simcam::Requests(camera);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].Is(simcam::kStill, 0, 1, true));
  EXPECT_EQ(requests[0].length, 1u);

  ASSERT_EQ(OpenStream(0), STATUS_SUCCESS);
  // The device goes while its stream is open. The close that follows must still succeed and clear
  // IsoMode, but it sends the camera nothing and leaves the status at 8 instead of writing 7.
  ASSERT_EQ(SendDevice(SRB_SURPRISE_REMOVAL), STATUS_SUCCESS);
  EXPECT_EQ(Reg("DriverStatus"), 8u);
  simcam::ClearLog(camera);
  ASSERT_EQ(CloseStream(), STATUS_SUCCESS);
  EXPECT_TRUE(simcam::Requests(camera).empty());
  EXPECT_EQ(Reg("DriverStatus"), 8u);
  EXPECT_EQ(Reg("IsoMode"), 0u);
}

TEST_F(DriverSession, UninitialiseTakesTwoSecondsAndRemovesTheNames) {
  StartDevice();
  ASSERT_EQ(kernel_testing::SymbolicLinks().size(), 1u);
  ASSERT_TRUE(kernel_testing::DeviceInterfaces().at(0).enabled);
  int64_t before = kernel_testing::Now();
  ASSERT_EQ(Uninitialize(), STATUS_SUCCESS);
  // Times are in 100-ns units, so 20000000 is two seconds. The last recorded delay has the full
  // length, which shows one sleep and not a series of short ones.
  EXPECT_GE(kernel_testing::Now() - before, 20000000);
  EXPECT_EQ(kernel_testing::Delays().back(), 20000000);
  EXPECT_TRUE(kernel_testing::SymbolicLinks().empty());
  EXPECT_FALSE(kernel_testing::DeviceInterfaces().at(0).enabled);
  EXPECT_EQ(Reg("DriverStatus"), 8u);
}

TEST_F(DriverSession, StreamFormatRequests) {
  StartDevice();
  ASSERT_EQ(OpenStream(15), STATUS_SUCCESS);
  struct Case {
    const char* name;
    SRB_COMMAND command;
    KS_DATAFORMAT_VIDEOINFOHEADER format;
    NTSTATUS status;
    LONGLONG fastest;  // the fastest frame interval afterwards, which scales with the stream's width
  };
  // An otherwise unchanged KWJ6 format with a bit count of 7 must be accepted, so the bit count
  // plays no part in matching this format.
  auto kwj6AnyBits = FormatOf(17);
  kwj6AnyBits.VideoInfoHeader.bmiHeader.biBitCount = 7;
  auto notOffered = FormatOf(1);
  notOffered.VideoInfoHeader.bmiHeader.biWidth = 128;
  notOffered.VideoInfoHeader.bmiHeader.biHeight = 96;
  // The cases run in order on one open stream. The interval shows which width is in force:
  // proposals and the refused set leave it at 1200000 for 320 pixels, the accepted set moves it to
  // 400000, and the get leaves it there. A refusal here is STATUS_NO_MATCH, while an open refuses
  // with STATUS_INVALID_PARAMETER.
  const Case cases[] = {
      {"propose offered", SRB_PROPOSE_DATA_FORMAT, FormatOf(3), STATUS_SUCCESS, 1200000},
      {"propose KWJ6 with any bit count", SRB_PROPOSE_DATA_FORMAT, kwj6AnyBits, STATUS_SUCCESS, 1200000},
      {"propose not offered", SRB_PROPOSE_DATA_FORMAT, notOffered, STATUS_NO_MATCH, 1200000},
      {"set not offered", SRB_SET_DATA_FORMAT, notOffered, STATUS_NO_MATCH, 1200000},
      {"set offered (352 pixels wide)", SRB_SET_DATA_FORMAT, FormatOf(4), STATUS_SUCCESS, 400000},
      {"get", SRB_GET_DATA_FORMAT, FormatOf(4), STATUS_NOT_IMPLEMENTED, 400000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The request takes a pointer to a format that may be changed, so each case hands over its own
    // copy.
    auto format = c.format;
    HW_STREAM_REQUEST_BLOCK srb{};
    srb.Command = c.command;
    srb.CommandData.OpenFormat = &format.DataFormat;
    EXPECT_EQ(SendStreamControl(srb), c.status);
    // The request must be completed as a stream request, not as a device request.
    EXPECT_TRUE(streamclass_testing::Completions().back().stream);
    EXPECT_EQ(FastestFrameInterval(), c.fastest);
  }
}

// The statuses differ from request to request, and the driver has to hand each one back as it
// came.
TEST_F(DriverSession, OtherRequestsGoToTheLibrary) {
  StartDevice();
  EXPECT_EQ(SendDevice(SRB_PAGING_OUT_DRIVER), STATUS_NOT_IMPLEMENTED);
  EXPECT_EQ(SendDevice(SRB_OPEN_DEVICE_INSTANCE), STATUS_SUCCESS);
  ASSERT_EQ(OpenStream(15), STATUS_SUCCESS);
  HW_STREAM_REQUEST_BLOCK state{};
  state.Command = SRB_GET_STREAM_STATE;
  EXPECT_EQ(SendStreamControl(state), STATUS_SUCCESS);
  EXPECT_EQ(state.CommandData.StreamState, KSSTATE_STOP);
}

}  // namespace
}  // namespace driver_test
