// The device table of the simulated system and the device information sets over it.
#include <setupapi.h>

#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "setupapi/testing.h"

namespace {

// One row of the device table. Removal only sets the flag, because erasing the row would shift the
// instance numbers of the rows after it.
struct DeviceRecord {
  setupapi_testing::Device device;
  bool removed = false;
};

// Holds numbers rather than copies of the devices, so calls through an older set see the current
// state of each row.
struct InfoSet {
  std::vector<DWORD> members;  // device instance numbers
};

// Guards the table, the faults and the sets. The exported functions hold it for their whole run;
// SetOf and MemberOf expect it to be held already.
std::mutex g_lock;
std::vector<DeviceRecord> g_devices;  // device instance n is g_devices[n - 1]
// Errors by setup class; the first matching entry wins.
std::vector<std::pair<GUID, DWORD>> g_classFaults;
std::map<ULONG_PTR, InfoSet> g_sets;
// ResetDevices does not rewind this, so a handle from before a reset does not match a set made
// after it.
ULONG_PTR g_nextSet = 0x3000;

bool SameGuid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

bool SameNoCase(const std::string& a, const char* b) {
  // With equal lengths, b[i] stays inside b throughout the loop.
  if (a.size() != std::strlen(b)) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Folds only A to Z, whatever the locale.
    auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

// Sets the error and yields FALSE in one expression. Callers that return another type put their
// own value after a comma.
BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

InfoSet* SetOf(HDEVINFO h) {
  auto it = g_sets.find(reinterpret_cast<ULONG_PTR>(h));
  return it == g_sets.end() ? nullptr : &it->second;
}

// The member the caller's record names, or 0 (with the last error set).
DWORD MemberOf(HDEVINFO set, PSP_DEVINFO_DATA data) {
  InfoSet* s = SetOf(set);
  if (s == nullptr) return Fail(ERROR_INVALID_HANDLE), 0;
  if (data == nullptr || data->cbSize != sizeof(SP_DEVINFO_DATA)) return Fail(ERROR_INVALID_USER_BUFFER), 0;
  // Membership also proves that DevInst - 1 is a valid index: sets receive only numbers of
  // existing rows, and ResetDevices empties table and sets together.
  for (DWORD m : s->members) {
    if (m == data->DevInst) return m;
  }
  return Fail(ERROR_INVALID_PARAMETER), 0;
}

}  // namespace

// Filters the table once and stores the matches. Devices added later do not join the set, and a
// query without matches still gives a valid, empty set that has to be destroyed.
HDEVINFO WINAPI SetupDiGetClassDevsA(const GUID* ClassGuid, PCSTR Enumerator, HWND, DWORD Flags) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (Flags & DIGCF_DEVICEINTERFACE) return Fail(ERROR_NOT_SUPPORTED), INVALID_HANDLE_VALUE;
  const bool allClasses = (Flags & DIGCF_ALLCLASSES) != 0;
  if (ClassGuid == nullptr && !allClasses) return Fail(ERROR_INVALID_PARAMETER), INVALID_HANDLE_VALUE;
  // Injected faults apply only to queries for one class; with DIGCF_ALLCLASSES the class is
  // ignored here and in the filter below.
  if (ClassGuid && !allClasses) {
    for (const auto& [guid, error] : g_classFaults) {
      if (SameGuid(guid, *ClassGuid)) return Fail(error), INVALID_HANDLE_VALUE;
    }
  }
  InfoSet set;
  for (std::size_t i = 0; i < g_devices.size(); ++i) {
    const DeviceRecord& r = g_devices[i];
    if (r.removed) continue;
    if (!allClasses && !SameGuid(r.device.classGuid, *ClassGuid)) continue;
    if (Enumerator && !SameNoCase(r.device.enumerator, Enumerator)) continue;
    if ((Flags & DIGCF_PRESENT) && !r.device.present) continue;
    if ((Flags & DIGCF_PROFILE) && !r.device.inCurrentProfile) continue;
    // Row 0 becomes instance 1, which leaves 0 free to mean "no device" in MemberOf.
    set.members.push_back(static_cast<DWORD>(i + 1));
  }
  // Handles are plain keys, not pointers: 0x3000, then 0x3004, and so on.
  const ULONG_PTR h = g_nextSet;
  g_nextSet += 4;
  g_sets[h] = set;
  SetLastError(ERROR_SUCCESS);
  return reinterpret_cast<HDEVINFO>(h);
}

