// The capture driver hosted as the Stream class, the USB camera library and one application
// run it: driver entry, device start, the stream's format found among those offered and built by
// the data intersection, open and run; reads of samples, the snapshot property; stop, close and
// removal.
#pragma once

#include <ksmedia.h>
#include <strmini.h>

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "simcam/camera.h"
#include "streamclass/testing.h"
#include "usbcamd/testing.h"

struct CaptureOptions;

// One read of a sample, for the frame `frame` the camera sends.
struct Read : usbcamd_testing::ReadRequest {
  int frame = 0;
  bool spoiled = false;  // the frame lost data on the way
  // Completions recorded for this request block's address before it was sent: a read is done
  // with those of earlier reads that lived at the same address.
  std::size_t completionsBefore = 0;
  bool Completed() const { return streamclass_testing::CompletionCount(&srb) > completionsBefore; }
};

struct StreamClient {
  simcam::Camera camera;
  usbcamd_testing::Device* device = nullptr;
  HW_STREAM_OBJECT stream{};
  std::vector<uint8_t> format;  // the intersected KS_DATAFORMAT_VIDEOINFOHEADER
  std::list<Read> reads;        // in the order sent; the library completes them in that order
  DRIVER_OBJECT driverObject{};
  UNICODE_STRING registryPath{};
  ULONG sampleSize = 0;         // of the stream's format
  uint16_t packetSize = 0;      // the data pipe's, in the alternate setting the driver chose
  int64_t frameInterval = 0;    // 100-ns units
};

// Resets the stand-ins, makes the driver's registry key and snapshot folder (as installation
// does) and starts a stream of the format `fourcc` at the options' size on a camera with the
// options' faults. On failure the device is gone again and *error says why.
bool StartStream(const CaptureOptions& options, uint32_t fourcc, StreamClient* client, std::string* error);

NTSTATUS SendDeviceRequest(StreamClient& client, SRB_COMMAND command, void* data = nullptr);

// A read of one sample for the frame `frame`.
Read& QueueRead(StreamClient& client, int frame);

// The snapshot property (CAMERA_PRIVATE_SNAPSHOT) as an application asks for it; returns the
// address it answers, 0xFFFFFFFF when the request failed.
uint32_t AskSnapshotProperty(StreamClient& client);

// Stop and close: reads still waiting are cancelled.
void StopStream(StreamClient& client);

// Uninitialisation (the worker sees it and ends) and removal of the device.
void RemoveCamera(StreamClient& client);
