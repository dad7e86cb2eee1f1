// Test-side view of the USB camera library stand-in: plugging simulated cameras in, sending
// requests the way the Stream class does, and what the library did with the minidriver.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <usbcamdi.h>

#include "simcam/camera.h"
#include "simcam/packets.h"

namespace usbcamd_testing {

struct Registration {
  bool registered = false;
  PVOID context1 = nullptr;
  PVOID context2 = nullptr;
  ULONG deviceContextSize = 0;
  ULONG frameContextSize = 0;
  PADAPTER_RECEIVE_PACKET_ROUTINE adapterReceivePacket = nullptr;
};

// What the minidriver passed to USBCAMD_DriverEntry.
const Registration& DriverRegistration();
// The status USBCAMD_DriverEntry answers (STATUS_SUCCESS unless set).
void SetDriverEntryStatus(NTSTATUS status);
// Forgets the registration (every device must have been removed).
void Reset();

struct Device;

// Plugs a camera in: a bus device object and a device extension with a zero-filled device
// context of the registered size. A bus device object made elsewhere (a real one, where the
// library runs in a Windows kernel) may be given instead of the library's own.
Device* AddDevice(simcam::Camera& camera, PDEVICE_OBJECT busDeviceObject = nullptr);
// Frees what AddDevice made (the Stream class does so after the device was uninitialised).
void RemoveDevice(Device* device);
// Devices added and not yet removed (their extensions are the library's memory).
std::size_t LiveDevices();

PVOID DeviceExtension(Device* device);
PVOID DeviceContext(Device* device);
PDEVICE_OBJECT BusDeviceObject(Device* device);
simcam::Camera& Camera(Device* device);

// Sends a device request to the minidriver's adapter routine, as the Stream class does.
void SendDeviceSrb(Device* device, HW_STREAM_REQUEST_BLOCK& srb);
// Sends a stream request to the routines installed in the request's stream object.
void SendStreamControlSrb(HW_STREAM_REQUEST_BLOCK& srb);
// Sends SRB_SET_STREAM_STATE for the stream; answers the request's status.
NTSTATUS SetStreamState(PHW_STREAM_OBJECT stream, KSSTATE state);
void SendStreamDataSrb(HW_STREAM_REQUEST_BLOCK& srb);

// The library's calls into the minidriver's callback table, by slot name, in order.
std::vector<std::string> Callbacks(Device* device);
void ClearCallbacks(Device* device);
// The callback table the minidriver last handed over, or nullptr.
const USBCAMD_DEVICE_DATA* DeviceData(Device* device);
// The library's own interface information (after CamConfigure changed it).
const USBD_INTERFACE_INFORMATION& Interface(Device* device);
bool Streaming(Device* device);
ULONG RawFrameLength(Device* device);
// Data requests waiting for frames.
std::size_t QueuedReads(Device* device);

// A data request for one frame, as a client of the stream sends it (SRB_READ_DATA with one
// stream header). It must stay in place until it is completed.
struct ReadRequest {
  std::vector<uint8_t> buffer;
  KSSTREAM_HEADER header{};
  HW_STREAM_REQUEST_BLOCK srb{};
};
// Fills the buffer (`size` bytes of `fill`) and sends the request to the stream's data routine.
void SendRead(ReadRequest& request, PHW_STREAM_OBJECT stream, ULONG size, uint8_t fill = 0);

// The isochronous loop: hands one packet to the minidriver's packet routine (at raised level,
// where vendor requests are deferred and run after it), appends the bytes it accepts to the
// current raw frame, and when the routine marks the frame complete hands the raw frame with
// the oldest waiting data request to the raw frame routine and completes that request. A frame
// that no request waits for is dropped. Packets arrive only while streaming.
void DeliverPacket(Device* device, const simcam::Packet& packet);
void DeliverPackets(Device* device, const std::vector<simcam::Packet>& packets);

struct FrameStatistics {
  std::size_t delivered = 0;  // frames handed to the raw frame routine
  std::size_t dropped = 0;    // frames closed while no data request waited
  std::size_t deferredCommands = 0;  // vendor requests the packet routine made, run after it
};
FrameStatistics Frames(Device* device);

// What the library shows of its work with the minidriver, for a test side that counts by the
// minidriver's own conventions (the library knows none of them). Each hook may be empty; the
// library calls them on the thread that delivers the packet, under its lock.
struct Observer {
  // A raw frame goes to the raw frame routine, with the frame context the packet routine filled.
  std::function<void(const uint8_t* frameContext, std::size_t size)> frameHandedOver;
  // The packet routine has looked at a packet of `length` bytes and left `status` in its
  // descriptor.
  std::function<void(std::size_t length, USBD_STATUS status)> packetProcessed;
  // A vendor request the packet routine made at raised level runs now, after the routine.
  std::function<void(UCHAR request, USHORT value, USHORT index, bool in)> commandDeferred;
};
// Installs the device's observer (an empty one removes it); it stays until the device is removed.
void SetObserver(Device* device, Observer observer);

}  // namespace usbcamd_testing
