// A registry of keys under absolute paths holding typed values; keys are created by the tests
// (installation), never by the driver's writes.
#include <wdm.h>

#include <cstring>
#include <mutex>

#include "internal.h"

namespace {

// Type and data are stored as given and not checked against each other, so a REG_DWORD may hold
// other than four bytes.
struct Value {
  std::string name;  // as first written
  ULONG type;
  std::vector<uint8_t> data;
};

// Keys form a flat map without parents: creating a key does not create the ones above it in the
// path.
struct Key {
  std::map<std::string, Value> values;  // by folded name
};

struct RegistryState {
  // Recursive because RtlQueryRegistryValues holds it while running a QueryRoutine, which may
  // itself call registry functions on the same thread.
  std::recursive_mutex lock;
  std::map<std::string, Key> keys;  // by folded path
  std::vector<kernel_testing::RegistryWrite> writes;
  bool failWrites = false;
  bool failQueries = false;
  std::size_t failedWrites = 0;
};

RegistryState& State() {
  static RegistryState state;
  return state;
}

// Gives one spelling per key by folding case and dropping trailing backslashes, so a path with and
// without a final backslash finds the same key. A lone backslash is kept.
std::string Normalize(const std::string& path) {
  std::string p = kernel_internal::Fold(path);
  while (p.size() > 1 && p.back() == '\\') p.pop_back();
  return p;
}

// Only absolute paths are served; the other roots have no meaning on this platform.
bool ResolvePath(ULONG relativeTo, PCWSTR path, std::string& out) {
  // The OPTIONAL bit is masked off before the comparison, so it neither helps nor hurts. On
  // failure the output string stays unchanged.
  if ((relativeTo & ~RTL_REGISTRY_OPTIONAL) != RTL_REGISTRY_ABSOLUTE || path == nullptr) return false;
  out = Normalize(kernel_internal::NarrowZ(path));
  return true;
}

}  // namespace

