/*
 * Plays the host's side of a capture session by building request blocks and sending them to the
 * driver one at a time. StartStream takes a StreamClient from clean state to a running stream:
 * driver entry, device start, choice of a format range, intersection, open, run. The chosen
 * format, sample size and packet size stay in that client, and the later reads and property
 * requests rely on them. StopStream belongs before RemoveCamera, which ends by clearing the device
 * pointer that each request is sent through.
 */
#include "tools/capture/stream_client.h"

#include <cstring>
#include <filesystem>

#include <usbcamdi.h>

#include "driver/adapter.h"
#include "driver/guids.h"
#include "driver/property_sets.h"
#include "driver/registry_values.h"
#include "driver/still_capture.h"
#include "driver/stream_formats.h"
#include "kernel/testing.h"
#include "simcam/packets.h"
#include "tools/capture/capture_session.h"

namespace {

bool Fail(std::string* error, const std::string& message) {
  if (error) *error = message;
  return false;
}

void SendSrb(StreamClient& client, HW_STREAM_REQUEST_BLOCK& srb) { usbcamd_testing::SendDeviceSrb(client.device, srb); }

// The client's side of the format: the offered range of that encoding and size, if any.
const KS_DATARANGE_VIDEO* OfferedRange(StreamClient& client, uint32_t fourcc, int width, int height) {
  // The descriptor is local, but the ranges are reached through its array of pointers, so the
  // returned pointer does not refer to this stack frame.
  HW_STREAM_DESCRIPTOR descriptor{};
  SendDeviceRequest(client, SRB_GET_STREAM_INFO, &descriptor);
  const KS_DATARANGE_VIDEO* range = nullptr;
  for (ULONG i = 0; i < descriptor.StreamInfo.NumberOfFormatArrayEntries; ++i) {
    auto* r = reinterpret_cast<const KS_DATARANGE_VIDEO*>(descriptor.StreamInfo.StreamFormatsArray[i]);
    if (r->VideoInfoHeader.bmiHeader.biCompression == fourcc && r->VideoInfoHeader.bmiHeader.biWidth == width &&
        r->VideoInfoHeader.bmiHeader.biHeight == height) {
      // The loop runs on after a match, so of several equal ranges the last one wins.
      range = r;
    }
  }
  return range;
}

// The format the driver's data intersection builds from the range (asked for its size first).
bool IntersectFormat(StreamClient& client, const KS_DATARANGE_VIDEO& range) {
  // The request takes a pointer to a non-const range, hence the copy.
  KS_DATARANGE_VIDEO offered = range;
  STREAM_DATA_INTERSECT_INFO intersect{0, &offered.DataRange, nullptr, 0};
  HW_STREAM_REQUEST_BLOCK srb{};
  srb.Command = SRB_GET_DATA_INTERSECTION;
  srb.CommandData.IntersectInfo = &intersect;
  SendSrb(client, srb);
  // The first request went out with a null buffer of size 0; the byte count it reports sizes the
  // buffer for the second one.
  client.format.assign(srb.ActualBytesTransferred, 0);
  intersect.DataFormatBuffer = client.format.data();
  intersect.SizeOfDataFormatBuffer = static_cast<ULONG>(client.format.size());
  // A fresh block keeps the first answer's status and count out of the second, whose status alone
  // decides the result.
  srb = HW_STREAM_REQUEST_BLOCK{};
  srb.Command = SRB_GET_DATA_INTERSECTION;
  srb.CommandData.IntersectInfo = &intersect;
  SendSrb(client, srb);
  return srb.Status == STATUS_SUCCESS;
}

}  // namespace

// CommandData is a union, so its StreamBuffer member can carry whatever pointer the command calls
// for; commands without data pass null.
NTSTATUS SendDeviceRequest(StreamClient& client, SRB_COMMAND command, void* data) {
  HW_STREAM_REQUEST_BLOCK srb{};
  srb.Command = command;
  srb.StreamObject = &client.stream;
  srb.CommandData.StreamBuffer = static_cast<PHW_STREAM_DESCRIPTOR>(data);
  SendSrb(client, srb);
  return srb.Status;
}

