// What the minimal camera library of the load check records of the driver's call to
// USBCAMD_DriverEntry: DWORD values under this key (which the test creates), read back by the
// test with Wine's reg.
#pragma once

#define ZR_LOAD_CHECK_KEY_NAME "\\Registry\\MACHINE\\SOFTWARE\\ZR415\\LoadCheck"
// The sizes the driver handed over, and the size of DeviceContext the library was built with.
#define ZR_LOAD_CHECK_DEVICE_CONTEXT_SIZE "DeviceContextSize"
#define ZR_LOAD_CHECK_EXPECTED_DEVICE_CONTEXT_SIZE "ExpectedDeviceContextSize"
#define ZR_LOAD_CHECK_FRAME_CONTEXT_SIZE "FrameContextSize"
// 1 when the first two arguments are the driver object and the service's registry path that
// Wine's kernel handed to the driver's DriverEntry, and the adapter routine is there.
#define ZR_LOAD_CHECK_ARGUMENTS_PASSED "ArgumentsPassed"
