// The USB camera library stand-in: it owns the device extension with the minidriver's device
// context, performs and completes the requests the minidriver passes on, and drives the camera
// callbacks the way the library does (configure and initialise at device start, bandwidth and
// capture around streaming, state around power changes).
#include <ksmedia.h>
#include <usbcamdi.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <algorithm>
#include <mutex>

#include "usbcamd/testing.h"

namespace usbcamd_testing {

// AddDevice writes this mark into the extension header and RemoveDevice clears it; FromExtension
// compares it before using the device pointer stored beside it.
constexpr uint64_t kExtensionMagic = 0x5a52555342434d44ull;

// One simulated device, from AddDevice to RemoveDevice. It must not be copied or moved: bus points
// at the member busDeviceObject by default, so a copy would still point into the source. The
// extension is a separate block that points back here, which is how a request or a device context
// leads to its device.
struct Device {
  simcam::Camera* camera = nullptr;
  DEVICE_OBJECT busDeviceObject{};
  PDEVICE_OBJECT bus = &busDeviceObject;  // the one the minidriver is handed
  void* extension = nullptr;  // library header followed by the device context
  PVOID context = nullptr;
  // Null until the minidriver first passes a table to USBCAMD_AdapterReceivePacket;
  // SRB_INITIALIZE_DEVICE is refused until then.
  const USBCAMD_DEVICE_DATA* deviceData = nullptr;
  USBD_INTERFACE_INFORMATION interface{};
  USB_CONFIGURATION_DESCRIPTOR configuration{};
  bool initialized = false;
  bool removed = false;
  PHW_STREAM_OBJECT stream = nullptr;
  // The minidriver's own routines, saved when the stream is opened because the library then puts
  // its routines in their place in the stream object.
  PSTREAM_RECEIVE_PACKET driverData = nullptr;
  PSTREAM_RECEIVE_PACKET driverControl = nullptr;
  KS_DATAFORMAT_VIDEOINFOHEADER format{};
  KSSTATE state = KSSTATE_STOP;
  bool streaming = false;
  ULONG rawFrameLength = 0;
  // Waiting requests, oldest first. The senders own the memory, so a request has to leave this
  // queue before it is completed.
  std::deque<PHW_STREAM_REQUEST_BLOCK> reads;
  // Slot names in call order. The calls made for each packet and for each new frame are not
  // entered, which keeps the list short enough to compare in a test.
  std::vector<std::string> callbacks;
  // The raw frame being assembled.
  std::vector<uint8_t> rawFrame;
  // Filled part of rawFrame, never more than rawFrame.size(). The vector itself keeps the length
  // agreed at stream start.
  std::size_t rawBytes = 0;
  ULONG framePackets = 0;        // packets that added bytes
  // Also counts packets that gave no bytes: with 10 packets of which 3 were rejected, this is 10
  // and framePackets is 7. It tells a frame without data from no frame at all.
  std::size_t packetsSeen = 0;   // packets since the frame began
  std::vector<uint8_t> frameContext;
  FrameStatistics statistics;
  Observer observer;
};

}  // namespace usbcamd_testing

