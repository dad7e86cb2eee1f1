// One camera's life as the Stream class and a client drive it through the camera library
// stand-in: plugged in and started, a stream opened in one format and run, frames captured
// from the simulated camera, the stream closed, the camera removed. The same code runs in the
// camera library test module inside Wine's kernel (against the real zr415.sys) and on the host
// (against the driver's sources), so that both sides' samples can be compared byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <ksmedia.h>
#include <usbcamdi.h>

#include "simcam/camera.h"
#include "simcam/packets.h"
#include "usbcamd/testing.h"

namespace camera_session {

struct Session {
  simcam::Camera camera;
  usbcamd_testing::Device* device = nullptr;
  HW_STREAM_DESCRIPTOR streamInfo{};
  HW_STREAM_OBJECT stream{};
  KS_DATAFORMAT_VIDEOINFOHEADER format{};
  bool open = false;
  // Requests the Stream class saw completed other than once, one line each.
  std::vector<std::string> errors;
  std::size_t requestsCompleted = 0;
};

// Plugs the camera in (on the given bus device object, or the library's own) and sends
// SRB_INITIALIZE_DEVICE and SRB_GET_STREAM_INFO; answers the first failure.
NTSTATUS Start(Session& s, PDEVICE_OBJECT busDeviceObject);
// Opens the stream in the offered format of this encoding and size and sets it running.
NTSTATUS Open(Session& s, uint32_t fourcc, int32_t width, int32_t height);
// One data request per camera frame, then the frames' packets (and a marker that closes the
// last); the samples in order, each as long as the driver reported.
NTSTATUS Capture(Session& s, const std::vector<std::vector<uint8_t>>& frames,
                 std::vector<std::vector<uint8_t>>& samples);
// A video proc-amp picture control (KSPROPERTY_VIDEOPROCAMP_*): with `set`, the value is set
// first; then it is read back into `value`.
NTSTATUS ProcAmp(Session& s, bool set, ULONG id, LONG* value);

// A run of `count` frames (the camera frames in turn) whose data packets are damaged at the
// given rates from the seed, one data request each, as the isochronous loop delivers them.
struct SoakCounts {
  uint32_t sent = 0;        // frames the camera sent
  uint32_t damaged = 0;     // frames that lost data on the way
  uint32_t delivered = 0;   // samples the client got
  uint32_t markedBad = 0;   // frames handed over with the driver's bad-frame mark in their frame context
  uint32_t replaced = 0;    // samples of damaged frames that repeat the last good picture
  uint64_t samplesHash = 0; // FNV-1a over every sample's bytes, in order
};
NTSTATUS Soak(Session& s, const std::vector<std::vector<uint8_t>>& frames, uint32_t count,
              const simcam::PacketFaultRates& rates, uint32_t seed, SoakCounts& counts);

// The camera pulled out inside a frame: half its packets, then every request fails and the
// Stream class reports the surprise removal.
NTSTATUS UnplugInsideAFrame(Session& s, const std::vector<uint8_t>& frame);

// Stops the stream and closes it.
NTSTATUS Close(Session& s);
// SRB_UNINITIALIZE_DEVICE, and the device's extension freed.
NTSTATUS Remove(Session& s);

}  // namespace camera_session
