// The registry stand-in: a tree of keys with values, and handles to keys.
#include <winreg.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "advapi32/testing.h"

namespace {

// The bytes are kept exactly as given: no terminator is added or checked for the string types.
struct Value {
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

// The tree and the open handles share ownership of a key, so a deleted key stays in memory while a
// handle still refers to it. The parent link is a plain pointer because a shared one would form a
// cycle with children; it is null for a root and for a deleted key.
struct Key {
  std::map<std::string, std::shared_ptr<Key>> children;  // by small-letter name
  std::map<std::string, Value> values;                  // by small-letter name
  Key* parent = nullptr;
  std::string nameInParent;
  bool deleted = false;
};

// Guards the maps below, the handle counter and the keys reached through them. The public
// functions take it and the helpers expect it to be held; it is not recursive, so a helper must
// not lock it again.
std::mutex g_lock;
std::map<ULONG_PTR, std::shared_ptr<Key>> g_roots;
std::map<ULONG_PTR, std::shared_ptr<Key>> g_handles;
ULONG_PTR g_nextHandle = 0x2000;

std::string Lowered(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// The four root constants are consecutive, so a range test covers them. On a 64-bit host they are
// sign-extended, which puts them far above the values NewHandle starts from.
bool IsRoot(HKEY h) {
  const auto v = reinterpret_cast<ULONG_PTR>(h);
  return v >= reinterpret_cast<ULONG_PTR>(HKEY_CLASSES_ROOT) && v <= reinterpret_cast<ULONG_PTR>(HKEY_USERS);
}

// A root's key is made on first use, so a predefined root is found even after ResetRegistry has
// emptied the map. Other values must be in g_handles; null means the handle is not open.
std::shared_ptr<Key> KeyOf(HKEY h) {
  const auto v = reinterpret_cast<ULONG_PTR>(h);
  if (IsRoot(h)) {
    std::shared_ptr<Key>& root = g_roots[v];
    if (!root) root = std::make_shared<Key>();
    return root;
  }
  auto it = g_handles.find(v);
  return it == g_handles.end() ? nullptr : it->second;
}

// The key behind a handle that is open and not deleted; the error code otherwise.
LONG LiveKey(HKEY h, std::shared_ptr<Key>* key) {
  *key = KeyOf(h);
  if (!*key) return ERROR_INVALID_HANDLE;
  // The handle still holds the key object after RegDeleteKeyA took it out of the tree; this flag
  // is what tells the two states apart.
  if ((*key)->deleted) return ERROR_KEY_DELETED;
  return ERROR_SUCCESS;
}

// Leading, trailing and doubled backslashes give no empty parts: "\\A\\\\B\\" in source form
// yields "A" and "B".
std::vector<std::string> Split(LPCSTR path) {
  std::vector<std::string> parts;
  std::string current;
  for (const char* p = path ? path : ""; *p; ++p) {
    if (*p == '\\') {
      if (!current.empty()) parts.push_back(current);
      current.clear();
    } else {
      current.push_back(*p);
    }
  }
  if (!current.empty()) parts.push_back(current);
  return parts;
}

// A path that yields no parts returns the starting key itself, so RegOpenKeyExA then gives a
// second handle to the same key.
std::shared_ptr<Key> Walk(std::shared_ptr<Key> from, LPCSTR path) {
  for (const std::string& part : Split(path)) {
    auto it = from->children.find(Lowered(part));
    if (it == from->children.end()) return nullptr;
    from = it->second;
  }
  return from;
}

// Values go up by 4 (0x2000, 0x2004, ...) and closed ones are not handed out again, so a stale
// handle does not come to name a later key.
HKEY NewHandle(const std::shared_ptr<Key>& key) {
  const ULONG_PTR h = g_nextHandle;
  g_nextHandle += 4;
  g_handles[h] = key;
  return reinterpret_cast<HKEY>(h);
}

}  // namespace

LONG WINAPI RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, LPSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES,
                            PHKEY phkResult, LPDWORD lpdwDisposition) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
  std::shared_ptr<Key> key;
  if (const LONG status = LiveKey(hKey, &key); status != ERROR_SUCCESS) return status;
  DWORD disposition = REG_OPENED_EXISTING_KEY;
  // Missing keys are made along the whole path. Below a new key everything is new too, so the
  // disposition tells about the last part: with "A" present and "B" missing, "A\B" answers
  // REG_CREATED_NEW_KEY.
  for (const std::string& part : Split(lpSubKey)) {
    std::shared_ptr<Key>& child = key->children[Lowered(part)];
    if (!child) {
      child = std::make_shared<Key>();
      child->parent = key.get();
      child->nameInParent = Lowered(part);
      disposition = REG_CREATED_NEW_KEY;
    }
    key = child;
  }
  *phkResult = NewHandle(key);
  if (lpdwDisposition) *lpdwDisposition = disposition;
  return ERROR_SUCCESS;
}

