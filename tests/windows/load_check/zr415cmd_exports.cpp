// zr415cmd.sys of the load check: the four camera library functions the driver imports.
// USBCAMD_DriverEntry records what the driver handed it; the others are never called before a
// camera is there, and answer that there is none.
#include <usbcamdi.h>

#include "driver/device_context.h"
#include "driver/wide_text.h"
#include "tests/windows/load_check/load_check.h"

namespace {

// The status of the write is dropped, so a value that cannot be written stays absent and the
// caller carries on.
void Record(PCWSTR name, ULONG value) {
  RtlWriteRegistryValue(RTL_REGISTRY_ABSOLUTE, ZR_WIDE_OF(ZR_LOAD_CHECK_KEY_NAME), name, REG_DWORD, &value,
                        sizeof value);
}

// The registry path of a service ends with its name.
bool EndsWithServiceName(const UNICODE_STRING* path) {
  static const WCHAR kName[] = ZR_WIDE("\\zr415");
  // sizeof counts the terminating null, hence the minus one: a backslash and five characters give
  // 6.
  const USHORT chars = sizeof kName / sizeof(WCHAR) - 1;
  // Length is in bytes, so a path under 12 bytes is turned away here, before the tail pointer
  // could land in front of Buffer.
  if (path == nullptr || path->Buffer == nullptr || path->Length / sizeof(WCHAR) < chars) return false;
  const WCHAR* tail = path->Buffer + path->Length / sizeof(WCHAR) - chars;
  for (USHORT i = 0; i < chars; ++i) {
    // Only A to Z are folded, and only on the path's side, so kName has to stay in small letters:
    // "\ZR415" matches it.
    WCHAR c = tail[i] >= 'A' && tail[i] <= 'Z' ? static_cast<WCHAR>(tail[i] - 'A' + 'a') : tail[i];
    if (c != kName[i]) return false;
  }
  return true;
}

}  // namespace

extern "C" ULONG NTAPI USBCAMD_DriverEntry(PVOID Context1, PVOID Context2, ULONG DeviceContextSize,
                                           ULONG FrameContextSize, PADAPTER_RECEIVE_PACKET_ROUTINE ReceivePacket) {
  const auto* driverObject = static_cast<const DRIVER_OBJECT*>(Context1);
  // The order matters: the null test guards the read of Size, which must equal this build's
  // DRIVER_OBJECT size for the first argument to count as a driver object.
  const bool passed = driverObject != nullptr && driverObject->Size == sizeof(DRIVER_OBJECT) &&
                      EndsWithServiceName(static_cast<const UNICODE_STRING*>(Context2)) && ReceivePacket != nullptr;
  Record(ZR_WIDE_OF(ZR_LOAD_CHECK_DEVICE_CONTEXT_SIZE), DeviceContextSize);
  Record(ZR_WIDE_OF(ZR_LOAD_CHECK_EXPECTED_DEVICE_CONTEXT_SIZE), sizeof(DeviceContext));
  Record(ZR_WIDE_OF(ZR_LOAD_CHECK_FRAME_CONTEXT_SIZE), FrameContextSize);
  Record(ZR_WIDE_OF(ZR_LOAD_CHECK_ARGUMENTS_PASSED), passed ? 1 : 0);
  // Success is returned even when the arguments did not pass, so the verdict is found only in the
  // recorded values.
  return STATUS_SUCCESS;
}

extern "C" PVOID NTAPI USBCAMD_AdapterReceivePacket(PHW_STREAM_REQUEST_BLOCK, PUSBCAMD_DEVICE_DATA, PDEVICE_OBJECT*,
                                                    BOOLEAN) {
  return nullptr;
}

extern "C" NTSTATUS NTAPI USBCAMD_ControlVendorCommand(PVOID, UCHAR, USHORT, USHORT, PVOID, PULONG, BOOLEAN,
                                                       PCOMMAND_COMPLETE_FUNCTION, PVOID) {
  return STATUS_NO_SUCH_DEVICE;
}

extern "C" NTSTATUS NTAPI USBCAMD_SelectAlternateInterface(PVOID, PUSBD_INTERFACE_INFORMATION) {
  return STATUS_NO_SUCH_DEVICE;
}

extern "C" NTSTATUS NTAPI DriverEntry(PDRIVER_OBJECT, PUNICODE_STRING) { return STATUS_SUCCESS; }
