// Shared pieces of the kernel stand-in's implementation.
#pragma once

#include <string>

#include "kernel/testing.h"

namespace kernel_internal {

void ResetPool();
void ResetRegistry();
void ResetDeviceNames();
void ResetWorkQueue();
void ResetTiming();
void ResetFiles();
void ResetDebugPrint();
void ResetClientMemory();

// Work items queued or running now.
bool WorkItemsPending();

// Case-insensitive key for names and paths (ASCII folding, as the object manager does for them).
std::string Fold(const std::string& text);
std::string NarrowZ(const WCHAR* text);  // zero-terminated

// Pool blocks the stand-in itself hands out (strings it allocates for the caller).
constexpr ULONG kSystemStringTag = 0x53727453;  // "StrS"

}  // namespace kernel_internal
