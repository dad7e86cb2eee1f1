/*
 * Reports a configurable Windows version through GetVersionExA. One global record holds it,
 * starting as NT 5.0 build 2195, and SetWindowsVersion replaces it as a whole; queries only copy
 * from it.
 */
#include <windows.h>

#include <cstring>
#include <string>

#include "win32/sandbox.h"

namespace {

struct Version {
  DWORD platformId = VER_PLATFORM_WIN32_NT;
  DWORD major = 5;
  DWORD minor = 0;
  DWORD build = 2195;
  std::string servicePack;
};

Version g_version;

}  // namespace

BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA lpVersionInformation) {
  if (lpVersionInformation == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD size = lpVersionInformation->dwOSVersionInfoSize;
  // The caller's size field tells which of the two structures it passed, and so how much may be
  // written.
  if (size != sizeof(OSVERSIONINFOA) && size != sizeof(OSVERSIONINFOEXA)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  // Version 4.10 with build 0 on the 9x platform gives the build number 0x040A0000.
  lpVersionInformation->dwMajorVersion = g_version.major;
  lpVersionInformation->dwMinorVersion = g_version.minor;
  // Windows 9x keeps the version in the high word of the build number.
  lpVersionInformation->dwBuildNumber = g_version.platformId == VER_PLATFORM_WIN32_NT
                                            ? g_version.build
                                            : ((g_version.major << 24) | (g_version.minor << 16) | (g_version.build & 0xFFFF));
  lpVersionInformation->dwPlatformId = g_version.platformId;
  // Clearing first and copying one byte less than the field keeps the text terminated, even when a
  // long service pack name is cut.
  std::memset(lpVersionInformation->szCSDVersion, 0, sizeof lpVersionInformation->szCSDVersion);
  std::strncpy(lpVersionInformation->szCSDVersion, g_version.servicePack.c_str(),
               sizeof lpVersionInformation->szCSDVersion - 1);
  if (size == sizeof(OSVERSIONINFOEXA)) {
    // The larger structure begins with the same fields, so only its additional ones remain to be
    // filled.
    auto* ex = reinterpret_cast<LPOSVERSIONINFOEXA>(lpVersionInformation);
    ex->wServicePackMajor = 0;
    ex->wServicePackMinor = 0;
    ex->wSuiteMask = 0;
    ex->wProductType = 1;  // workstation
    ex->wReserved = 0;
  }
  return TRUE;
}

namespace win32_testing {
void SetWindowsVersion(std::uint32_t platformId, std::uint32_t major, std::uint32_t minor, std::uint32_t build,
                       const std::string& servicePack) {
  g_version = Version{platformId, major, minor, build, servicePack};
}
}  // namespace win32_testing
