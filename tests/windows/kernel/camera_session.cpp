/*
 * Plays the Stream class and a streaming client against one simulated camera, and records whether
 * each request block it sends is completed exactly once. Every step works on the same Session:
 * starting the device fills in the stream information, opening picks a format from it, and
 * capturing or soaking sizes its read requests from that format. The steps therefore have to run
 * in the order start, open, stream, close, remove. Errors travel two ways: a failing status is
 * returned, while wrong completion counts only gather in the session's error list.
 */
#include "tests/windows/kernel/camera_session.h"

#include <algorithm>
#include <cstring>
#include <list>
#include <random>

#include <ksmedia.h>

#include "decoder/fourcc.h"
#include "driver/frame_marks.h"
#include "simcam/packets.h"
#include "streamclass/testing.h"

namespace camera_session {
namespace {

// Compares against a count taken before sending, so completions counted earlier for the same block
// are left out. With before = 3 and a count now of 5, n is 2 and an error line is added; a request
// not completed at all is reported as "0 times".
void CheckCompletedOnce(Session& s, const HW_STREAM_REQUEST_BLOCK& srb, std::size_t before, const char* what) {
  std::size_t n = streamclass_testing::CompletionCount(&srb) - before;
  if (n == 1) {
    s.requestsCompleted += 1;
    return;
  }
  s.errors.push_back(std::string(what) + " request " + std::to_string(srb.Command) + " completed " +
                     std::to_string(n) + " times");
}

// The count is checked as soon as the send returns, so a request still pending at that point is
// recorded as an error.
NTSTATUS SendDevice(Session& s, HW_STREAM_REQUEST_BLOCK& srb) {
  std::size_t before = streamclass_testing::CompletionCount(&srb);
  usbcamd_testing::SendDeviceSrb(s.device, srb);
  CheckCompletedOnce(s, srb, before, "device");
  return srb.Status;
}

NTSTATUS SendDevice(Session& s, SRB_COMMAND command) {
  HW_STREAM_REQUEST_BLOCK srb{};
  srb.Command = command;
  return SendDevice(s, srb);
}

NTSTATUS SetState(Session& s, KSSTATE state) {
  HW_STREAM_REQUEST_BLOCK srb{};
  srb.Command = SRB_SET_STREAM_STATE;
  srb.StreamObject = &s.stream;
  srb.CommandData.StreamState = state;
  std::size_t before = streamclass_testing::CompletionCount(&srb);
  usbcamd_testing::SendStreamControlSrb(srb);
  CheckCompletedOnce(s, srb, before, "stream");
  return srb.Status;
}

}  // namespace

// The device has to be stored first, because SendDevice sends through it. If initialising fails,
// the stream information is not requested, but the device stays set and still needs Remove.
NTSTATUS Start(Session& s, PDEVICE_OBJECT busDeviceObject) {
  s.device = usbcamd_testing::AddDevice(s.camera, busDeviceObject);
  NTSTATUS status = SendDevice(s, SRB_INITIALIZE_DEVICE);
  if (!NT_SUCCESS(status)) return status;
  HW_STREAM_REQUEST_BLOCK srb{};
  srb.Command = SRB_GET_STREAM_INFO;
  srb.CommandData.StreamBuffer = &s.streamInfo;
  return SendDevice(s, srb);
}

NTSTATUS Open(Session& s, uint32_t fourcc, int32_t width, int32_t height) {
  const HW_STREAM_INFORMATION& info = s.streamInfo.StreamInfo;
  const KS_DATARANGE_VIDEO* range = nullptr;
  // The first offered range that matches encoding, width and height wins; without one, nothing is
  // sent and the session's previous format stays as it was.
  for (ULONG i = 0; i < info.NumberOfFormatArrayEntries && range == nullptr; ++i) {
    auto* r = reinterpret_cast<const KS_DATARANGE_VIDEO*>(info.StreamFormatsArray[i]);
    const KS_BITMAPINFOHEADER& h = r->VideoInfoHeader.bmiHeader;
    if (h.biCompression == fourcc && h.biWidth == width && h.biHeight == height) range = r;
  }
  if (range == nullptr) return STATUS_NO_MATCH;
  s.format = KS_DATAFORMAT_VIDEOINFOHEADER{};
  // KSDATARANGE and KSDATAFORMAT share one layout, so the header can be copied whole. Its
  // FormatSize still describes the larger range structure and has to be replaced by the size of
  // the format block.
  std::memcpy(&s.format.DataFormat, &range->DataRange, sizeof(KSDATAFORMAT));
  s.format.DataFormat.FormatSize = sizeof s.format;
  s.format.VideoInfoHeader = range->VideoInfoHeader;
  s.stream = HW_STREAM_OBJECT{};
  s.stream.SizeOfThisPacket = sizeof s.stream;
  HW_STREAM_REQUEST_BLOCK srb{};
  srb.Command = SRB_OPEN_STREAM;
  srb.StreamObject = &s.stream;
  srb.CommandData.OpenFormat = &s.format.DataFormat;
  NTSTATUS status = SendDevice(s, srb);
  if (!NT_SUCCESS(status)) return status;
  // Set before the stream is run, so a stream that opened but failed to run is still marked as
  // open.
  s.open = true;
  return SetState(s, KSSTATE_RUN);
}

// All reads are queued before the first packet is delivered, so each frame finds a request
// waiting. The list of frames must not be empty, since its last element supplies the closing
// marker.
NTSTATUS Capture(Session& s, const std::vector<std::vector<uint8_t>>& frames,
                 std::vector<std::vector<uint8_t>>& samples) {
  samples.clear();
  const ULONG size = s.format.VideoInfoHeader.bmiHeader.biSizeImage;
  // A list keeps its elements in place as it grows; the requests already sent must not move while
  // they wait.
  std::list<usbcamd_testing::ReadRequest> reads;
  std::vector<std::size_t> before;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    reads.emplace_back();
    before.push_back(streamclass_testing::CompletionCount(&reads.back().srb));
    usbcamd_testing::SendRead(reads.back(), &s.stream, size, 0xEE);
  }
  const uint16_t packetSize = simcam::CurrentPacketSize(s.camera);
  for (const auto& frame : frames) usbcamd_testing::DeliverPackets(s.device, simcam::FramePackets(frame, packetSize));
  // The next frame's marker closes the last one.
  usbcamd_testing::DeliverPacket(s.device, simcam::FramePackets(frames.back(), packetSize).front());
  NTSTATUS status = STATUS_SUCCESS;
  std::size_t i = 0;
  for (auto& r : reads) {
    CheckCompletedOnce(s, r.srb, before[i++], "read");
    // A failure does not end the loop: every request is still checked and gives a sample, and the
    // last failing status is returned.
    if (!NT_SUCCESS(r.srb.Status)) status = r.srb.Status;
    samples.emplace_back(r.buffer.begin(), r.buffer.begin() + std::min<std::size_t>(r.header.DataUsed, r.buffer.size()));
  }
  return status;
}

