// stream.sys of the load check: the two Stream class functions the driver imports. No request
// reaches the driver in the load check, so neither is ever called.
#include <strmini.h>

extern "C" VOID STREAMAPI StreamClassDeviceNotification(STREAM_MINIDRIVER_DEVICE_NOTIFICATION_TYPE, PVOID, ...) {}
extern "C" VOID __cdecl StreamClassStreamNotification(STREAM_MINIDRIVER_STREAM_NOTIFICATION_TYPE, PHW_STREAM_OBJECT,
                                                      ...) {}

extern "C" NTSTATUS NTAPI DriverEntry(PDRIVER_OBJECT, PUNICODE_STRING) { return STATUS_SUCCESS; }
