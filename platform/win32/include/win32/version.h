// kernel32 version information. The stand-in reports the version a test (or the host run's
// environment) chose; by default Windows 2000 (NT 5.0, build 2195).
#pragma once

#include "win32/types.h"

#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2

typedef struct _OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
} OSVERSIONINFOA, *POSVERSIONINFOA, *LPOSVERSIONINFOA;

typedef struct _OSVERSIONINFOEXA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
} OSVERSIONINFOEXA, *POSVERSIONINFOEXA, *LPOSVERSIONINFOEXA;

// Fills the record if its dwOSVersionInfoSize is the size of OSVERSIONINFOA or OSVERSIONINFOEXA;
// any other size fails with ERROR_INSUFFICIENT_BUFFER and leaves the record as it was.
BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA lpVersionInformation);
