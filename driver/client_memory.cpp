#include "driver/client_memory.h"

#include "driver/wide_text.h"

namespace {

using CopyMemoryRoutine = NTSTATUS(NTAPI*)(PVOID, MM_COPY_ADDRESS, SIZE_T, ULONG, PSIZE_T);

// MmCopyMemory exists from Windows 8.1 on. The driver does not import it, so that the image
// loads on every system; it is looked up at run time instead (MmGetSystemRoutineAddress exists
// from Windows 2000 on, at passive level, where property requests arrive).
CopyMemoryRoutine FindCopyMemory() {
  static const WCHAR kName[] = ZR_WIDE("MmCopyMemory");
  UNICODE_STRING name;
  name.Length = sizeof kName - sizeof(WCHAR);
  name.MaximumLength = sizeof kName;
  name.Buffer = const_cast<WCHAR*>(kName);
  return reinterpret_cast<CopyMemoryRoutine>(MmGetSystemRoutineAddress(&name));
}

}  // namespace

NTSTATUS CopyFromRequestor(void* destination, const void* source, SIZE_T bytes) {
  const auto start = reinterpret_cast<ULONG_PTR>(source);
  const auto highest = reinterpret_cast<ULONG_PTR>(MmHighestUserAddress);
  // Only user-mode addresses: the range must neither wrap nor reach into system space.
  if (source == nullptr || bytes == 0 || start + bytes < start || start + bytes - 1 > highest) {
    return STATUS_ACCESS_VIOLATION;
  }
  // Without a copy that cannot fault, the client's memory is not touched at all.
  CopyMemoryRoutine copyMemory = FindCopyMemory();
  if (copyMemory == nullptr) return STATUS_NOT_SUPPORTED;
  MM_COPY_ADDRESS address;
  address.VirtualAddress = const_cast<void*>(source);
  SIZE_T copied = 0;
  NTSTATUS status = copyMemory(destination, address, bytes, MM_COPY_MEMORY_VIRTUAL, &copied);
  if (!NT_SUCCESS(status) || copied != bytes) return STATUS_ACCESS_VIOLATION;
  return STATUS_SUCCESS;
}
