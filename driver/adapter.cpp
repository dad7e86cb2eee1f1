#include "driver/adapter.h"

#include <usbcamdi.h>

#include "driver/callbacks.h"
#include "driver/camera_commands.h"
#include "driver/device_context.h"
#include "driver/frames.h"
#include "driver/lifecycle.h"
#include "driver/properties.h"
#include "driver/property_sets.h"
#include "driver/registry_values.h"
#include "driver/stream_formats.h"

DeviceContext* currentContext = nullptr;

namespace {

PUSBCAMD_DEVICE_DATA DeviceData() { return const_cast<PUSBCAMD_DEVICE_DATA>(&kDeviceData); }

// Hands the request to the library, which does its own part and completes it; the request
// must not be touched afterwards.
void PassToLibrary(PHW_STREAM_REQUEST_BLOCK srb) { USBCAMD_AdapterReceivePacket(srb, DeviceData(), nullptr, TRUE); }

void CompleteDeviceRequest(PHW_STREAM_REQUEST_BLOCK srb, NTSTATUS status) {
  srb->Status = status;
  StreamClassDeviceNotification(DeviceRequestComplete, srb->HwDeviceExtension, srb);
}

const KS_BITMAPINFOHEADER& BitmapHeader(const KSDATAFORMAT* format) {
  return reinterpret_cast<const KS_DATAFORMAT_VIDEOINFOHEADER*>(format)->VideoInfoHeader.bmiHeader;
}

// The minidriver's stream routines take the library's three-argument form.
template <typename Field>
Field AsStreamRoutine(PSTREAM_RECEIVE_PACKET routine) {
  return reinterpret_cast<Field>(reinterpret_cast<void (*)()>(routine));
}

void GetStreamInfo(DeviceContext* context, PHW_STREAM_REQUEST_BLOCK srb) {
  currentContext = context;
  PHW_STREAM_DESCRIPTOR descriptor = srb->CommandData.StreamBuffer;
  if (descriptor != nullptr) {
    descriptor->StreamHeader.NumberOfStreams = 1;
    FillStreamInformation(&descriptor->StreamInfo);
    descriptor->StreamHeader.NumDevPropArrayEntries = kDevicePropertySetCount;
    descriptor->StreamHeader.DevicePropertiesArray = gDevicePropertySets;
  }
  PassToLibrary(srb);
  WriteRegistryDword(ZR_WIDE("TimerTrigger"), 0);
}

void OpenStream(DeviceContext* context, PHW_STREAM_REQUEST_BLOCK srb) {
  PHW_STREAM_OBJECT stream = srb->StreamObject;
  if (stream == nullptr) {
    CompleteDeviceRequest(srb, STATUS_INVALID_PARAMETER);
    return;
  }
  stream->ReceiveDataPacket = AsStreamRoutine<PHW_RECEIVE_STREAM_DATA_SRB>(StreamDataPacket);
  stream->ReceiveControlPacket = AsStreamRoutine<PHW_RECEIVE_STREAM_CONTROL_SRB>(StreamControlPacket);
  // The transfer-mode values belong to the device that answered the stream information; before
  // any did, to this one.
  DeviceContext* modes = currentContext != nullptr ? currentContext : context;
  int32_t isoMode = -1;
  const RegistryDwordQuery queries[] = {{ZR_WIDE("BulkMode"), &modes->bulkMode}, {ZR_WIDE("IsoMode"), &isoMode}};
  QueryRegistryDwords(queries, 2);
  const KSDATAFORMAT* format = srb->CommandData.OpenFormat;
  if (!IsFormatSupported(format, stream->StreamNumber) || modes->bulkMode != 0) {
    CompleteDeviceRequest(srb, STATUS_INVALID_PARAMETER);
    return;
  }
  // Taken before the library completes the request, after which its format is gone.
  int32_t width = BitmapHeader(format).biWidth;
  int32_t height = BitmapHeader(format).biHeight;
  PassToLibrary(srb);
  WriteRegistryDword(ZR_WIDE("IsoMode"), 1);
  SetDriverStatus(context, kStatusStreamOpen);
  StreamOpened(context, width, height);
}

void CloseStream(DeviceContext* context, PHW_STREAM_REQUEST_BLOCK srb) {
  PassToLibrary(srb);
  WriteRegistryDword(ZR_WIDE("IsoMode"), 0);
  if (context->driverStatus == kStatusStopped) return;
  uint8_t button = 0;
  SendVendorCommand(context, kDirectionIn, VR_STILL, 0, 1, 1, &button);
  SetDriverStatus(context, kStatusStreamClosed);
}

void DeviceProperty(DeviceContext* context, PHW_STREAM_REQUEST_BLOCK srb, bool set) {
  PDEVICE_OBJECT deviceObject = nullptr;
  USBCAMD_AdapterReceivePacket(srb, DeviceData(), &deviceObject, FALSE);
  NTSTATUS status = DevicePropertyRequest(set, deviceObject, context, srb);
  CompleteDeviceRequest(srb, status);
}

// The stopped state comes first and the library's part (which frees the device's buffers in
// CamUnInitialize) last: in the pause between them the button worker, which wakes once a
// second, sees the state and ends; CamUnInitialize still waits for its last pass to be over
// before anything of the device goes.
void UninitializeDevice(DeviceContext* context, PHW_STREAM_REQUEST_BLOCK srb) {
  // The context goes with the device: a later open of another device must not read into it.
  if (currentContext == context) currentContext = nullptr;
  SetDriverStatus(context, kStatusStopped);
  DeleteDeviceNames(context);
  LARGE_INTEGER interval;
  interval.QuadPart = -20000000;
  KeDelayExecutionThread(KernelMode, FALSE, &interval);
  PassToLibrary(srb);
}

}  // namespace