namespace {

using usbcamd_testing::Device;

// Sits directly in front of the minidriver's device context. The alignment rounds its size up to a
// multiple of 16, so the context that follows keeps the 16-byte alignment of the block it is in.
struct alignas(16) ExtensionHead {
  uint64_t magic;
  Device* device;
};

struct LibraryState {
  // Recursive because the minidriver's callbacks run with it held and may call back into the
  // library on the same thread, for example USBCAMD_SelectAlternateInterface from the bandwidth
  // routine.
  std::recursive_mutex lock;
  std::size_t liveDevices = 0;
  usbcamd_testing::Registration registration;
  NTSTATUS driverEntryStatus = STATUS_SUCCESS;
};

// The function-local static is built on first use, so callers do not depend on the initialisation
// order of globals in other translation units.
LibraryState& State() {
  static LibraryState state;
  return state;
}

// A vendor request put off until the packet routine has returned. Outgoing bytes are copied into
// data, since the caller's buffer may be gone by then; for a read, only length is kept and data
// stays empty.
struct Deferred {
  UCHAR request;
  USHORT value;
  USHORT index;
  std::vector<uint8_t> data;
  ULONG length;
  bool in;
};

// Both are per thread, so only vendor requests made from inside the packet routine are deferred. A
// request from another thread at the same moment still goes straight to the camera.
thread_local bool gRaisedLevel = false;
thread_local std::vector<Deferred> gDeferred;

// The header is read through the pointer before the mark can be checked, so the argument must be
// null or point at readable memory of at least the header's size.
Device* FromExtension(PVOID extension) {
  if (extension == nullptr) return nullptr;
  auto* head = static_cast<ExtensionHead*>(extension);
  return head->magic == usbcamd_testing::kExtensionMagic ? head->device : nullptr;
}

// Steps back by one ExtensionHead, the reverse of how AddDevice derives the context. It works only
// for the exact pointer the library handed out, not for an address inside the context.
Device* FromContext(PVOID context) {
  if (context == nullptr) return nullptr;
  return FromExtension(static_cast<ExtensionHead*>(context) - 1);
}

// The status is stored before the notification, because the request's owner may read or reuse the
// request as soon as it is notified.
void CompleteDevice(Device* d, PHW_STREAM_REQUEST_BLOCK srb, NTSTATUS status) {
  srb->Status = status;
  StreamClassDeviceNotification(DeviceRequestComplete, d->extension, srb);
}

void CompleteStream(PHW_STREAM_REQUEST_BLOCK srb, NTSTATUS status) {
  srb->Status = status;
  StreamClassStreamNotification(StreamRequestComplete, srb->StreamObject, srb);
}

// Completes the waiting reads oldest first, with zero bytes. Each is taken off the queue before
// its completion, so the queue never holds a request that already went back to its owner.
void CancelReads(Device* d) {
  while (!d->reads.empty()) {
    PHW_STREAM_REQUEST_BLOCK srb = d->reads.front();
    d->reads.pop_front();
    srb->ActualBytesTransferred = 0;
    CompleteStream(srb, STATUS_CANCELLED);
  }
}

// Old bytes stay in rawFrame; setting rawBytes to 0 is enough, since only that many are reported
// and new packets overwrite from the start. The frame context is really zeroed, as the minidriver
// reads it whole.
void ResetFrame(Device* d) {
  d->rawBytes = 0;
  d->framePackets = 0;
  d->packetsSeen = 0;
  std::fill(d->frameContext.begin(), d->frameContext.end(), 0);
}

// Ends the current raw frame and starts the next. If no packet has been seen, as when the very
// first packet after a start is marked complete, nothing counts as delivered or dropped, but the
// new-frame routine is still called. A frame with packets but no bytes does count, and goes out
// with a raw length of 0.
void CloseFrame(Device* d) {
  if (d->packetsSeen > 0) {
    if (d->reads.empty()) {
      d->statistics.dropped += 1;
    } else {
      PHW_STREAM_REQUEST_BLOCK srb = d->reads.front();
      d->reads.pop_front();
      PKSSTREAM_HEADER header = srb->CommandData.DataBufferArray;
      ULONG bytes = 0;
      // Runs before the raw frame routine so the observer sees the frame context as the packet
      // routine left it, before the raw frame routine can change it.
      if (d->observer.frameHandedOver) d->observer.frameHandedOver(d->frameContext.data(), d->frameContext.size());
      d->callbacks.push_back("CamProcessRawVideoFrame");
      // Passes the client's capacity (FrameExtent) and the valid raw bytes (rawBytes), not the
      // size of the raw buffer. Because bytes starts at 0, a routine that reports nothing gives
      // the client an empty frame.
      d->deviceData->CamProcessRawVideoFrame(d->bus, d->context, d->frameContext.data(), header->Data,
                                             header->FrameExtent, d->rawFrame.data(),
                                             static_cast<ULONG>(d->rawBytes), d->framePackets, &bytes);
      header->DataUsed = bytes;
      srb->ActualBytesTransferred = bytes;
      d->statistics.delivered += 1;
      CompleteStream(srb, STATUS_SUCCESS);
    }
  }
  // The reset has to come before CamNewVideoFrame; the other way round it would wipe what that
  // routine writes into the frame context.
  ResetFrame(d);
  d->deviceData->CamNewVideoFrame(d->context, d->frameContext.data());
}

// Gets bandwidth, prepares the frame buffers, then starts capture; streaming becomes true only
// when all of it worked. A second start while streaming succeeds without calling the minidriver
// again.
NTSTATUS StartStreaming(Device* d) {
  if (d->streaming) return STATUS_SUCCESS;
  d->callbacks.push_back("CamAllocateBandwidth");
  ULONG rawLength = 0;
  NTSTATUS status = d->deviceData->CamAllocateBandwidth(d->bus, d->context, &rawLength, &d->format);
  if (!NT_SUCCESS(status)) return status;
  d->rawFrameLength = rawLength;
  // The buffers must be ready before CamStartCapture and take their sizes from the routine's
  // answer and the registration. For a raw length of 1000, the buffer holds 1000 zero bytes and
  // later packets are cut at that limit.
  d->rawFrame.assign(rawLength, 0);
  d->frameContext.assign(State().registration.frameContextSize, 0);
  ResetFrame(d);
  d->callbacks.push_back("CamStartCapture");
  status = d->deviceData->CamStartCapture(d->bus, d->context);
  // Bandwidth was already granted, so it is given back here. StopStreaming would not do it,
  // because it returns at once while streaming is false.
  if (!NT_SUCCESS(status)) {
    d->callbacks.push_back("CamFreeBandwidth");
    d->deviceData->CamFreeBandwidth(d->bus, d->context);
    return status;
  }
  d->streaming = true;
  return STATUS_SUCCESS;
}

// Undoes StartStreaming in reverse order: capture ends before its bandwidth is freed. The waiting
// reads are cancelled last, since no further packet will fill them.
void StopStreaming(Device* d) {
  if (!d->streaming) return;
  d->callbacks.push_back("CamStopCapture");
  d->deviceData->CamStopCapture(d->bus, d->context);
  d->callbacks.push_back("CamFreeBandwidth");
  d->deviceData->CamFreeBandwidth(d->bus, d->context);
  d->streaming = false;
  CancelReads(d);
}

// Offers a stream request to the minidriver's routine first; returns the device when the
// library still has to handle the request, null when it was completed.
Device* OfferToMinidriver(PHW_STREAM_REQUEST_BLOCK srb, PSTREAM_RECEIVE_PACKET Device::*routine) {
  Device* d = FromExtension(srb->HwDeviceExtension);
  if (d == nullptr) {
    CompleteStream(srb, STATUS_INVALID_PARAMETER);
    return nullptr;
  }
  BOOLEAN completed = FALSE;
  // The routine argument selects the data or the control routine saved at open. Once completed is
  // set, the request belongs to its sender again and the library must not touch it.
  if (d->*routine != nullptr) (d->*routine)(srb, d->context, &completed);
  return completed ? nullptr : d;
}

VOID STREAMAPI LibraryControlPacket(PHW_STREAM_REQUEST_BLOCK srb) {
  std::lock_guard<std::recursive_mutex> guard(State().lock);
  Device* d = OfferToMinidriver(srb, &Device::driverControl);
  if (d == nullptr) return;
  switch (srb->Command) {
    case SRB_SET_STREAM_STATE: {
      KSSTATE wanted = srb->CommandData.StreamState;
      NTSTATUS status = STATUS_SUCCESS;
      // Only RUN streams. Any other state stops a running stream, so going from RUN to PAUSE also
      // frees the bandwidth and cancels the waiting reads. If the start fails, the previous state
      // is kept and the failure is reported.
      if (wanted == KSSTATE_RUN) {
        status = StartStreaming(d);
      } else if (d->streaming) {
        StopStreaming(d);
      }
      if (NT_SUCCESS(status)) d->state = wanted;
      CompleteStream(srb, status);
      return;
    }
    case SRB_GET_STREAM_STATE:
      srb->CommandData.StreamState = d->state;
      srb->ActualBytesTransferred = sizeof(KSSTATE);
      CompleteStream(srb, STATUS_SUCCESS);
      return;
    case SRB_GET_STREAM_PROPERTY: {
      PSTREAM_PROPERTY_DESCRIPTOR p = srb->CommandData.PropertyInfo;
      // Property ids are numbered within their set, so the id alone is not enough and the set
      // index is checked too. The size check comes before the write, as the structure is stored
      // straight into the caller's buffer.
      if (p != nullptr && p->Property != nullptr && p->Property->Id == KSPROPERTY_CONNECTION_ALLOCATORFRAMING &&
          p->PropertyOutputSize >= sizeof(KSALLOCATOR_FRAMING) && p->PropertySetID == 0) {
        auto* framing = static_cast<KSALLOCATOR_FRAMING*>(p->PropertyInfo);
        std::memset(framing, 0, sizeof *framing);
        framing->PoolType = NonPagedPool;
        framing->Frames = 2;
        framing->FrameSize = d->format.VideoInfoHeader.bmiHeader.biSizeImage;
        srb->ActualBytesTransferred = sizeof(KSALLOCATOR_FRAMING);
        CompleteStream(srb, STATUS_SUCCESS);
        return;
      }
      if (p != nullptr && p->Property != nullptr && p->Property->Id == KSPROPERTY_DROPPEDFRAMES_CURRENT &&
          p->PropertyOutputSize >= sizeof(KSPROPERTY_DROPPEDFRAMES_CURRENT_S) && p->PropertySetID == 1) {
        auto* dropped = static_cast<KSPROPERTY_DROPPEDFRAMES_CURRENT_S*>(p->PropertyInfo);
        dropped->PictureNumber = 0;
        dropped->DropCount = 0;
        dropped->AverageFrameSize = d->format.VideoInfoHeader.bmiHeader.biSizeImage;
        srb->ActualBytesTransferred = sizeof(KSPROPERTY_DROPPEDFRAMES_CURRENT_S);
        CompleteStream(srb, STATUS_SUCCESS);
        return;
      }
      CompleteStream(srb, STATUS_NOT_SUPPORTED);
      return;
    }
    default:
      CompleteStream(srb, STATUS_NOT_IMPLEMENTED);
      return;
  }
}

// Reads are accepted in any stream state. Those sent before RUN simply wait, and the first
// finished frame goes to the oldest of them.
VOID STREAMAPI LibraryDataPacket(PHW_STREAM_REQUEST_BLOCK srb) {
  std::lock_guard<std::recursive_mutex> guard(State().lock);
  Device* d = OfferToMinidriver(srb, &Device::driverData);
  if (d == nullptr) return;
  if (srb->Command == SRB_READ_DATA && srb->CommandData.DataBufferArray != nullptr) {
    d->reads.push_back(srb);  // completed when a frame is ready, or cancelled at stop
    return;
  }
  CompleteStream(srb, STATUS_NOT_IMPLEMENTED);
}

// Carries out a device request that the minidriver left to the library. Every path completes the
// request exactly once, so a new case must do so too.
void ProcessDeviceSrb(Device* d, PHW_STREAM_REQUEST_BLOCK srb) {
  switch (srb->Command) {
    case SRB_INITIALIZE_DEVICE: {
      if (d->deviceData == nullptr || d->initialized) {
        CompleteDevice(d, srb, STATUS_INVALID_DEVICE_REQUEST);
        return;
      }
      LONG dataPipe = -2, syncPipe = -2;
      d->callbacks.push_back("CamConfigure");
      NTSTATUS status = d->deviceData->CamConfigure(d->bus, d->context, &d->interface,
                                                    &d->configuration, &dataPipe, &syncPipe);
      // CamInitialize runs only after a successful CamConfigure. If either fails the device stays
      // uninitialised, so a later uninitialise or power request makes no callbacks and
      // initialisation can be tried again.
      if (NT_SUCCESS(status)) {
        d->callbacks.push_back("CamInitialize");
        status = d->deviceData->CamInitialize(d->bus, d->context);
      }
      d->initialized = NT_SUCCESS(status);
      CompleteDevice(d, srb, status);
      return;
    }
    case SRB_UNINITIALIZE_DEVICE:
      if (d->initialized) {
        // Streaming has to end first, because the stop and free callbacks still use the device
        // context that CamUnInitialize is about to tear down.
        StopStreaming(d);
        d->callbacks.push_back("CamUnInitialize");
        d->deviceData->CamUnInitialize(d->bus, d->context);
        d->initialized = false;
      }
      CompleteDevice(d, srb, STATUS_SUCCESS);
      return;
    case SRB_GET_STREAM_INFO:
      if (srb->CommandData.StreamBuffer != nullptr) {
        srb->CommandData.StreamBuffer->StreamHeader.SizeOfHwStreamInformation = sizeof(HW_STREAM_INFORMATION);
      }
      CompleteDevice(d, srb, STATUS_SUCCESS);
      return;
    case SRB_OPEN_STREAM: {
      PHW_STREAM_OBJECT so = srb->StreamObject;
      // One stream per device: a second open is refused until SRB_CLOSE_STREAM has cleared the
      // stream pointer.
      if (so == nullptr || d->stream != nullptr || srb->CommandData.OpenFormat == nullptr) {
        CompleteDevice(d, srb, STATUS_INVALID_PARAMETER);
        return;
      }
      d->stream = so;
      // The minidriver installs its routines with the library's three-argument signature.
      using Generic = void (*)();
      // Going through a plain function pointer type allows the change of signature; the pointer is
      // only ever called with the three-argument type. The minidriver must have installed its
      // routines before passing on this request, and again for each open: a library routine left
      // in the object would be saved here and end up calling itself.
      d->driverData = reinterpret_cast<PSTREAM_RECEIVE_PACKET>(reinterpret_cast<Generic>(so->ReceiveDataPacket));
      d->driverControl =
          reinterpret_cast<PSTREAM_RECEIVE_PACKET>(reinterpret_cast<Generic>(so->ReceiveControlPacket));
      so->ReceiveDataPacket = LibraryDataPacket;
      so->ReceiveControlPacket = LibraryControlPacket;
      so->HwDeviceExtension = d->extension;
      std::memset(&d->format, 0, sizeof d->format);
      // FormatSize comes from the caller, so the copy is capped at the size of the stored format.
      // A shorter one leaves the rest zero: with just the 64 bytes of KSDATAFORMAT, biSizeImage
      // reads as 0.
      ULONG size = srb->CommandData.OpenFormat->FormatSize;
      if (size > sizeof d->format) size = sizeof d->format;
      std::memcpy(&d->format, srb->CommandData.OpenFormat, size);
      d->state = KSSTATE_STOP;
      CompleteDevice(d, srb, STATUS_SUCCESS);
      return;
    }
    case SRB_CLOSE_STREAM:
      StopStreaming(d);
      // StopStreaming returns early when the stream never ran, so reads queued before RUN have to
      // be cancelled here.
      CancelReads(d);
      d->stream = nullptr;
      d->driverData = nullptr;
      d->driverControl = nullptr;
      d->state = KSSTATE_STOP;
      CompleteDevice(d, srb, STATUS_SUCCESS);
      return;
    case SRB_CHANGE_POWER_STATE:
      if (d->initialized) {
        // D0 is the fully powered state and restores; every other state saves. An uninitialised
        // device has nothing to save and its request just succeeds.
        bool on = srb->CommandData.DeviceState == PowerDeviceD0;
        d->callbacks.push_back(on ? "CamRestoreState" : "CamSaveState");
        if (on) {
          d->deviceData->CamRestoreState(d->bus, d->context);
        } else {
          d->deviceData->CamSaveState(d->bus, d->context);
        }
      }
      CompleteDevice(d, srb, STATUS_SUCCESS);
      return;
    case SRB_SURPRISE_REMOVAL:
      d->removed = true;
      CompleteDevice(d, srb, STATUS_SUCCESS);
      return;
    case SRB_OPEN_DEVICE_INSTANCE:
    case SRB_CLOSE_DEVICE_INSTANCE:
    case SRB_INITIALIZATION_COMPLETE:
      CompleteDevice(d, srb, STATUS_SUCCESS);
      return;
    default:
      CompleteDevice(d, srb, STATUS_NOT_IMPLEMENTED);
      return;
  }
}

}  // namespace

