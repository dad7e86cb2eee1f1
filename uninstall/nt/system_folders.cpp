/*
 * Turns the Windows directory and version into a table of folders, then resolves locations against
 * it. FillSystemFolders has to run before ResolveLocation and BelowSystem32, which rely on the
 * known flags and folder texts it sets.
 */
#include "uninstall/nt/system_folders.h"

#include "uninstall/nt/text.h"

namespace uninstall_nt {

bool IsWindows2000OrLater() {
  OSVERSIONINFOA version;
  version.dwOSVersionInfoSize = sizeof version;
  if (!GetVersionExA(&version)) return false;
  return version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion >= 5;
}

bool ReadWindowsDirectory(char* windowsDirectory) {
  const UINT n = GetWindowsDirectoryA(windowsDirectory, kPathSize);
  // When the buffer is too small the call returns the size needed, so kPathSize or more means
  // there is no usable path.
  if (n == 0 || n >= kPathSize) {
    windowsDirectory[0] = '\0';
    return false;
  }
  return true;
}

void FillSystemFolders(LPCSTR windowsDirectory, bool windows2000OrLater, SystemFolders* folders) {
  for (int k = 0; k < kDirectoryKeyCount; ++k) {
    const char* below = kDirectoryKeys[k].belowWindows;
    if (below == nullptr) below = windows2000OrLater ? "\\System32" : "\\System";
    folders->known[k] = *below == '\0' ? CopyPath(folders->folder[k], kPathSize, windowsDirectory)
                                       : JoinPath(folders->folder[k], kPathSize, windowsDirectory, below);
  }
}

bool ResolveLocation(const SystemFolders& folders, LPCSTR location, char* out, DWORD outSize) {
  for (int k = 0; k < kDirectoryKeyCount; ++k) {
    if (!StartsWithNoCase(location, kDirectoryKeys[k].key)) continue;
    if (!folders.known[k]) {
      out[0] = '\0';
      return false;
    }
    // With "C:\WINNT", "TWNDIR\KW" leaves "\KW" after the key and gives "C:\WINNT\Twain_32\KW".
    return JoinPath(out, outSize, folders.folder[k], location + TextLength(kDirectoryKeys[k].key));
  }
  return CopyPath(out, outSize, location);
}

LPCSTR BelowSystem32(const SystemFolders& folders, LPCSTR folder) {
  char system32[kPathSize];
  if (!folders.known[kWinDir] || !JoinPath(system32, sizeof system32, folders.folder[kWinDir], "System32")) {
    return nullptr;
  }
  if (!StartsWithNoCase(folder, system32)) return nullptr;
  const LPCSTR rest = folder + TextLength(system32);
  // The match must end at a folder boundary: "System32\drivers" passes, "System32x" does not. The
  // result points into folder, so it is valid only as long as that buffer.
  return *rest == '\\' || *rest == '\0' ? rest : nullptr;
}

}  // namespace uninstall_nt
