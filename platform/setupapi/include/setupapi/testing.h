// Test-side view of the SetupAPI stand-in: the device table of the simulated system.
#pragma once

#include <windows.h>

#include <cstddef>
#include <optional>
#include <string>

namespace setupapi_testing {

struct Device {
  GUID classGuid{};
  std::optional<std::string> description;  // SPDRP_DEVICEDESC; none when absent
  std::optional<std::string> friendlyName;  // SPDRP_FRIENDLYNAME
  std::string enumerator = "USB";
  bool present = true;
  bool inCurrentProfile = true;
};

// Adds a device and answers its device instance number.
DWORD AddDevice(const Device& device);
bool DeviceRemoved(DWORD devInst);
// How many devices SetupDiRemoveDevice removed.
std::size_t RemovedDeviceCount();
// SetupDiGetClassDevsA fails with this error for the class from now on.
void FailClassDevs(const GUID& classGuid, DWORD error);
std::size_t OpenDeviceInfoLists();
void ResetDevices();

}  // namespace setupapi_testing