ULONG NTAPI USBCAMD_DriverEntry(PVOID Context1, PVOID Context2, ULONG DeviceContextSize, ULONG FrameContextSize,
                                PADAPTER_RECEIVE_PACKET_ROUTINE ReceivePacket) {
  auto& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  // A status set by a test makes the registration fail, and the earlier registration is then left
  // as it was.
  if (!NT_SUCCESS(s.driverEntryStatus)) return static_cast<ULONG>(s.driverEntryStatus);
  s.registration = {true, Context1, Context2, DeviceContextSize, FrameContextSize, ReceivePacket};
  return STATUS_SUCCESS;
}

PVOID NTAPI USBCAMD_AdapterReceivePacket(PHW_STREAM_REQUEST_BLOCK Srb, PUSBCAMD_DEVICE_DATA DeviceData,
                                         PDEVICE_OBJECT* DeviceObject, BOOLEAN NeedsCompletion) {
  std::lock_guard<std::recursive_mutex> guard(State().lock);
  Device* d = Srb ? FromExtension(Srb->HwDeviceExtension) : nullptr;
  if (d == nullptr) return nullptr;
  if (DeviceObject != nullptr) *DeviceObject = d->bus;
  // A null table keeps the one from an earlier call, so the minidriver can pass null when it only
  // wants the device context.
  if (DeviceData != nullptr) d->deviceData = DeviceData;
  if (NeedsCompletion) ProcessDeviceSrb(d, Srb);
  return d->context;
}

