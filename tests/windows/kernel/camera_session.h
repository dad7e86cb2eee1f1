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
// Stops the stream and closes it.
NTSTATUS Close(Session& s);
// SRB_UNINITIALIZE_DEVICE, and the device's extension freed.
NTSTATUS Remove(Session& s);

}  // namespace camera_session
