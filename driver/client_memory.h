// Reads of memory named by the process that sent the current request.
#pragma once

#include <wdm.h>

// Copies bytes from a user-mode address of the requesting process; fails with
// STATUS_ACCESS_VIOLATION, and copies nothing usable, when any of them cannot be read;
// STATUS_NOT_SUPPORTED, reading nothing, on a system without MmCopyMemory (before Windows 8.1).
NTSTATUS CopyFromRequestor(void* destination, const void* source, SIZE_T bytes);
