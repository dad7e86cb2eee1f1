// <usbcamdi.h> for the Windows build: the interface of the camera library module zr415cmd as
// the driver uses it. The header of that name in mingw-w64 declares nothing once <usb.h> has
// been included (and cannot be compiled without it), so the library's interface comes from the
// same declarations the host build uses, over the real <wdm.h>, <strmini.h> and <usb.h>.
#pragma once

extern "C" {
#include "../../usbcamd/include/usbcamdi.h"
}
