// Safe reads of caller memory: MmCopyMemory, the look-up of it at run time, and the highest
// user-mode address.
#pragma once

#include "kernel/rtl_string.h"
#include "kernel/types.h"

typedef struct _MM_COPY_ADDRESS {
  union {
    PVOID VirtualAddress;
    LONGLONG PhysicalAddress;
  };
} MM_COPY_ADDRESS;
typedef MM_COPY_ADDRESS* PMM_COPY_ADDRESS;

#define MM_COPY_MEMORY_PHYSICAL 0x1
#define MM_COPY_MEMORY_VIRTUAL 0x2

// Copies from the given address of the current process without faulting: a source that is not
// readable stops the copy and fails it, reporting the bytes copied so far.
NTSTATUS NTAPI MmCopyMemory(PVOID TargetAddress, MM_COPY_ADDRESS SourceAddress, SIZE_T NumberOfBytes, ULONG Flags,
                            PSIZE_T NumberOfBytesTransferred);

// The address of a kernel routine by its name, or NULL where this system has none of that name.
// The stand-in knows MmCopyMemory (unless a test took it away, as on systems before
// Windows 8.1).
PVOID NTAPI MmGetSystemRoutineAddress(PUNICODE_STRING SystemRoutineName);

// The highest address a user-mode caller may name.
extern PVOID MmHighestUserAddress;
