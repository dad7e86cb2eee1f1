#include "driver/still_capture.h"

#include <usbcamdi.h>

#include "driver/camera_commands.h"
#include "driver/device_context.h"
#include "driver/lifecycle.h"
#include "driver/registry_values.h"
#include "driver/shared_flags.h"

namespace {

constexpr LONGLONG kPollInterval = -10000000;  // one second, relative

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
  const uint32_t request = SharedLoad(context->handshakeStillRequest);
  return request != 0 && request == SharedLoad(context->stillRequestNumber) &&
         SharedLoad(context->retriedStillRequest) == request &&
         SharedLoad(context->stillRetries) >= kStillRetryLimit;
}

}  // namespace

uint32_t RequestStill(DeviceContext* context) {
  const uint32_t request = SharedIncrement(context->stillRequestNumber);
  SendVendorCommand(context, kDirectionOut, VR_STILL, kStillRequestValue, kStillRequestIndex, 0, nullptr);
  return request;
}

VOID NTAPI PollWorker(PDEVICE_OBJECT, PVOID deviceContext) {
  DeviceContext* context = AsContext(deviceContext);
  if (SharedLoad(context->stateSaved) == 0) {
    // A copy of the length: the library reports the bytes moved through it, and a failed read
    // must not shorten the next one.
    ULONG length = context->buttonReadLength < 1 ? context->buttonReadLength : 1;
    NTSTATUS status = USBCAMD_ControlVendorCommand(context, VR_STILL, 0, kButtonIndex, &context->buttonStatus, &length, TRUE,
                                                   nullptr, nullptr);
    if (NT_SUCCESS(status) && (context->buttonStatus & kButtonPressed) != 0) {
      WriteRegistryDword(ZR_WIDE("TimerTrigger"), 1);
      context->buttonStatus = 0;
    }
  }
  if (IsStreamingStatus(SharedLoad(context->driverStatus))) StillHandshake(context);
  if (!IsDevicePresentStatus(SharedLoad(context->driverStatus)) || SharedLoad(context->pollWorkerStop) != 0) {
    // The last touch of the device: uninitialisation frees it once this is set.
    KeSetEvent(&context->pollWorkerEnded, IO_NO_INCREMENT, FALSE);
    return;
  }
  LARGE_INTEGER interval;
  interval.QuadPart = kPollInterval;
  KeDelayExecutionThread(KernelMode, FALSE, &interval);
  IoQueueWorkItem(context->pollWorkItem, PollWorker, DelayedWorkQueue, context);
}

namespace {

void HandshakePass(DeviceContext* context) {
  // The captured flags as this pass found them. Only those are cleared at the end: a still the
  // packet routine finishes during the pass is kept for the next one, not dropped unseen.
  const bool snapshotSeen = SharedLoad(context->snapshotCaptured) == 1;
  const bool stillShootSeen = SharedLoad(context->stillShootCaptured) == 1;
  if (snapshotSeen && context->snapShotValue == 0 &&
      SharedLoad(context->stillComplete) == 1) {
    FillSnapshotHeader(context, context->stillBuffer);
    uint32_t result = 1;
    if (context->snapRawFileAvailable == 1 && !NT_SUCCESS(WriteSnapshotFile(context, ZR_WIDE_OF(ZR_SNAPSHOT_FILE_NAME)))) {
      result = 2;
    }
    WriteRegistryDword(ZR_WIDE("SnapShot"), result);
    WriteRegistryDword(ZR_WIDE("SnapShoot"), 0);
    SharedStore(context->snapshotRequested, 0);
    SharedStore(context->stillComplete, 0);
    SharedStore(context->handshakeStillRequest, 0);
  }
  // Reported once: afterwards "SnapShot" = 0 re-arms and "SnapShoot" = 1 asks again, as after
  // a snapshot that was delivered.
  if (!snapshotSeen && context->snapShotValue == 0 && HandshakeStillFailed(context)) {
    WriteRegistryDword(ZR_WIDE("SnapShot"), 2);
    WriteRegistryDword(ZR_WIDE("SnapShoot"), 0);
    SharedStore(context->snapshotRequested, 0);
    SharedStore(context->handshakeStillRequest, 0);
  }
  const RegistryDwordQuery queries[] = {
      {ZR_WIDE("StillShoot"), &context->stillShootValue},
      {ZR_WIDE("StillShot"), &context->stillShotValue},
      {ZR_WIDE("SnapShoot"), &context->snapShootValue},
      {ZR_WIDE("SnapShot"), &context->snapShotValue},
  };
  QueryRegistryDwords(queries, 4);
  // The last still is let go before a new one is asked for: the camera may answer before this
  // pass ends, and while a captured flag is set the packet routine stores no still.
  if (context->snapShotValue == 0 && snapshotSeen) SharedStore(context->snapshotCaptured, 0);
  if (context->stillShotValue == 0 && stillShootSeen) SharedStore(context->stillShootCaptured, 0);
  if (context->stillShootValue == 1 && SharedLoad(context->stillShootRequested) == 0) {
    RequestStill(context);
    SharedStore(context->stillShootRequested, 1);
  }
  if (context->snapShootValue == 1 && SharedLoad(context->snapshotRequested) == 0) {
    SharedStore(context->handshakeStillRequest, RequestStill(context));
    SharedStore(context->snapshotRequested, 1);
  }
}

}  // namespace

void StillHandshake(DeviceContext* context) {
  // Raised for the whole pass, then the property's flag looked at: a snapshot property request
  // that starts during the pass waits for it before it lets the packet routine store the next
  // still over the one being written to the file.
  SharedRaise(context->handshakeActive, 1);
  if (SharedLook(context->snapshotBusy) == 0) HandshakePass(context);
  SharedStore(context->handshakeActive, 0);
}

void FillSnapshotHeader(DeviceContext* context, uint8_t* buffer) {
  if (buffer == nullptr) return;
  __builtin_memset(buffer, 0, kStillHeaderSize);
  buffer[0] = 1;
  buffer[1] = 1;
  buffer[2] = 0;
  for (int i = 0; i < 4; ++i) buffer[3 + i] = static_cast<uint8_t>(kStillImageSize >> (8 * i));
  for (const SnapshotRegisterRun& run : kSnapshotRegisters) ReadRegisters(context, buffer + run.offset, run.first, run.last);
  buffer[35] = static_cast<uint8_t>(SharedLoad(context->gamma) & 0xFF);  // a picture control may be setting it
  buffer[256] = context->decodeSettings.defectList[kDefectListSizeOffset];
  buffer[257] = context->decodeSettings.defectList[kDefectListSizeOffset + 1];
}

NTSTATUS WriteSnapshotFile(DeviceContext* context, PCWSTR name) {
  if (context->stillBuffer == nullptr || name == nullptr) return STATUS_UNSUCCESSFUL;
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
  status = ZwWriteFile(file, nullptr, nullptr, nullptr, &io, context->stillBuffer, kSnapRawLength, &offset, nullptr);
  if (!NT_SUCCESS(status) || io.Information != kSnapRawLength) {
    ZwClose(file);
    return STATUS_UNSUCCESSFUL;
  }
  return ZwClose(file);
}