NTSTATUS NTAPI RtlWriteRegistryValue(ULONG RelativeTo, PCWSTR Path, PCWSTR ValueName, ULONG ValueType,
                                     PVOID ValueData, ULONG ValueLength) {
  auto& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  std::string path;
  if (!ResolvePath(RelativeTo, Path, path)) return STATUS_INVALID_PARAMETER;
  std::string name = kernel_internal::NarrowZ(ValueName);
  std::vector<uint8_t> data;
  // A length of zero is valid even with null data and stores an empty value.
  if (ValueLength > 0) {
    if (ValueData == nullptr) return STATUS_INVALID_PARAMETER;
    data.assign(static_cast<uint8_t*>(ValueData), static_cast<uint8_t*>(ValueData) + ValueLength);
  }
  // Logged before the forced failure and the key look-up, so tests also see writes that fail
  // there; calls refused above for bad arguments are not logged. The path is kept as the caller
  // spelled it, and data is copied because it is moved into the key below.
  s.writes.push_back({kernel_internal::NarrowZ(Path), name, ValueType, data});
  if (s.failWrites) {
    s.failedWrites += 1;
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  auto key = s.keys.find(path);
  // A missing key is an error and is not created, unlike in SetRegistryValue.
  if (key == s.keys.end()) return STATUS_OBJECT_NAME_NOT_FOUND;
  // Replaces the type and the spelling of the name along with the data.
  key->second.values[kernel_internal::Fold(name)] = Value{name, ValueType, std::move(data)};
  return STATUS_SUCCESS;
}

NTSTATUS NTAPI RtlQueryRegistryValues(ULONG RelativeTo, PCWSTR Path, PRTL_QUERY_REGISTRY_TABLE QueryTable,
                                      PVOID Context, PVOID) {
  auto& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  std::string path;
  if (!ResolvePath(RelativeTo, Path, path) || QueryTable == nullptr) return STATUS_INVALID_PARAMETER;
  if (s.failQueries) return STATUS_INSUFFICIENT_RESOURCES;
  auto key = s.keys.find(path);
  if (key == s.keys.end()) return STATUS_OBJECT_NAME_NOT_FOUND;
  // Entries are served in order, and an error returns at once, so targets filled by earlier
  // entries stay filled.
  for (PRTL_QUERY_REGISTRY_TABLE entry = QueryTable; entry->QueryRoutine != nullptr || entry->Name != nullptr;
       ++entry) {
    if (entry->Flags & (RTL_QUERY_REGISTRY_SUBKEY | RTL_QUERY_REGISTRY_TOPKEY | RTL_QUERY_REGISTRY_NOVALUE)) {
      return STATUS_NOT_IMPLEMENTED;
    }
    if (entry->Name == nullptr) return STATUS_NOT_IMPLEMENTED;  // enumeration of all values
    auto it = key->second.values.find(kernel_internal::Fold(kernel_internal::NarrowZ(entry->Name)));
    const bool typeCheck = (entry->Flags & RTL_QUERY_REGISTRY_DIRECT) && (entry->Flags & RTL_QUERY_REGISTRY_TYPECHECK);
    // With type checking the top byte holds the expected type and must not leak into the default
    // type: 0x04000000 expects type 4 and has default type 0, REG_NONE.
    const ULONG defaultType = typeCheck ? entry->DefaultType & ~RTL_QUERY_REGISTRY_TYPECHECK_MASK : entry->DefaultType;
    ULONG type;
    const void* data;
    ULONG length;
    if (it != key->second.values.end()) {
      // Checks stored values only; a default is used without this comparison.
      if (typeCheck && it->second.type != entry->DefaultType >> RTL_QUERY_REGISTRY_TYPECHECK_SHIFT) {
        return STATUS_OBJECT_TYPE_MISMATCH;
      }
      type = it->second.type;
      data = it->second.data.data();
      length = static_cast<ULONG>(it->second.data.size());
    } else {
      // REQUIRED is tested first, so a default given in the same entry is not used.
      if (entry->Flags & RTL_QUERY_REGISTRY_REQUIRED) return STATUS_OBJECT_NAME_NOT_FOUND;
      if (defaultType == REG_NONE) continue;
      type = defaultType;
      data = entry->DefaultData;
      length = entry->DefaultLength;
      // A REG_DWORD default may leave its length at zero, but DefaultData must then point at four
      // bytes.
      if (length == 0 && type == REG_DWORD) length = 4;
    }
    if (entry->Flags & RTL_QUERY_REGISTRY_DIRECT) {
      if (entry->EntryContext == nullptr) return STATUS_INVALID_PARAMETER;
      if (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ) {
        // As on Windows, the target of a string is taken for a UNICODE_STRING, whatever it
        // really is: its buffer is filled, or allocated when it has none.
        UNICODE_STRING target;
        // Copied out and back by bytes because EntryContext is an untyped pointer that need not be
        // aligned for a UNICODE_STRING.
        std::memcpy(&target, entry->EntryContext, sizeof target);
        if (target.Buffer == nullptr) {
          // The caller owns this buffer from here on. It counts under kSystemStringTag, so one
          // left unfreed shows in the pool accounting.
          target.Buffer = static_cast<PWSTR>(ExAllocatePoolWithTag(PagedPool, length, kernel_internal::kSystemStringTag));
          if (target.Buffer == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
          target.MaximumLength = static_cast<USHORT>(length);
        } else if (target.MaximumLength < length) {
          return STATUS_BUFFER_TOO_SMALL;
        }
        std::memcpy(target.Buffer, data, length);
        // Length leaves out the final terminator: "ab" is stored as 6 bytes and gives 4. The guard
        // keeps data shorter than one character from wrapping below zero.
        target.Length = static_cast<USHORT>(length >= sizeof(WCHAR) ? length - sizeof(WCHAR) : 0);
        std::memcpy(entry->EntryContext, &target, sizeof target);
      } else if (length <= 4) {
        // Data of up to four bytes is stored in the target itself.
        std::memcpy(entry->EntryContext, data, length);
      } else {
        // Longer data needs a target that starts with its negative size.
        LONG size;
        std::memcpy(&size, entry->EntryContext, sizeof size);
        if (size >= 0) return STATUS_NOT_IMPLEMENTED;
        // Widened before negating, since the smallest LONG has no positive counterpart in 32 bits.
        // A target starting with -16 takes up to 16 bytes.
        if (static_cast<ULONG>(-static_cast<int64_t>(size)) < length) return STATUS_BUFFER_TOO_SMALL;
        // Overwrites the size at the start of the target, so a caller must set it again before
        // reusing the buffer.
        std::memcpy(entry->EntryContext, data, length);
      }
    } else {
      // The routine gets non-const pointers, so it works on a copy and cannot alter the stored
      // value or the default through them.
      std::vector<uint8_t> copy(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
      // A stored value is reported under the spelling it was written with, a default under the
      // name in the table.
      std::u16string wide = kernel_testing::Widen(it != key->second.values.end() ? it->second.name
                                                                                  : kernel_internal::NarrowZ(entry->Name));
      NTSTATUS status = entry->QueryRoutine(wide.data(), type, copy.data(), length, Context, entry->EntryContext);
      if (!NT_SUCCESS(status)) return status;
    }
  }
  return STATUS_SUCCESS;
}

namespace kernel_testing {

// Reads at most the first four bytes in host order and leaves the rest zero: data 01 02 gives
// 0x0201 on a little-endian host.
uint32_t RegistryWrite::Dword() const {
  uint32_t v = 0;
  std::memcpy(&v, data.data(), data.size() < 4 ? data.size() : 4);
  return v;
}

void CreateRegistryKey(const std::string& path) {
  auto& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  // Indexing adds an empty key if there is none; an existing key keeps its values.
  s.keys[Normalize(path)];
}

bool RegistryKeyExists(const std::string& path) {
  auto& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  return s.keys.count(Normalize(path)) != 0;
}

void SetRegistryValue(const std::string& path, const std::string& name, ULONG type, const std::vector<uint8_t>& data) {
  auto& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  // Creates the key when needed and bypasses both the write log and the forced failures, so test
  // setup does not look like driver writes.
  s.keys[Normalize(path)].values[kernel_internal::Fold(name)] = Value{name, type, data};
}

void SetRegistryDword(const std::string& path, const std::string& name, uint32_t value) {
  std::vector<uint8_t> data(4);
  std::memcpy(data.data(), &value, 4);
  // Takes the lock itself, so none is held here.
  SetRegistryValue(path, name, REG_DWORD, data);
}

void DeleteRegistryValue(const std::string& path, const std::string& name) {
  auto& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  auto key = s.keys.find(Normalize(path));
  // A missing key or value is silently accepted.
  if (key != s.keys.end()) key->second.values.erase(kernel_internal::Fold(name));
}

std::optional<uint32_t> RegistryDword(const std::string& path, const std::string& name) {
  auto& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  auto key = s.keys.find(Normalize(path));
  if (key == s.keys.end()) return std::nullopt;
  auto it = key->second.values.find(kernel_internal::Fold(name));
  // A wrong type or size answers like a missing value, so a test cannot mistake either for a
  // stored 0.
  if (it == key->second.values.end() || it->second.type != REG_DWORD || it->second.data.size() != 4) {
    return std::nullopt;
  }
  uint32_t v;
  std::memcpy(&v, it->second.data.data(), 4);
  return v;
}

std::optional<ULONG> RegistryValueType(const std::string& path, const std::string& name) {
  auto& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  auto key = s.keys.find(Normalize(path));
  // A missing key and a missing value give the same empty answer; RegistryKeyExists tells them
  // apart.
  if (key == s.keys.end()) return std::nullopt;
  auto it = key->second.values.find(kernel_internal::Fold(name));
  if (it == key->second.values.end()) return std::nullopt;
  return it->second.type;
}

std::vector<std::string> RegistryValueNames(const std::string& path) {
  auto& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  std::vector<std::string> names;
  auto key = s.keys.find(Normalize(path));
  if (key != s.keys.end()) {
    // Names come in the order of their folded form, not of writing, but with their original
    // spelling. A missing key gives an empty list.
    for (auto& [folded, value] : key->second.values) names.push_back(value.name);
  }
  return names;
}

const std::vector<RegistryWrite>& RegistryWrites() { return State().writes; }

void ClearRegistryWrites() {
  auto& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  // Empties the log only; the count of refused writes goes on until ResetRegistry.
  s.writes.clear();
}

void FailRegistryWrites(bool fail) {
  auto& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  // Stays in force until switched off or reset. Refused writes are still logged but leave the keys
  // unchanged.
  s.failWrites = fail;
}

void FailRegistryQueries(bool fail) {
  auto& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  // Makes queries fail before any entry is looked at, so no target is touched.
  s.failQueries = fail;
}

std::size_t FailedRegistryWrites() {
  auto& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  return s.failedWrites;
}

}  // namespace kernel_testing

namespace kernel_internal {

void ResetRegistry() {
  auto& s = State();
  std::lock_guard<std::recursive_mutex> guard(s.lock);
  // Drops the keys themselves too, so a test must create them again before the driver can write
  // values.
  s.keys.clear();
  s.writes.clear();
  s.failWrites = false;
  s.failQueries = false;
  s.failedWrites = 0;
}

}  // namespace kernel_internal
