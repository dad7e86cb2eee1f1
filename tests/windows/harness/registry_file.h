// The registry of a Wine prefix as the wineserver saved it (system.reg for HKEY_LOCAL_MACHINE,
// user.reg for HKEY_CURRENT_USER), read from the Linux side. Only valid after the prefix's
// wineserver has ended.
#pragma once

#include <set>
#include <string>

namespace wine_harness {

// The key paths of a saved registry file ("Software\\Microsoft\\..."), in small letters.
std::set<std::string> RegistryKeys(const std::string& regFile);
// Whether the key (a path below the hive, any case) is among them.
bool HasRegistryKey(const std::set<std::string>& keys, const std::string& path);

}  // namespace wine_harness
