// Symbolic links and device interfaces.
#include <wdm.h>

#include <cstdio>
#include <mutex>

#include "internal.h"

namespace {

// Keeps the name as the driver spelled it, since the map key is folded and SymbolicLinks reports
// the original.
struct Link {
  std::string name;
  std::string target;
};

struct NamesState {
  std::mutex lock;
  std::map<std::string, Link> links;  // by folded name
  std::vector<kernel_testing::DeviceInterface> interfaces;
  bool failLinks = false;
};

NamesState& State() {
  static NamesState state;
  return state;
}

// A null string or buffer gives an empty result, which IoCreateSymbolicLink rejects as an invalid
// name. Length is in bytes, so it is divided to get characters.
std::string Text(PUNICODE_STRING s) {
  if (s == nullptr || s->Buffer == nullptr) return {};
  return kernel_testing::Narrow(s->Buffer, s->Length / sizeof(WCHAR));
}

// The result has 38 characters with braces and dashes, so it fits the buffer with its terminator.
// The first two bytes of Data4 form the fourth group, the other six the last.
std::string GuidText(const GUID& g) {
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

}  // namespace

// Names are checked before the forced failure, and that before the collision test. An existing
// link keeps its target when a second one of the same name, in any case, is refused.
NTSTATUS NTAPI IoCreateSymbolicLink(PUNICODE_STRING SymbolicLinkName, PUNICODE_STRING DeviceName) {
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  std::string name = Text(SymbolicLinkName);
  if (name.empty() || Text(DeviceName).empty()) return STATUS_OBJECT_NAME_INVALID;
  if (s.failLinks) return STATUS_INSUFFICIENT_RESOURCES;
  std::string key = kernel_internal::Fold(name);
  if (s.links.count(key)) return STATUS_OBJECT_NAME_COLLISION;
  s.links[key] = Link{name, Text(DeviceName)};
  return STATUS_SUCCESS;
}

NTSTATUS NTAPI IoDeleteSymbolicLink(PUNICODE_STRING SymbolicLinkName) {
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.links.erase(kernel_internal::Fold(Text(SymbolicLinkName))) ? STATUS_SUCCESS : STATUS_OBJECT_NAME_NOT_FOUND;
}

// Builds the link name from the device object's address, the class GUID and the optional reference
// string, so the same three inputs give the same name again.
NTSTATUS NTAPI IoRegisterDeviceInterface(PDEVICE_OBJECT PhysicalDeviceObject, const GUID* InterfaceClassGuid,
                                         PUNICODE_STRING ReferenceString, PUNICODE_STRING SymbolicLinkName) {
  if (PhysicalDeviceObject == nullptr || InterfaceClassGuid == nullptr || SymbolicLinkName == nullptr) {
    return STATUS_INVALID_DEVICE_REQUEST;
  }
  auto& s = State();
  std::string link;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    char instance[32];
    std::snprintf(instance, sizeof instance, "%p", static_cast<void*>(PhysicalDeviceObject));
    link = "\\??\\USB#Sim#" + std::string(instance) + "#" + GuidText(*InterfaceClassGuid);
    if (ReferenceString != nullptr && ReferenceString->Length != 0) link += "\\" + Text(ReferenceString);
    bool known = false;
    for (auto& i : s.interfaces) known = known || kernel_internal::Fold(i.link) == kernel_internal::Fold(link);
    // A new interface starts disabled until IoSetDeviceInterfaceState turns it on. Registering a
    // known one again adds no entry and leaves its enabled state as it was.
    if (!known) s.interfaces.push_back({link, *InterfaceClassGuid, PhysicalDeviceObject, false});
  }
  ANSI_STRING ansi;
  RtlInitAnsiString(&ansi, link.c_str());
  // TRUE makes the call allocate the result's buffer, which the caller must release with
  // RtlFreeUnicodeString.
  return RtlAnsiStringToUnicodeString(SymbolicLinkName, &ansi, TRUE);
}

// Finds the interface by the link name that IoRegisterDeviceInterface returned, in any case.
// Setting the state it already has also succeeds.
NTSTATUS NTAPI IoSetDeviceInterfaceState(PUNICODE_STRING SymbolicLinkName, BOOLEAN Enable) {
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  std::string key = kernel_internal::Fold(Text(SymbolicLinkName));
  for (auto& i : s.interfaces) {
    if (kernel_internal::Fold(i.link) == key) {
      i.enabled = Enable != FALSE;
      return STATUS_SUCCESS;
    }
  }
  return STATUS_OBJECT_NAME_NOT_FOUND;
}

namespace kernel_testing {

std::map<std::string, std::string> SymbolicLinks() {
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  std::map<std::string, std::string> out;
  for (auto& [key, link] : s.links) out[link.name] = link.target;
  return out;
}

void FailSymbolicLinkCreation(bool fail) { State().failLinks = fail; }

// Returns a copy, so later registrations or state changes do not show in it.
std::vector<DeviceInterface> DeviceInterfaces() {
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.interfaces;
}

}  // namespace kernel_testing

namespace kernel_internal {

void ResetDeviceNames() {
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.links.clear();
  s.interfaces.clear();
  s.failLinks = false;
}

}  // namespace kernel_internal