LONG WINAPI RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM, PHKEY phkResult) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
  std::shared_ptr<Key> key;
  if (const LONG status = LiveKey(hKey, &key); status != ERROR_SUCCESS) return status;
  key = Walk(key, lpSubKey);
  if (!key) return ERROR_FILE_NOT_FOUND;
  *phkResult = NewHandle(key);
  return ERROR_SUCCESS;
}

LONG WINAPI RegCloseKey(HKEY hKey) {
  std::lock_guard<std::mutex> hold(g_lock);
  // Roots are not in g_handles, so closing one succeeds and changes nothing.
  if (IsRoot(hKey)) return ERROR_SUCCESS;
  return g_handles.erase(reinterpret_cast<ULONG_PTR>(hKey)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG WINAPI RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (lpSubKey == nullptr) return ERROR_INVALID_PARAMETER;
  std::shared_ptr<Key> key;
  if (const LONG status = LiveKey(hKey, &key); status != ERROR_SUCCESS) return status;
  key = Walk(key, lpSubKey);
  if (!key) return ERROR_FILE_NOT_FOUND;
  // This test must come before the parent pointer is used below.
  if (key->parent == nullptr) return ERROR_ACCESS_DENIED;  // a predefined root
  if (!key->children.empty()) return ERROR_ACCESS_DENIED;
  // Other handles to this key answer ERROR_KEY_DELETED from here on, yet stay open and counted
  // until RegCloseKey. The local shared pointer keeps the key, and the name passed to erase, alive
  // while the tree drops its reference.
  key->deleted = true;
  key->values.clear();
  Key* parent = key->parent;
  key->parent = nullptr;
  parent->children.erase(key->nameInParent);
  return ERROR_SUCCESS;
}

LONG WINAPI RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
  std::lock_guard<std::mutex> hold(g_lock);
  std::shared_ptr<Key> key;
  if (const LONG status = LiveKey(hKey, &key); status != ERROR_SUCCESS) return status;
  if (lpData == nullptr && cbData != 0) return ERROR_INVALID_PARAMETER;
  // An existing value of the same name is replaced, type included. RegQueryValueExA treats a null
  // name the same way, so a value set with null is found with null.
  Value& v = key->values[Lowered(lpValueName ? lpValueName : "")];
  v.type = dwType;
  v.data.assign(lpData, lpData + cbData);
  return ERROR_SUCCESS;
}

LONG WINAPI RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData,
                             LPDWORD lpcbData) {
  std::lock_guard<std::mutex> hold(g_lock);
  std::shared_ptr<Key> key;
  if (const LONG status = LiveKey(hKey, &key); status != ERROR_SUCCESS) return status;
  if (lpData != nullptr && lpcbData == nullptr) return ERROR_INVALID_PARAMETER;
  auto it = key->values.find(Lowered(lpValueName ? lpValueName : ""));
  if (it == key->values.end()) return ERROR_FILE_NOT_FOUND;
  const Value& v = it->second;
  // The type is reported even when the data turns out not to fit.
  if (lpType) *lpType = v.type;
  const auto size = static_cast<DWORD>(v.data.size());
  if (lpcbData == nullptr) return ERROR_SUCCESS;
  if (lpData == nullptr) {
    *lpcbData = size;
    return ERROR_SUCCESS;
  }
  // The caller's room must be read before the size overwrites it. With 4 bytes stored and room for
  // 2, the caller gets the size 4 and ERROR_MORE_DATA, and no data is copied.
  const DWORD room = *lpcbData;
  *lpcbData = size;
  if (room < size) return ERROR_MORE_DATA;
  if (size) std::copy(v.data.begin(), v.data.end(), lpData);
  return ERROR_SUCCESS;
}

namespace advapi32_testing {

bool KeyExists(HKEY root, const std::string& path) {
  std::lock_guard<std::mutex> hold(g_lock);
  std::shared_ptr<Key> key = KeyOf(root);
  return key && Walk(key, path.c_str()) != nullptr;
}

std::size_t OpenKeyHandles() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_handles.size();
}

// The handle counter is left alone, so handles from before the reset stay invalid instead of
// matching new ones.
void ResetRegistry() {
  std::lock_guard<std::mutex> hold(g_lock);
  g_handles.clear();
  g_roots.clear();
}

}  // namespace advapi32_testing
