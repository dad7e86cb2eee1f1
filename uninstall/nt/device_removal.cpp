#include "uninstall/nt/device_removal.h"

#include <setupapi.h>

#include "uninstall/nt/build_settings.h"
#include "uninstall/nt/text.h"

namespace uninstall_nt {
namespace {

// The device's description in a zero-filled buffer from LocalAlloc, or null. The buffer is twice
// the size the system asks for, so the text always ends in a null.
char* ReadDeviceDescription(HDEVINFO devices, SP_DEVINFO_DATA* device) {
  BYTE* buffer = nullptr;
  DWORD size = 0;
  DWORD required = 0;
  while (!SetupDiGetDeviceRegistryPropertyA(devices, device, SPDRP_DEVICEDESC, nullptr, buffer, size, &required)) {
    LocalFree(buffer);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || required == 0 || required > 0x7FFFFFFFu) return nullptr;
    size = required * 2;
    buffer = static_cast<BYTE*>(LocalAlloc(LPTR, size));
    if (buffer == nullptr) return nullptr;
  }
  return reinterpret_cast<char*>(buffer);
}

bool IsCameraDescription(LPCSTR description) {
  for (const char* camera : kDeviceDescriptions) {
    if (SameText(description, camera)) return true;
  }
  return false;
}

// False when the class's device list cannot be had, which ends the removal.
bool RemoveCameraDevicesOfClass(const GUID& deviceClass) {
  HDEVINFO devices = SetupDiGetClassDevsA(&deviceClass, nullptr, nullptr, DIGCF_PROFILE);
  if (devices == INVALID_HANDLE_VALUE) return false;
  SP_DEVINFO_DATA device;
  device.cbSize = sizeof device;
  for (DWORD index = 0; SetupDiEnumDeviceInfo(devices, index, &device); ++index) {
    char* description = ReadDeviceDescription(devices, &device);
    if (description == nullptr) continue;
    if (IsCameraDescription(description)) SetupDiRemoveDevice(devices, &device);
    LocalFree(description);
  }
  SetupDiDestroyDeviceInfoList(devices);
  return true;
}

}  // namespace

void RemoveCameraDevices() {
  if (!RemoveCameraDevicesOfClass(kUsbDeviceClass)) return;
  RemoveCameraDevicesOfClass(kImageDeviceClass);
}

void DeleteDeviceKeys() {
  for (const char* key : kDeviceKeys) RegDeleteKeyA(HKEY_LOCAL_MACHINE, key);
}

}  // namespace uninstall_nt
