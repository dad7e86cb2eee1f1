// The registry of a Wine prefix as the wineserver saved it (system.reg for HKEY_LOCAL_MACHINE,
// user.reg for HKEY_CURRENT_USER), read from the Linux side. Only valid after the prefix's
// wineserver has ended.
#pragma once

#include <map>
#include <set>
#include <string>

namespace wine_harness {

// The key paths of a saved registry file ("Software\\Microsoft\\..."), in small letters.
std::set<std::string> RegistryKeys(const std::string& regFile);
// Whether the key (a path below the hive, any case) is among them.
bool HasRegistryKey(const std::set<std::string>& keys, const std::string& path);
// The values of one key (a path below the hive, any case): name in small letters ("" for the
// default value) -> the text of a string value (of a list of strings: each followed by a 0
// character), or the value as saved for other types ("dword:00000003", "hex:..."). Empty when
// the key is not there.
std::map<std::string, std::string> RegistryValues(const std::string& regFile, const std::string& path);

}  // namespace wine_harness
