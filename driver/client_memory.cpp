#include "driver/client_memory.h"

NTSTATUS CopyFromRequestor(void* destination, const void* source, SIZE_T bytes) {
  const auto start = reinterpret_cast<ULONG_PTR>(source);
  const auto highest = reinterpret_cast<ULONG_PTR>(MmHighestUserAddress);
  // Only user-mode addresses: the range must neither wrap nor reach into system space.
  if (source == nullptr || bytes == 0 || start + bytes < start || start + bytes - 1 > highest) {
    return STATUS_ACCESS_VIOLATION;
  }
  MM_COPY_ADDRESS address;
  address.VirtualAddress = const_cast<void*>(source);
  SIZE_T copied = 0;
  NTSTATUS status = MmCopyMemory(destination, address, bytes, MM_COPY_MEMORY_VIRTUAL, &copied);
  if (!NT_SUCCESS(status) || copied != bytes) return STATUS_ACCESS_VIOLATION;
  return STATUS_SUCCESS;
}
