// Included first in every kernel-mode source of the Windows build. It brings the DDK headers of
// mingw-w64 into the order the Stream class headers expect and fills in what those headers
// lack or declare differently from the published kernel interface.
#pragma once

#include <ntddk.h>

// ksmedia.h uses two Win32 base types that no kernel header declares.
typedef float FLOAT;
#ifndef _TCHAR_DEFINED
typedef CHAR TCHAR;
#define _TCHAR_DEFINED
#endif

// MmCopyMemory (ntoskrnl, Windows 8.1 and later) is not declared by these headers. Its types
// only: the driver finds the routine at run time, so that the image loads on older systems.
#ifndef MM_COPY_MEMORY_VIRTUAL
typedef struct _MM_COPY_ADDRESS {
  union {
    PVOID VirtualAddress;
    PHYSICAL_ADDRESS PhysicalAddress;
  };
} MM_COPY_ADDRESS, *PMM_COPY_ADDRESS;
#define MM_COPY_MEMORY_PHYSICAL 0x1
#define MM_COPY_MEMORY_VIRTUAL 0x2
#endif

// stream.sys exports StreamClassDeviceNotification with a variable argument list (its further
// arguments depend on the notification); strmini.h here declares six fixed ones.
// Its functions are exported undecorated, as C functions.
#define StreamClassDeviceNotification StreamClassDeviceNotification_FixedArguments
extern "C" {
#include <strmini.h>
}
#undef StreamClassDeviceNotification
extern "C" VOID STREAMAPI StreamClassDeviceNotification(
    STREAM_MINIDRIVER_DEVICE_NOTIFICATION_TYPE NotificationType, PVOID HwDeviceExtension, ...);
