// Test-side view of the registry stand-in. Not part of the Windows interface.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

namespace advapi32_testing {

// Whether a key exists under a predefined root ("Software\\Microsoft", any case).
bool KeyExists(HKEY root, const std::string& path);
// Keys opened or created and not yet closed.
std::size_t OpenKeyHandles();
// Removes every key and closes every handle.
void ResetRegistry();

}  // namespace advapi32_testing
