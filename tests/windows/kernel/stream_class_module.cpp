// stream.sys for the Wine run of zr415.sys: the Stream class driver's notifications, which
// record every completion (platform/streamclass), and the count of completions of a request
// for the camera library test module.
#include <strmini.h>

#include "streamclass/testing.h"
#include "tests/windows/kernel/module_runtime.h"

extern "C" {

__declspec(dllexport) ULONG StreamClassTestCompletionCount(const void* srb) {
  module_runtime::Ensure();
  return static_cast<ULONG>(streamclass_testing::CompletionCount(static_cast<const HW_STREAM_REQUEST_BLOCK*>(srb)));
}

__declspec(dllexport) void StreamClassTestInitialize() { module_runtime::Ensure(); }

// Loaded as the import of another driver, never started itself.
NTSTATUS NTAPI DriverEntry(PDRIVER_OBJECT, PUNICODE_STRING) { return STATUS_SUCCESS; }

}