BOOL WINAPI SetupDiEnumDeviceInfo(HDEVINFO DeviceInfoSet, DWORD MemberIndex, PSP_DEVINFO_DATA DeviceInfoData) {
  std::lock_guard<std::mutex> hold(g_lock);
  InfoSet* s = SetOf(DeviceInfoSet);
  if (s == nullptr) return Fail(ERROR_INVALID_HANDLE);
  if (DeviceInfoData == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (DeviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA)) return Fail(ERROR_INVALID_USER_BUFFER);
  if (MemberIndex >= s->members.size()) return Fail(ERROR_NO_MORE_ITEMS);
  // A removed device is still reported, so a caller can remove devices while counting MemberIndex
  // upwards.
  const DWORD devInst = s->members[MemberIndex];
  DeviceInfoData->ClassGuid = g_devices[devInst - 1].device.classGuid;
  DeviceInfoData->DevInst = devInst;
  DeviceInfoData->Reserved = MemberIndex;
  return TRUE;
}

BOOL WINAPI SetupDiGetDeviceRegistryPropertyA(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, DWORD Property,
                                              PDWORD PropertyRegDataType, PBYTE PropertyBuffer,
                                              DWORD PropertyBufferSize, PDWORD RequiredSize) {
  std::lock_guard<std::mutex> hold(g_lock);
  const DWORD devInst = MemberOf(DeviceInfoSet, DeviceInfoData);
  if (devInst == 0) return FALSE;
  if (Property >= SPDRP_MAXIMUM_PROPERTY) return Fail(ERROR_INVALID_REG_PROPERTY);
  if (PropertyBuffer == nullptr && PropertyBufferSize != 0) return Fail(ERROR_INVALID_PARAMETER);
  const DeviceRecord& r = g_devices[devInst - 1];
  // Needed because a device stays a member of its sets after removal.
  if (r.removed) return Fail(ERROR_NO_SUCH_DEVINST);
  const std::optional<std::string>* text = nullptr;
  if (Property == SPDRP_DEVICEDESC) text = &r.device.description;
  if (Property == SPDRP_FRIENDLYNAME) text = &r.device.friendlyName;
  // Properties other than the two texts above end here too, just like a text the device lacks.
  if (text == nullptr || !text->has_value()) return Fail(ERROR_INVALID_DATA);
  const auto size = static_cast<DWORD>((*text)->size() + 1);
  // Type and size are written before the buffer check, so a first call with no buffer learns what
  // to allocate: "Cam" reports 4 bytes.
  if (PropertyRegDataType) *PropertyRegDataType = REG_SZ;
  if (RequiredSize) *RequiredSize = size;
  // The size is at least 1, so a null buffer, which must come with size 0, fails here and never
  // reaches memcpy.
  if (PropertyBufferSize < size) return Fail(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(PropertyBuffer, (*text)->c_str(), size);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL WINAPI SetupDiRemoveDevice(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData) {
  std::lock_guard<std::mutex> hold(g_lock);
  const DWORD devInst = MemberOf(DeviceInfoSet, DeviceInfoData);
  if (devInst == 0) return FALSE;
  DeviceRecord& r = g_devices[devInst - 1];
  // Removal through one set shows in the others, so a second attempt fails whichever set it uses.
  if (r.removed) return Fail(ERROR_NO_SUCH_DEVINST);
  r.removed = true;
  return TRUE;
}

BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO DeviceInfoSet) {
  std::lock_guard<std::mutex> hold(g_lock);
  // erase returns 0 for an unknown handle, which also catches a second destroy.
  if (g_sets.erase(reinterpret_cast<ULONG_PTR>(DeviceInfoSet)) == 0) return Fail(ERROR_INVALID_HANDLE);
  return TRUE;
}

namespace setupapi_testing {

DWORD AddDevice(const Device& device) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_devices.push_back(DeviceRecord{device, false});
  // The new row is the last one, so the table's size is its instance number.
  return static_cast<DWORD>(g_devices.size());
}

bool DeviceRemoved(DWORD devInst) {
  std::lock_guard<std::mutex> hold(g_lock);
  // Numbers outside the table, 0 included, answer false.
  return devInst >= 1 && devInst <= g_devices.size() && g_devices[devInst - 1].removed;
}

std::size_t RemovedDeviceCount() {
  std::lock_guard<std::mutex> hold(g_lock);
  std::size_t n = 0;
  for (const DeviceRecord& r : g_devices) n += r.removed ? 1 : 0;
  return n;
}

void FailClassDevs(const GUID& classGuid, DWORD error) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_classFaults.emplace_back(classGuid, error);
}

std::size_t OpenDeviceInfoLists() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_sets.size();
}

// Instance numbers start again at 1, so the sets must go as well: their members would otherwise
// name missing or different rows.
void ResetDevices() {
  std::lock_guard<std::mutex> hold(g_lock);
  g_devices.clear();
  g_classFaults.clear();
  g_sets.clear();
}

}  // namespace setupapi_testing
