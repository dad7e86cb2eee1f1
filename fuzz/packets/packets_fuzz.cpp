// The capture driver's packet routine and raw frame routine fed arbitrary packet streams through
// the USB camera library stand-in, on a simulated camera with an arbitrary packet size and any
// of the eighteen formats, with client data requests of arbitrary sizes, passes of the poll
// worker (button, snapshot and still hand-shakes, the snapshot file), restarts of the stream on
// another packet size and a pool allocation that fails, in between. Each input is one whole driver life: driver entry, device start, stream open and
// run, the packets, stop, close, uninitialisation and removal; then no pool block, pool misuse,
// work item or file handle may be left, and no request may report more bytes than its buffer.
#include <cstring>
#include <filesystem>
#include <list>
#include <string>

#include <ksmedia.h>
#include <strmini.h>
#include <usbcamdi.h>

#include "driver/adapter.h"
#include "driver/stream_formats.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/packets/packets_input.h"
#include "kernel/testing.h"
#include "simcam/camera.h"
#include "simcam/packets.h"
#include "streamclass/testing.h"
#include "usbcamd/testing.h"

namespace {

using namespace fuzz_packets;

const std::string kKey = "\\Registry\\MACHINE\\SOFTWARE\\KW\\ZR372";
const std::string kSnapshotFolder = "\\SystemRoot\\twain_32\\KW\\ZR415";

template <typename T, size_t N>
const T& Pick(const T (&table)[N], uint8_t index) {
  return table[index % N];
}

struct Session {
  simcam::Camera camera;
  usbcamd_testing::Device* device = nullptr;
  HW_STREAM_OBJECT stream{};
  KS_DATAFORMAT_VIDEOINFOHEADER format{};
  std::list<usbcamd_testing::ReadRequest> reads;
  DRIVER_OBJECT driverObject{};
  UNICODE_STRING registryPath{};
  uint16_t packetSize = 0;
  uint8_t expectedSequence = 0;  // what the driver expects next, as kOpNextData sends it

  NTSTATUS Send(SRB_COMMAND command) {
    HW_STREAM_REQUEST_BLOCK srb{};
    srb.Command = command;
    srb.StreamObject = &stream;
    HW_STREAM_DESCRIPTOR descriptor{};
    if (command == SRB_GET_STREAM_INFO) srb.CommandData.StreamBuffer = &descriptor;
    if (command == SRB_OPEN_STREAM) srb.CommandData.OpenFormat = &format.DataFormat;
    usbcamd_testing::SendDeviceSrb(device, srb);
    return srb.Status;
  }

  NTSTATUS SetState(KSSTATE state) { return usbcamd_testing::SetStreamState(&stream, state); }

  void Deliver(std::vector<uint8_t> data, int32_t status = 0) {
    simcam::Packet packet;
    packet.data = std::move(data);
    packet.status = status;
    usbcamd_testing::DeliverPacket(device, packet);
  }

