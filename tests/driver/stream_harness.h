// A running stream on the simulated camera: data requests with client buffers, and packets
// from camera frames.
#pragma once

#include <filesystem>
#include <fstream>
#include <list>

#include "harness.h"
#include "simcam/packets.h"

namespace driver_test {

// The folder of the raw snapshot file, which the hand-shake writes.
inline const std::string kSnapshotFolder = "\\SystemRoot\\twain_32\\KW\\ZR415";

class StreamSession : public DriverSession {
 protected:
  using Read = usbcamd_testing::ReadRequest;

  void Run(int entry) {
    StartDevice();
    OpenAndRun(entry);
  }

  // Queues a data request for one frame with a client buffer of `size` bytes (the format's
  // image size by default), filled with 0xEE.
  Read& QueueRead(ULONG size = 0) {
    if (size == 0) size = openFormat_.VideoInfoHeader.bmiHeader.biSizeImage;
    reads_.emplace_back();
    usbcamd_testing::SendRead(reads_.back(), &stream_, size, 0xEE);
    return reads_.back();
  }

  bool Completed(const Read& r) const { return streamclass_testing::CompletionCount(&r.srb) == 1; }

  void Deliver(const std::vector<simcam::Packet>& packets) { usbcamd_testing::DeliverPackets(device_, packets); }

  uint16_t PacketSize() { return simcam::CurrentPacketSize(camera); }

  // Packets whose numbered data packets follow a marker but carry arbitrary bytes: a frame of
  // `dataPackets` + 1 packets.
  std::vector<simcam::Packet> PatternFrame(std::size_t dataPackets, uint8_t selector = 3) {
    uint16_t p = PacketSize();
    std::vector<uint8_t> frame(15 + (p - 16) + dataPackets * (p - 1));
    for (std::size_t i = 15; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 13 + 7);
    frame[0] = 0x01;
    frame[7] = selector;
    return simcam::FramePackets(frame, p);
  }

  // One pass of the button and still worker, which serves the registry hand-shake.
  void Pass() { ASSERT_EQ(kernel_testing::RunQueuedWorkItems(), 1u); }

  void MakeSnapshotFolder() { std::filesystem::create_directories(kernel_testing::HostPath(kSnapshotFolder)); }

  // The raw snapshot file's bytes (none when there is none).
  std::vector<uint8_t> SnapshotFile() {
    std::ifstream in(kernel_testing::HostPath(kSnapshotFolder + "\\snapraw.dat"), std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  void TearDown() override {
    if (streamOpen_ && usbcamd_testing::Streaming(device_)) SetStreamState(KSSTATE_STOP);
    DriverSession::TearDown();
  }

  std::list<Read> reads_;
};

}  // namespace driver_test
