// Removal of the camera's device entries: device instances through SetupAPI from Windows 2000
// on, the device registry keys on earlier versions.
#pragma once

#include <windows.h>

namespace uninstall_nt {

// The setup classes searched, in order: USB and imaging devices.
inline constexpr GUID kUsbDeviceClass = {0x36FC9E60, 0xC465, 0x11CF, {0x80, 0x56, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
inline constexpr GUID kImageDeviceClass = {0x6BDD1FC6, 0x810F, 0x11D0, {0xBE, 0xC7, 0x08, 0x00, 0x2B, 0xE2, 0x09, 0x2F}};

// Removes every device of the two classes whose description is exactly one of the camera's.
void RemoveCameraDevices();

// Deletes the camera's device keys under HKEY_LOCAL_MACHINE.
void DeleteDeviceKeys();

}  // namespace uninstall_nt
