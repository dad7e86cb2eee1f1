// The decoder's trace goes to a debug-print function its caller hands it (the kernel debugger's
// print routine in the capture driver); a null function means no trace.
#pragma once

#include <cstdint>

using DebugPrintFn = uint32_t (*)(const char* format, ...);