NTSTATUS NTAPI USBCAMD_ControlVendorCommand(PVOID DeviceContext, UCHAR Request, USHORT Value, USHORT Index,
                                            PVOID Buffer, PULONG BufferLength, BOOLEAN GetData,
                                            PCOMMAND_COMPLETE_FUNCTION, PVOID) {
  Device* d = FromContext(DeviceContext);
  if (d == nullptr) return STATUS_INVALID_PARAMETER;
  if (gRaisedLevel) {
    // No transfer can be waited for at raised level: the request runs after the packet routine.
    Deferred later{Request, Value, Index, {}, BufferLength ? *BufferLength : 0, GetData != FALSE};
    if (!later.in && Buffer != nullptr && later.length > 0) {
      later.data.assign(static_cast<uint8_t*>(Buffer), static_cast<uint8_t*>(Buffer) + later.length);
    }
    gDeferred.push_back(std::move(later));
    return STATUS_PENDING;
  }
  // Outside the packet routine the transfer is done at once, on the caller's thread, and its
  // result is returned directly.
  return simcam::Control(*d->camera, Request, Value, Index, Buffer, BufferLength, GetData != FALSE);
}

NTSTATUS NTAPI USBCAMD_SelectAlternateInterface(PVOID DeviceContext, PUSBD_INTERFACE_INFORMATION RequestInterface) {
  Device* d = FromContext(DeviceContext);
  // At least one pipe is required because the new packet size is written to Pipes[0].
  if (d == nullptr || RequestInterface == nullptr || RequestInterface->NumberOfPipes < 1) {
    return STATUS_INVALID_PARAMETER;
  }
  uint16_t maxPacket = 0;
  NTSTATUS status = simcam::SelectAlternateSetting(*d->camera, RequestInterface->AlternateSetting, &maxPacket);
  // The caller's copy and the library's own are updated together, so Interface() shows the setting
  // in use. On failure both keep their old values.
  if (NT_SUCCESS(status)) {
    RequestInterface->Pipes[0].MaximumPacketSize = maxPacket;
    std::lock_guard<std::recursive_mutex> guard(State().lock);
    d->interface.AlternateSetting = RequestInterface->AlternateSetting;
    d->interface.Pipes[0].MaximumPacketSize = maxPacket;
  }
  return status;
}