NTSTATUS ProcAmp(Session& s, bool set, ULONG id, LONG* value) {
  // The proc-amp set is the driver's second device property set.
  const KSPROPERTY_SET* sets = s.streamInfo.StreamHeader.DevicePropertiesArray;
  if (sets == nullptr || s.streamInfo.StreamHeader.NumDevPropArrayEntries < 2) return STATUS_NOT_SUPPORTED;
  // With set, the first pass writes and the second reads back; without it, only the read runs. A
  // failed write returns before the read and leaves the caller's value unchanged.
  for (bool write : {true, false}) {
    if (write && !set) continue;
    KSPROPERTY property{};
    property.Set = *sets[1].Set;
    property.Id = id;
    property.Flags = write ? KSPROPERTY_TYPE_SET : KSPROPERTY_TYPE_GET;
    KSPROPERTY_VIDEOPROCAMP_S data{};
    data.Property = property;
    data.Value = write ? *value : 0;
    data.Flags = KSPROPERTY_VIDEOPROCAMP_FLAGS_MANUAL;
    STREAM_PROPERTY_DESCRIPTOR descriptor{};
    descriptor.Property = &property;
    // The index of the set in the driver's array, which must match the sets[1] whose GUID is used
    // above.
    descriptor.PropertySetID = 1;
    descriptor.PropertyInfo = &data;
    descriptor.PropertyInputSize = sizeof property;
    descriptor.PropertyOutputSize = sizeof data;
    HW_STREAM_REQUEST_BLOCK srb{};
    srb.Command = write ? SRB_SET_DEVICE_PROPERTY : SRB_GET_DEVICE_PROPERTY;
    srb.CommandData.PropertyInfo = &descriptor;
    NTSTATUS status = SendDevice(s, srb);
    if (!NT_SUCCESS(status)) return status;
    if (!write) *value = data.Value;
  }
  return STATUS_SUCCESS;
}