bool StartStream(const CaptureOptions& options, uint32_t fourcc, StreamClient* client, std::string* error) {
  kernel_testing::ResetAll();
  streamclass_testing::ResetCompletions();
  usbcamd_testing::Reset();
  kernel_testing::CreateRegistryKey(ZR_REGISTRY_KEY_NAME);  // made by installation
  // With an error_code the call reports failure instead of throwing, and a folder that already
  // exists is no error.
  std::error_code folderError;
  std::filesystem::create_directories(kernel_testing::HostPath(ZR_SNAPSHOT_FOLDER_NAME), folderError);
  if (folderError) return Fail(error, "cannot create the snapshot folder: " + folderError.message());
  StreamClient& c = *client;
  // The faults are set before AddDevice gets the camera, so they already hold while the device
  // starts.
  if (options.busyCamera) {
    c.camera.faults.alwaysBusy = true;
    c.camera.faults.never44 = true;
  }
  if (!NT_SUCCESS(DriverEntry(&c.driverObject, &c.registryPath))) return Fail(error, "DriverEntry failed");
  c.device = usbcamd_testing::AddDevice(c.camera);
  if (!NT_SUCCESS(SendDeviceRequest(c, SRB_INITIALIZE_DEVICE))) {
    // The device never initialised, so it is removed directly, without the uninitialise request
    // that RemoveCamera sends.
    usbcamd_testing::RemoveDevice(c.device);
    c.device = nullptr;
    return Fail(error, "the device did not start");
  }
  const KS_DATARANGE_VIDEO* range = OfferedRange(c, fourcc, options.width, options.height);
  if (range == nullptr) {
    RemoveCamera(c);
    return Fail(error, "the stream offers no " + options.format + " format of " + std::to_string(options.width) + "x" +
                           std::to_string(options.height));
  }
  if (!IntersectFormat(c, *range)) {
    RemoveCamera(c);
    return Fail(error, "data intersection failed");
  }
  auto* format = reinterpret_cast<KS_DATAFORMAT_VIDEOINFOHEADER*>(c.format.data());
  c.stream.SizeOfThisPacket = sizeof c.stream;
  HW_STREAM_REQUEST_BLOCK srb{};
  srb.Command = SRB_OPEN_STREAM;
  srb.StreamObject = &c.stream;
  srb.CommandData.OpenFormat = &format->DataFormat;
  SendSrb(c, srb);
  // The run state is requested only if the open succeeded.
  if (srb.Status != STATUS_SUCCESS || !NT_SUCCESS(usbcamd_testing::SetStreamState(&c.stream, KSSTATE_RUN))) {
    RemoveCamera(c);
    return Fail(error, "the stream did not start");
  }
  c.sampleSize = format->DataFormat.SampleSize;
  c.packetSize = simcam::CurrentPacketSize(c.camera);
  if (c.packetSize < 16) {
    RemoveCamera(c);
    return Fail(error, "the camera's packets are too small to carry frames");
  }
  const int64_t interval = format->VideoInfoHeader.AvgTimePerFrame;
  c.frameInterval = interval > 0 ? interval : kMinFrameInterval;
  return true;
}

Read& QueueRead(StreamClient& client, int frame) {
  // A std::list never moves its elements, so the request block keeps its address while later reads
  // are added; Completed() looks completions up by that address.
  client.reads.emplace_back();
  Read& read = client.reads.back();
  read.frame = frame;
  // Taken before sending, so a read that completes inside SendRead still counts. If the address
  // already has 2 completions, the third marks this read done.
  read.completionsBefore = streamclass_testing::CompletionCount(&read.srb);
  usbcamd_testing::SendRead(read, &client.stream, client.sampleSize);
  return read;
}

uint32_t AskSnapshotProperty(StreamClient& client) {
  KSPROPERTY property{};
  property.Set = kPropSetCameraPrivate;
  property.Id = CAMERA_PRIVATE_SNAPSHOT;
  property.Flags = KSPROPERTY_TYPE_GET;
  std::vector<uint8_t> data(kPrivatePropertySize, 0);
  STREAM_PROPERTY_DESCRIPTOR descriptor{&property, 0, data.data(), sizeof property, kPrivatePropertySize};
  HW_STREAM_REQUEST_BLOCK srb{};
  srb.Command = SRB_GET_DEVICE_PROPERTY;
  srb.CommandData.PropertyInfo = &descriptor;
  SendSrb(client, srb);
  uint32_t address = 0;
  // Copied bytewise because the offset in the byte buffer need not be aligned for a uint32_t.
  std::memcpy(&address, data.data() + kPrivateValueOffset, 4);
  return srb.Status == STATUS_SUCCESS ? address : 0xFFFFFFFFu;
}

void StopStream(StreamClient& client) {
  usbcamd_testing::SetStreamState(&client.stream, KSSTATE_STOP);
  HW_STREAM_REQUEST_BLOCK srb{};
  srb.Command = SRB_CLOSE_STREAM;
  srb.StreamObject = &client.stream;
  SendSrb(client, srb);
}

void RemoveCamera(StreamClient& client) {
  SendDeviceRequest(client, SRB_UNINITIALIZE_DEVICE);
  // Queued work runs after the uninitialise request but while the device still exists.
  kernel_testing::RunQueuedWorkItems();
  usbcamd_testing::RemoveDevice(client.device);
  client.device = nullptr;
}