  // A packet of P bytes: `first` bytes given, then as much of the input as fits, then zeros.
  std::vector<uint8_t> FullPacket(std::initializer_list<uint8_t> first, fuzz::Input& in) const {
    std::vector<uint8_t> data(packetSize, 0);
    size_t at = 0;
    for (uint8_t b : first)
      if (at < data.size()) data[at++] = b;
    if (at < data.size()) in.Bytes(data.data() + at, data.size() - at);
    return data;
  }
};

ULONG ClientSize(const Session& s, uint8_t choice) {
  const ULONG image = s.format.VideoInfoHeader.bmiHeader.biSizeImage;
  switch (choice % 8) {
    case 0: return image;
    case 1: return image - 1;
    case 2: return image + 4096;
    case 3: return 1;
    case 4: return 172;
    case 5: return 187;
    case 6: return image / 2;
    default: return 7;
  }
}

void RunOps(Session& s, uint8_t session, fuzz::Input& in) {
  while (in.Left() > 0) {
    switch (in.Byte() % kOpCount) {
      case kOpData: {
        const uint8_t sequence = in.Byte();
        s.Deliver(s.FullPacket({sequence}, in));
        break;
      }
      case kOpMarker:
        s.Deliver(s.FullPacket({0xFF, 0x01}, in));
        s.expectedSequence = 0;
        break;
      case kOpNextData:
        s.Deliver(s.FullPacket({s.expectedSequence}, in));
        s.expectedSequence = static_cast<uint8_t>(s.expectedSequence == 254 ? 0 : s.expectedSequence + 1);
        break;
      case kOpOdd: {
        const size_t length = in.Le16() % (s.packetSize + 2u);
        constexpr int32_t kStatuses[] = {0, static_cast<int32_t>(0xC0000011), 1, static_cast<int32_t>(0xC0007000)};
        const int32_t status = Pick(kStatuses, in.Byte());
        std::vector<uint8_t> data(length, 0);
        in.Bytes(data.data(), length);
        s.Deliver(std::move(data), status);
        break;
      }
      case kOpRead: {
        const ULONG size = ClientSize(s, in.Byte());
        s.reads.emplace_back();
        usbcamd_testing::SendRead(s.reads.back(), &s.stream, size, 0xEE);
        break;
      }
      case kOpWorker:
        if (session & kSessionButton) s.camera.buttonPressed = true;
        if (session & kSessionSnapshot) kernel_testing::SetRegistryDword(kKey, "SnapShoot", 1);
        if (session & kSessionStillShoot) kernel_testing::SetRegistryDword(kKey, "StillShoot", 1);
        kernel_testing::RunQueuedWorkItems();
        break;
      case kOpFill: {
        const int packets = in.Le16() % (kMaxFill + 1);
        std::vector<uint8_t> pattern(s.packetSize, 0);
        for (size_t k = 1; k < pattern.size(); ++k) pattern[k] = static_cast<uint8_t>(k * 7);
        for (int i = 0; i < packets; ++i) {
          std::vector<uint8_t> data(pattern);
          if (!data.empty()) data[0] = s.expectedSequence;
          s.Deliver(std::move(data));
          s.expectedSequence = static_cast<uint8_t>(s.expectedSequence == 254 ? 0 : s.expectedSequence + 1);
        }
        break;
      }
      case kOpRestart: {
        const uint16_t packetSize = Pick(kPacketSizes, in.Byte());
        s.SetState(KSSTATE_STOP);
        s.camera.maxPacketSizes = {0, packetSize, packetSize, packetSize, packetSize, packetSize};
        s.SetState(KSSTATE_RUN);
        s.packetSize = simcam::CurrentPacketSize(s.camera);
        s.expectedSequence = 0;
        break;
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in{data, size};
  const ULONG entry = in.Byte() % kFormatCount;
  const uint16_t packetSize = Pick(kPacketSizes, in.Byte());
  const uint8_t session = in.Byte();
  const uint8_t failingAllocation = in.Byte();

  kernel_testing::ResetAll();
  streamclass_testing::ResetCompletions();
  usbcamd_testing::Reset();
  kernel_testing::CreateRegistryKey(kKey);
  if (failingAllocation != 0) kernel_testing::FailPoolAllocation(failingAllocation - 1);
  if (!(session & kSessionNoFolder))
    std::filesystem::create_directories(kernel_testing::HostPath(kSnapshotFolder));
  {
    Session s;
    s.camera.maxPacketSizes = {0, packetSize, packetSize, packetSize, packetSize, packetSize};
    FUZZ_CHECK(DriverEntry(&s.driverObject, &s.registryPath) == STATUS_SUCCESS);
    s.device = usbcamd_testing::AddDevice(s.camera);
    if (NT_SUCCESS(s.Send(SRB_INITIALIZE_DEVICE))) {
      s.Send(SRB_GET_STREAM_INFO);
      std::memcpy(&s.format.DataFormat, &kFormatRanges[entry].DataRange, sizeof(KSDATAFORMAT));
      s.format.DataFormat.FormatSize = sizeof s.format;
      s.format.VideoInfoHeader = kFormatRanges[entry].VideoInfoHeader;
      s.stream.SizeOfThisPacket = sizeof s.stream;
      if (NT_SUCCESS(s.Send(SRB_OPEN_STREAM)) && NT_SUCCESS(s.SetState(KSSTATE_RUN))) {
        s.packetSize = simcam::CurrentPacketSize(s.camera);
        RunOps(s, session, in);
        s.SetState(KSSTATE_STOP);
      }
      s.Send(SRB_CLOSE_STREAM);
      s.Send(SRB_UNINITIALIZE_DEVICE);
    }
    kernel_testing::RunQueuedWorkItems();  // the worker sees the stopped state and ends
    usbcamd_testing::RemoveDevice(s.device);
    for (const auto& read : s.reads) {
      FUZZ_CHECK(streamclass_testing::CompletionCount(&read.srb) == 1);
      FUZZ_CHECK(read.header.DataUsed <= read.buffer.size());
      FUZZ_CHECK(read.srb.ActualBytesTransferred <= read.buffer.size());
    }
  }
  FUZZ_CHECK(kernel_testing::LivePoolBlocks() == 0);
  FUZZ_CHECK(kernel_testing::PoolErrors().empty());
  FUZZ_CHECK(kernel_testing::QueuedWorkItems() == 0);
  FUZZ_CHECK(kernel_testing::OpenFileHandles() == 0);
  // Everything the stand-ins hold is given back, so that libFuzzer's count of allocations and
  // frees balances and it need not run the input again to look for leaks.
  kernel_testing::ResetAll();
  streamclass_testing::ResetCompletions();
  usbcamd_testing::Reset();
  return 0;
}