NTSTATUS Soak(Session& s, const std::vector<std::vector<uint8_t>>& frames, uint32_t count,
              const simcam::PacketFaultRates& rates, uint32_t seed, SoakCounts& counts) {
  counts = SoakCounts{};
  counts.samplesHash = 1469598103934665603ull;
  const ULONG size = s.format.VideoInfoHeader.bmiHeader.biSizeImage;
  const uint16_t packetSize = simcam::CurrentPacketSize(s.camera);
  // Only decoded samples are compared as pictures; for a stream in the kFourCcKwj6 format,
  // replaced stays 0.
  const bool decoded = s.format.VideoInfoHeader.bmiHeader.biCompression != kFourCcKwj6;
  std::mt19937 random(seed);
  simcam::PacketFaultCounts faults;
  // The driver marks a frame that lost data in its frame context.
  usbcamd_testing::Observer observer;
  observer.frameHandedOver = [&counts](const uint8_t* frameContext, std::size_t length) {
    uint32_t mark = 0;
    // A context shorter than the mark fills only its first bytes, and the rest stay zero.
    std::memcpy(&mark, frameContext, std::min(length, sizeof mark));
    if (IsBadFrameMark(mark)) counts.markedBad += 1;
  };
  usbcamd_testing::SetObserver(s.device, std::move(observer));
  std::list<usbcamd_testing::ReadRequest> reads;
  std::list<bool> damagedFrames;  // of the frames the waiting requests are for, in order
  std::list<std::size_t> completionsBefore;
  std::vector<uint8_t> lastGood(size, 0);
  NTSTATUS status = STATUS_SUCCESS;
  // Takes finished requests from the front and stops at the first one still waiting, which keeps
  // the hash in frame order. With all set it also takes unfinished ones, which are then recorded
  // as errors.
  auto collect = [&](bool all) {
    while (!reads.empty() &&
           (all || streamclass_testing::CompletionCount(&reads.front().srb) > completionsBefore.front())) {
      usbcamd_testing::ReadRequest& r = reads.front();
      CheckCompletedOnce(s, r.srb, completionsBefore.front(), "read");
      if (!NT_SUCCESS(r.srb.Status)) status = r.srb.Status;
      const std::size_t used = std::min<std::size_t>(r.header.DataUsed, r.buffer.size());
      for (std::size_t i = 0; i < used; ++i) counts.samplesHash = (counts.samplesHash ^ r.buffer[i]) * 1099511628211ull;
      const bool damaged = damagedFrames.front();
      if (decoded && used == size) {
        // Only undamaged full-size samples update lastGood, so a damaged frame is compared with
        // the latest good picture before it, or with zeros if there was none.
        if (damaged && std::equal(lastGood.begin(), lastGood.end(), r.buffer.begin())) counts.replaced += 1;
        if (!damaged) std::copy_n(r.buffer.begin(), size, lastGood.begin());
      }
      counts.delivered += 1;
      // The three lists run in step and must be popped together; r is no longer valid after this
      // line.
      reads.pop_front();
      damagedFrames.pop_front();
      completionsBefore.pop_front();
    }
  };
  for (uint32_t i = 0; i < count; ++i) {
    reads.emplace_back();
    completionsBefore.push_back(streamclass_testing::CompletionCount(&reads.back().srb));
    usbcamd_testing::SendRead(reads.back(), &s.stream, size, 0xEE);
    std::vector<simcam::Packet> packets = simcam::FramePackets(frames[i % frames.size()], packetSize);
    const bool damaged = simcam::DamagePackets(packets, rates, random, faults);
    // Must be queued before collect runs, which reads the front entry for every request it takes.
    damagedFrames.push_back(damaged);
    counts.sent += 1;
    counts.damaged += damaged ? 1 : 0;
    usbcamd_testing::DeliverPackets(s.device, packets);
    // A frame is closed by the next frame's marker, so the request for frame 0 is normally
    // collected in the round of frame 1.
    collect(false);
  }
  usbcamd_testing::DeliverPacket(s.device, simcam::FramePackets(frames.front(), packetSize).front());
  collect(true);
  // The observer holds a reference to the caller's counts, so it must not stay installed after the
  // return.
  usbcamd_testing::SetObserver(s.device, {});
  return status;
}

