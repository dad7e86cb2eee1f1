#include "driver/still_capture.h"

#include <usbcamdi.h>

#include "driver/camera_commands.h"
#include "driver/device_context.h"
#include "driver/lifecycle.h"
#include "driver/registry_values.h"
#include "driver/shared_flags.h"

namespace {

constexpr LONGLONG kPollInterval = -10000000;  // one second, relative
// A snapshot property request looks for its still this many times, this far apart, after the
// first wait; then it waits for a running hand-shake pass in steps of kHandshakeWaitMs.
constexpr uint32_t kSnapshotLooks = 10;
constexpr uint32_t kSnapshotLookMs = 1000;
constexpr uint32_t kHandshakeWaitMs = 10;

// Where a complete still's write position ends: the header, the marker's data behind the frame
// head and floor((image + 15) / (P - 1)) data packets.
uint32_t ExpectedStillEnd(uint32_t packet) {
  constexpr uint32_t kHeadBytes = kMarkerHeadSize - 1;
  uint32_t payload = packet - 1;
  return payload * ((kStillImageSize + kHeadBytes) / payload + 1) + (kStillHeaderSize - kHeadBytes);
}

uint8_t ReadRegister(DeviceContext* context, uint16_t reg) {
  uint8_t value = 0;
  SendVendorCommand(context, kDirectionIn, VR_REGISTER, 0, reg, 1, &value);
  return value;
}

void ReadRegisters(DeviceContext* context, uint8_t* out, uint16_t first, uint16_t last) {
  for (uint16_t reg = first; reg <= last; ++reg) *out++ = ReadRegister(context, reg);
}

uint32_t WideLength(PCWSTR text) {
  uint32_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

// The snapshot the hand-shake asked for has failed: ten bad stills in a row for its request,
// and no fresh request since. The retries count the current request's stills once a still of
// it has ended, up to the limit and beyond, since the answer to the tenth retry may also have
// ended before the worker looks. A failure of another request (the snapshot property's, a
// "StillShoot" still) is not the other program's to hear of.
bool HandshakeStillFailed(DeviceContext* context) {
  const uint32_t request = SharedLoad(context->still.handshakeStillRequest);
  return request != 0 && request == SharedLoad(context->still.stillRequestNumber) &&
         SharedLoad(context->still.retriedStillRequest) == request &&
         SharedLoad(context->still.stillRetries) >= kStillRetryLimit;
}

}  // namespace

void StoreStill(DeviceContext* context, const uint8_t* data, uint32_t bytes) {
  if (context->still.stillBuffer != nullptr && context->still.stillOffset < kStillBufferSize) {
    uint32_t room = kStillBufferSize - context->still.stillOffset;
    __builtin_memcpy(context->still.stillBuffer + context->still.stillOffset, data, bytes < room ? bytes : room);
  }
  uint32_t next = context->still.stillOffset + bytes;
  context->still.stillOffset = next < context->still.stillOffset ? 0xFFFFFFFFu : next;
}

void StillFrameEnded(DeviceContext* context, uint32_t packet) {
  // The first still that ends after a fresh request starts that request's count of retries;
  // the count is published before the request it belongs to.
  const uint32_t request = SharedLoad(context->still.stillRequestNumber);
  if (request != SharedLoad(context->still.retriedStillRequest)) {
    SharedStore(context->still.stillRetries, 0);
    SharedStore(context->still.retriedStillRequest, request);
  }
  if (context->still.capturingStill) {
    if (context->still.stillOffset == ExpectedStillEnd(packet)) {
      context->still.lastStillWhole = 1;
      SharedStore(context->still.stillRetries, 0);
      SharedStore(context->still.stillComplete, 1);
      if (SharedLoad(context->still.stillShootRequested) == 1) {
        SharedStore(context->still.stillShootCaptured, 1);
      } else {
        SharedStore(context->still.snapshotCaptured, 1);
      }
    } else {
      context->still.lastStillWhole = 0;
    }
  }
  if (context->still.lastStillWhole == 0) {
    uint16_t before = SharedLoad(context->still.stillRetries);
    if (before < 0xFFFF) SharedStore(context->still.stillRetries, before + 1);
    // Sent from the packet routine: the library defers it and the result does not matter.
    if (before < kStillRetryLimit) {
      SendVendorCommand(context, kDirectionOut, VR_STILL, kStillRequestValue, kStillRequestIndex, 0, nullptr);
    }
  }
}

void StillFrameStarts(DeviceContext* context, const uint8_t* marker, uint32_t packet) {
  context->still.inStillFrame = 1;
  if (!SharedLoad(context->still.stillShootCaptured) && !SharedLoad(context->still.snapshotCaptured)) {
    context->still.capturingStill = 1;
    context->still.stillOffset = kStillHeaderSize;
    StoreStill(context, marker + kMarkerHeadSize, packet - kMarkerHeadSize);
  } else {
    context->still.capturingStill = 0;
  }
}

const uint8_t* TakeSnapshot(DeviceContext* context) {
  SharedRaise(context->still.snapshotBusy, 1);
  RequestStill(context);
  SharedStore(context->still.snapshotRequested, 1);
  SleepMs(kSnapshotLookMs);
  bool arrived = false;
  for (uint32_t look = 1; look <= kSnapshotLooks; ++look) {
    if (SharedLoad(context->still.snapshotCaptured) == 1) {
      arrived = true;
      break;
    }
    if (look < kSnapshotLooks) SleepMs(kSnapshotLookMs);
  }
  const uint8_t* image = arrived && context->still.stillBuffer != nullptr ? context->still.stillBuffer + kStillHeaderSize : nullptr;
  // A hand-shake pass that began before this request may still be writing the still to the
  // file: clearing the flags lets the packet routine store the next still over it.
  while (SharedLook(context->still.handshakeActive) == 1) SleepMs(kHandshakeWaitMs);
  SharedStore(context->still.snapshotCaptured, 0);
  SharedStore(context->still.snapshotRequested, 0);
  SharedStore(context->still.stillComplete, 0);
  SharedStore(context->still.snapshotBusy, 0);
  return image;
}

uint32_t RequestStill(DeviceContext* context) {
  const uint32_t request = SharedIncrement(context->still.stillRequestNumber);
  SendVendorCommand(context, kDirectionOut, VR_STILL, kStillRequestValue, kStillRequestIndex, 0, nullptr);
  return request;
}

VOID NTAPI PollWorker(PDEVICE_OBJECT, PVOID deviceContext) {
  DeviceContext* context = AsContext(deviceContext);
  if (SharedLoad(context->stateSaved) == 0) {
    // A copy of the length: the library reports the bytes moved through it, and a failed read
    // must not shorten the next one.
    ULONG length = context->poll.buttonReadLength < 1 ? context->poll.buttonReadLength : 1;
    NTSTATUS status = USBCAMD_ControlVendorCommand(context, VR_STILL, 0, kButtonIndex, &context->poll.buttonStatus, &length, TRUE,
                                                   nullptr, nullptr);
    if (NT_SUCCESS(status) && (context->poll.buttonStatus & kButtonPressed) != 0) {
      WriteRegistryDword(ZR_WIDE("TimerTrigger"), 1);
      context->poll.buttonStatus = 0;
    }
  }
  if (IsStreamingStatus(SharedLoad(context->driverStatus))) StillHandshake(context);
  if (!IsDevicePresentStatus(SharedLoad(context->driverStatus)) || SharedLoad(context->poll.stop) != 0) {
    // The last touch of the device: uninitialisation frees it once this is set.
    KeSetEvent(&context->poll.ended, IO_NO_INCREMENT, FALSE);
    return;
  }
  LARGE_INTEGER interval;
  interval.QuadPart = kPollInterval;
  KeDelayExecutionThread(KernelMode, FALSE, &interval);
  IoQueueWorkItem(context->poll.workItem, PollWorker, DelayedWorkQueue, context);
}

namespace {

void HandshakePass(DeviceContext* context) {
  // The captured flags as this pass found them. Only those are cleared at the end: a still the
  // packet routine finishes during the pass is kept for the next one, not dropped unseen.
  const bool snapshotSeen = SharedLoad(context->still.snapshotCaptured) == 1;
  const bool stillShootSeen = SharedLoad(context->still.stillShootCaptured) == 1;
  if (snapshotSeen && context->still.registrySnapShot == 0 &&
      SharedLoad(context->still.stillComplete) == 1) {
    FillSnapshotHeader(context, context->still.stillBuffer);
    uint32_t result = 1;
    if (context->still.snapRawFileAvailable == 1 && !NT_SUCCESS(WriteSnapshotFile(context, ZR_WIDE_OF(ZR_SNAPSHOT_FILE_NAME)))) {
      result = 2;
    }
    WriteRegistryDword(ZR_WIDE("SnapShot"), result);
    WriteRegistryDword(ZR_WIDE("SnapShoot"), 0);
    SharedStore(context->still.snapshotRequested, 0);
    SharedStore(context->still.stillComplete, 0);
    SharedStore(context->still.handshakeStillRequest, 0);
  }
  // Reported once: afterwards "SnapShot" = 0 re-arms and "SnapShoot" = 1 asks again, as after
  // a snapshot that was delivered.
  if (!snapshotSeen && context->still.registrySnapShot == 0 && HandshakeStillFailed(context)) {
    WriteRegistryDword(ZR_WIDE("SnapShot"), 2);
    WriteRegistryDword(ZR_WIDE("SnapShoot"), 0);
    SharedStore(context->still.snapshotRequested, 0);
    SharedStore(context->still.handshakeStillRequest, 0);
  }
  const RegistryDwordQuery queries[] = {
      {ZR_WIDE("StillShoot"), &context->still.registryStillShoot},
      {ZR_WIDE("StillShot"), &context->still.registryStillShot},
      {ZR_WIDE("SnapShoot"), &context->still.registrySnapShoot},
      {ZR_WIDE("SnapShot"), &context->still.registrySnapShot},
  };
  QueryRegistryDwords(queries, 4);
  // The last still is let go before a new one is asked for: the camera may answer before this
  // pass ends, and while a captured flag is set the packet routine stores no still.
  if (context->still.registrySnapShot == 0 && snapshotSeen) SharedStore(context->still.snapshotCaptured, 0);
  if (context->still.registryStillShot == 0 && stillShootSeen) SharedStore(context->still.stillShootCaptured, 0);
  if (context->still.registryStillShoot == 1 && SharedLoad(context->still.stillShootRequested) == 0) {
    RequestStill(context);
    SharedStore(context->still.stillShootRequested, 1);
  }
  if (context->still.registrySnapShoot == 1 && SharedLoad(context->still.snapshotRequested) == 0) {
    SharedStore(context->still.handshakeStillRequest, RequestStill(context));
    SharedStore(context->still.snapshotRequested, 1);
  }
}

}  // namespace

void StillHandshake(DeviceContext* context) {
  // Raised for the whole pass, then the property's flag looked at: a snapshot property request
  // that starts during the pass waits for it before it lets the packet routine store the next
  // still over the one being written to the file.
  SharedRaise(context->still.handshakeActive, 1);
  if (SharedLook(context->still.snapshotBusy) == 0) HandshakePass(context);
  SharedStore(context->still.handshakeActive, 0);
}

void FillSnapshotHeader(DeviceContext* context, uint8_t* buffer) {
  if (buffer == nullptr) return;
  __builtin_memset(buffer, 0, kStillHeaderSize);
  buffer[0] = 1;
  buffer[1] = 1;
  buffer[2] = 0;
  for (int i = 0; i < 4; ++i) buffer[3 + i] = static_cast<uint8_t>(kStillImageSize >> (8 * i));
  for (const SnapshotRegisterRun& run : kSnapshotRegisters) ReadRegisters(context, buffer + run.offset, run.first, run.last);
  buffer[35] = static_cast<uint8_t>(SharedLoad(context->picture.gamma) & 0xFF);  // a picture control may be setting it
  buffer[256] = context->decode.settings.defectList[kDefectListSizeOffset];
  buffer[257] = context->decode.settings.defectList[kDefectListSizeOffset + 1];
}

NTSTATUS WriteSnapshotFile(DeviceContext* context, PCWSTR name) {
  if (context->still.stillBuffer == nullptr || name == nullptr) return STATUS_UNSUCCESSFUL;
  static const WCHAR kFolder[] = ZR_WIDE_OF(ZR_SNAPSHOT_FOLDER_NAME);
  const uint32_t folderChars = sizeof(kFolder) / sizeof(WCHAR) - 1;
  const uint32_t nameChars = WideLength(name);
  const uint32_t totalChars = folderChars + nameChars;
  if ((totalChars + 1) * sizeof(WCHAR) > 0xFFFF) return STATUS_INVALID_PARAMETER;
  auto* text = static_cast<PWSTR>(ExAllocatePoolWithTag(PagedPool, (totalChars + 1) * sizeof(WCHAR), kPoolTag));
  if (text == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  __builtin_memcpy(text, kFolder, folderChars * sizeof(WCHAR));
  __builtin_memcpy(text + folderChars, name, nameChars * sizeof(WCHAR));
  text[totalChars] = 0;
  UNICODE_STRING path;
  path.Buffer = text;
  path.Length = static_cast<USHORT>(totalChars * sizeof(WCHAR));
  path.MaximumLength = static_cast<USHORT>((totalChars + 1) * sizeof(WCHAR));
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &path, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
  HANDLE file = nullptr;
  IO_STATUS_BLOCK io;
  NTSTATUS status = ZwCreateFile(&file, SYNCHRONIZE | FILE_WRITE_DATA, &attributes, &io, nullptr,
                                 FILE_ATTRIBUTE_NORMAL, 0, FILE_OVERWRITE_IF, FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  ExFreePoolWithTag(text, kPoolTag);
  if (!NT_SUCCESS(status)) return STATUS_NO_SUCH_FILE;
  LARGE_INTEGER offset;
  offset.QuadPart = 0;
  io.Information = 0;
  status = ZwWriteFile(file, nullptr, nullptr, nullptr, &io, context->still.stillBuffer, kSnapRawLength, &offset, nullptr);
  if (!NT_SUCCESS(status) || io.Information != kSnapRawLength) {
    ZwClose(file);
    return STATUS_UNSUCCESSFUL;
  }
  return ZwClose(file);
}

void ResetStillCapture(DeviceContext* c) {
  c->still.registryStillShoot = 0;
  c->still.registryStillShot = 0;
  c->still.registrySnapShoot = 0;
  c->still.registrySnapShot = 0;
  SharedStore(c->still.snapshotBusy, 0);
  SharedStore(c->still.stillShootRequested, 0);
  SharedStore(c->still.stillShootCaptured, 0);
  SharedStore(c->still.snapshotRequested, 0);
  SharedStore(c->still.snapshotCaptured, 0);
  c->still.inStillFrame = 0;
  c->still.capturingStill = 0;
  SharedStore(c->still.stillComplete, 0);
  SharedStore(c->still.stillRetries, 0);
  SharedStore(c->still.stillRequestNumber, 0);
  SharedStore(c->still.retriedStillRequest, 0);
  SharedStore(c->still.handshakeStillRequest, 0);
}