namespace usbcamd_testing {

const Registration& DriverRegistration() { return State().registration; }

void SetDriverEntryStatus(NTSTATUS status) { State().driverEntryStatus = status; }

void Reset() {
  auto& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  s.registration = {};
  s.driverEntryStatus = STATUS_SUCCESS;
}

// The minidriver must have registered first, since its context size is read here. The camera is
// kept by address and must outlive the device.
Device* AddDevice(simcam::Camera& camera, PDEVICE_OBJECT busDeviceObject) {
  auto& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  auto* d = new Device;
  s.liveDevices += 1;
  d->camera = &camera;
  if (busDeviceObject != nullptr) d->bus = busDeviceObject;
  d->busDeviceObject.Size = sizeof(DEVICE_OBJECT);
  // One zero-filled block holds header and context. With a 16-byte header and a 200-byte context
  // it is 216 bytes, and the context starts at offset 16.
  std::size_t size = sizeof(ExtensionHead) + s.registration.deviceContextSize;
  d->extension = std::calloc(1, size);
  auto* head = static_cast<ExtensionHead*>(d->extension);
  head->magic = kExtensionMagic;
  head->device = d;
  d->context = head + 1;
  d->busDeviceObject.DeviceExtension = d->extension;
  d->interface.Length = sizeof(USBD_INTERFACE_INFORMATION);
  d->interface.Class = 0xFF;
  d->interface.NumberOfPipes = 1;
  // The starting packet size is that of the first entry in the camera's list, matching the
  // zero-initialised AlternateSetting; a camera without entries gets 0.
  d->interface.Pipes[0].MaximumPacketSize = camera.maxPacketSizes.empty() ? 0 : camera.maxPacketSizes[0];
  d->interface.Pipes[0].EndpointAddress = 0x81;
  d->interface.Pipes[0].Interval = 1;
  d->interface.Pipes[0].PipeType = UsbdPipeTypeIsochronous;
  d->interface.Pipes[0].MaximumTransferSize = 4096;
  d->configuration.bLength = sizeof(USB_CONFIGURATION_DESCRIPTOR);
  d->configuration.bDescriptorType = 2;
  d->configuration.wTotalLength = sizeof(USB_CONFIGURATION_DESCRIPTOR);
  d->configuration.bNumInterfaces = 1;
  d->configuration.bConfigurationValue = 1;
  return d;
}

// The pointer is dead afterwards, and so is the minidriver's context inside the extension. Waiting
// reads are not completed here, so the stream should be closed first.
void RemoveDevice(Device* device) {
  std::lock_guard<std::recursive_mutex> guard(State().lock);
  if (device == nullptr) return;
  static_cast<ExtensionHead*>(device->extension)->magic = 0;
  std::free(device->extension);
  delete device;
  State().liveDevices -= 1;
}

std::size_t LiveDevices() {
  std::lock_guard<std::recursive_mutex> guard(State().lock);
  return State().liveDevices;
}

PVOID DeviceExtension(Device* device) { return device->extension; }
PVOID DeviceContext(Device* device) { return device->context; }
PDEVICE_OBJECT BusDeviceObject(Device* device) { return device->bus; }
simcam::Camera& Camera(Device* device) { return *device->camera; }

void SendDeviceSrb(Device* device, HW_STREAM_REQUEST_BLOCK& srb) {
  srb.SizeOfThisPacket = sizeof(HW_STREAM_REQUEST_BLOCK);
  srb.HwDeviceExtension = device->extension;
  // The stream object needs the extension before the minidriver sees an open request, and the
  // stream senders below later copy it from there.
  if (srb.StreamObject != nullptr) srb.StreamObject->HwDeviceExtension = device->extension;
  State().registration.adapterReceivePacket(&srb);
}

void SendStreamControlSrb(HW_STREAM_REQUEST_BLOCK& srb) {
  srb.SizeOfThisPacket = sizeof(HW_STREAM_REQUEST_BLOCK);
  srb.HwDeviceExtension = srb.StreamObject->HwDeviceExtension;
  srb.StreamObject->ReceiveControlPacket(&srb);
}

// The request lives on the stack, so it must be completed before the routine returns; the
// library's own handling does that for every state.
NTSTATUS SetStreamState(PHW_STREAM_OBJECT stream, KSSTATE state) {
  HW_STREAM_REQUEST_BLOCK srb{};
  srb.Command = SRB_SET_STREAM_STATE;
  srb.StreamObject = stream;
  srb.CommandData.StreamState = state;
  SendStreamControlSrb(srb);
  return srb.Status;
}

void SendStreamDataSrb(HW_STREAM_REQUEST_BLOCK& srb) {
  srb.SizeOfThisPacket = sizeof(HW_STREAM_REQUEST_BLOCK);
  srb.HwDeviceExtension = srb.StreamObject->HwDeviceExtension;
  srb.StreamObject->ReceiveDataPacket(&srb);
}

std::vector<std::string> Callbacks(Device* device) {
  std::lock_guard<std::recursive_mutex> guard(State().lock);
  return device->callbacks;
}

void ClearCallbacks(Device* device) {
  std::lock_guard<std::recursive_mutex> guard(State().lock);
  device->callbacks.clear();
}

const USBCAMD_DEVICE_DATA* DeviceData(Device* device) { return device->deviceData; }
const USBD_INTERFACE_INFORMATION& Interface(Device* device) { return device->interface; }
bool Streaming(Device* device) { return device->streaming; }
ULONG RawFrameLength(Device* device) { return device->rawFrameLength; }
std::size_t QueuedReads(Device* device) { return device->reads.size(); }

void DeliverPacket(Device* d, const simcam::Packet& packet) {
  std::lock_guard<std::recursive_mutex> guard(State().lock);
  if (!d->streaming) return;
  // Works on a copy, so a routine that writes into the buffer cannot change the caller's packet,
  // which may be delivered again.
  std::vector<uint8_t> data(packet.data);  // the transfer buffer the routine may look at
  USBD_ISO_PACKET_DESCRIPTOR descriptor{0, static_cast<ULONG>(data.size()), packet.status};
  BOOLEAN complete = FALSE;
  BOOLEAN still = FALSE;
  ULONG offset = 0;
  gRaisedLevel = true;
  ULONG accepted = d->deviceData->CamProcessUSBPacket(d->bus, d->context, d->frameContext.data(), nullptr,
                                                      nullptr, &descriptor, data.empty() ? nullptr : data.data(),
                                                      &complete, &offset, &still);
  // Lowered before CloseFrame, so vendor requests made by the frame callbacks reach the camera at
  // once, ahead of those the packet routine queued.
  gRaisedLevel = false;
  if (d->observer.packetProcessed) d->observer.packetProcessed(data.size(), descriptor.Status);
  // A complete mark means the frame before this packet is done, so it is closed before the
  // packet's bytes are stored. If the eleventh packet carries the mark, the first ten are handed
  // over and the eleventh's accepted bytes open the next frame, with packetsSeen at 1.
  if (complete) CloseFrame(d);
  d->packetsSeen += 1;
  if (accepted > 0 && offset < data.size()) {
    // Three limits apply. With 600 bytes accepted, offset 2 and a 500-byte packet, n is first 498;
    // if the raw buffer is 1000 long and 800 are used, only 200 are copied.
    std::size_t n = std::min<std::size_t>(accepted, data.size() - offset);
    n = std::min(n, d->rawFrame.size() - d->rawBytes);  // a frame longer than the buffer is cut
    std::copy_n(data.begin() + offset, n, d->rawFrame.begin() + d->rawBytes);
    d->rawBytes += n;
    d->framePackets += 1;
  }
  std::vector<Deferred> deferred;
  // Taking the whole queue leaves it empty for the next packet, and the requests then run in the
  // order they were made.
  deferred.swap(gDeferred);
  for (Deferred& later : deferred) {
    d->statistics.deferredCommands += 1;
    if (d->observer.commandDeferred) d->observer.commandDeferred(later.request, later.value, later.index, later.in);
    ULONG length = later.length;
    // A read gets a fresh buffer of the requested length, which is dropped after the transfer; a
    // write sends the bytes copied when the request was made.
    std::vector<uint8_t> buffer = later.in ? std::vector<uint8_t>(length) : later.data;
    simcam::Control(*d->camera, later.request, later.value, later.index, buffer.empty() ? nullptr : buffer.data(),
                    &length, later.in);
  }
}

void DeliverPackets(Device* d, const std::vector<simcam::Packet>& packets) {
  for (const auto& p : packets) DeliverPacket(d, p);
}

FrameStatistics Frames(Device* device) {
  std::lock_guard<std::recursive_mutex> guard(State().lock);
  return device->statistics;
}

void SetObserver(Device* device, Observer observer) {
  std::lock_guard<std::recursive_mutex> guard(State().lock);
  device->observer = std::move(observer);
}

// The header points into the buffer and the request points at the header, so the object must not
// be moved or copied while the read waits. Everything is rebuilt here, so it can be used again
// once the earlier read was completed.
void SendRead(ReadRequest& request, PHW_STREAM_OBJECT stream, ULONG size, uint8_t fill) {
  request.buffer.assign(size, fill);
  request.header = KSSTREAM_HEADER{};
  request.header.Size = sizeof request.header;
  request.header.FrameExtent = size;
  request.header.Data = request.buffer.data();
  request.srb = HW_STREAM_REQUEST_BLOCK{};
  request.srb.Command = SRB_READ_DATA;
  request.srb.StreamObject = stream;
  request.srb.NumberOfBuffers = 1;
  request.srb.CommandData.DataBufferArray = &request.header;
  SendStreamDataSrb(request.srb);
}

}  // namespace usbcamd_testing