extern "C" NTSTATUS NTAPI DriverEntry(PVOID driverObject, PVOID registryPath) {
  WriteRegistryDword(ZR_WIDE("DriverStatus"), kStatusLoaded);
  return static_cast<NTSTATUS>(USBCAMD_DriverEntry(driverObject, registryPath, sizeof(DeviceContext),
                                                   kFrameContextSize, AdapterReceivePacket));
}

VOID STREAMAPI AdapterReceivePacket(PHW_STREAM_REQUEST_BLOCK srb) {
  auto* context = AsContext(USBCAMD_AdapterReceivePacket(srb, nullptr, nullptr, FALSE));
  if (context == nullptr) {
    CompleteDeviceRequest(srb, STATUS_INVALID_PARAMETER);
    return;
  }
  switch (srb->Command) {
    case SRB_GET_STREAM_INFO:
      GetStreamInfo(context, srb);
      break;
    case SRB_OPEN_STREAM:
      OpenStream(context, srb);
      break;
    case SRB_CLOSE_STREAM:
      CloseStream(context, srb);
      break;
    case SRB_GET_DEVICE_PROPERTY:
      DeviceProperty(context, srb, false);
      break;
    case SRB_SET_DEVICE_PROPERTY:
      DeviceProperty(context, srb, true);
      break;
    case SRB_UNINITIALIZE_DEVICE:
      UninitializeDevice(context, srb);
      break;
    case SRB_GET_DATA_INTERSECTION:
      CompleteDeviceRequest(srb, DataIntersection(srb));
      break;
    case SRB_SURPRISE_REMOVAL:
      PassToLibrary(srb);
      SetDriverStatus(context, kStatusStopped);
      break;
    default:
      PassToLibrary(srb);
      break;
  }
}

VOID NTAPI StreamDataPacket(PVOID, PVOID, PBOOLEAN) {}

VOID NTAPI StreamControlPacket(PVOID request, PVOID deviceContext, PBOOLEAN completed) {
  auto* srb = static_cast<PHW_STREAM_REQUEST_BLOCK>(request);
  DeviceContext* context = AsContext(deviceContext);
  *completed = TRUE;
  srb->Status = STATUS_SUCCESS;
  switch (srb->Command) {
    case SRB_PROPOSE_DATA_FORMAT:
      if (!IsFormatSupported(srb->CommandData.OpenFormat, srb->StreamObject->StreamNumber)) {
        srb->Status = STATUS_NO_MATCH;
      }
      break;
    case SRB_SET_DATA_FORMAT:
      if (IsFormatSupported(srb->CommandData.OpenFormat, srb->StreamObject->StreamNumber)) {
        const KS_BITMAPINFOHEADER& bitmap = BitmapHeader(srb->CommandData.OpenFormat);
        StreamFormatSet(context, bitmap.biWidth, bitmap.biHeight);
      } else {
        srb->Status = STATUS_NO_MATCH;
      }
      break;
    case SRB_GET_DATA_FORMAT:
      srb->Status = STATUS_NOT_IMPLEMENTED;
      break;
    default:
      *completed = FALSE;
      break;
  }
  if (*completed) StreamClassStreamNotification(StreamRequestComplete, srb->StreamObject, srb);
}