NTSTATUS UnplugInsideAFrame(Session& s, const std::vector<uint8_t>& frame) {
  const ULONG size = s.format.VideoInfoHeader.bmiHeader.biSizeImage;
  usbcamd_testing::ReadRequest read;
  const std::size_t before = streamclass_testing::CompletionCount(&read.srb);
  usbcamd_testing::SendRead(read, &s.stream, size, 0xEE);
  std::vector<simcam::Packet> packets = simcam::FramePackets(frame, simcam::CurrentPacketSize(s.camera));
  // Rounds down: of 9 packets, 4 are delivered.
  packets.resize(packets.size() / 2);
  usbcamd_testing::DeliverPackets(s.device, packets);
  {
    // The flag is set before the removal is reported, so the driver already meets an unplugged
    // camera while handling it.
    std::lock_guard<std::recursive_mutex> guard(s.camera.lock);
    s.camera.faults.unplugged = true;
  }
  NTSTATUS status = SendDevice(s, SRB_SURPRISE_REMOVAL);
  // The frame never ends: its request waits until the stream stops, which cancels it.
  NTSTATUS stop = SetState(s, KSSTATE_STOP);
  CheckCompletedOnce(s, read.srb, before, "read");
  // The stop is sent even if the removal request failed, but the removal's failure is the one
  // returned.
  return NT_SUCCESS(status) ? stop : status;
}

// The close request is sent even when stopping fails, and open is cleared whatever the result; a
// failed stop takes precedence in the returned status.
NTSTATUS Close(Session& s) {
  NTSTATUS stop = SetState(s, KSSTATE_STOP);
  HW_STREAM_REQUEST_BLOCK srb{};
  srb.Command = SRB_CLOSE_STREAM;
  srb.StreamObject = &s.stream;
  s.open = false;
  NTSTATUS close = SendDevice(s, srb);
  return NT_SUCCESS(stop) ? close : stop;
}

// The uninitialise request needs the device, so it goes first. The device is removed even if that
// request fails, and the pointer is cleared so the session no longer refers to it.
NTSTATUS Remove(Session& s) {
  NTSTATUS status = SendDevice(s, SRB_UNINITIALIZE_DEVICE);
  usbcamd_testing::RemoveDevice(s.device);
  s.device = nullptr;
  return status;
}

}  // namespace camera_session
