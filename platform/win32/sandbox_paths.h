// Inside the Win32 stand-in: how a Windows path on drive C: becomes a host path in the folder
// that stands for the drive.
#pragma once

#include <windows.h>

#include <mutex>
#include <string>

namespace win32_sandbox {

struct ResolvedPath {
  DWORD error = ERROR_SUCCESS;  // ERROR_SUCCESS when the path could be mapped
  std::string host;             // host path (existing components with their real names)
  std::string windows;          // full Windows path, "C:\..." with the components as mapped
  bool exists = false;          // the whole path names an existing entry
  bool isDirectory = false;
  bool parentExists = false;    // the folder that would hold the last component exists
  bool isRoot = false;
};

// Maps a Windows path. A path of MAX_PATH characters or more fails with
// ERROR_FILENAME_EXCED_RANGE, as the ANSI functions do.
ResolvedPath Resolve(const char* windowsPath);

// Windows name rules for one path component.
bool ValidComponent(const std::string& name);

// Small-letter copy for comparisons without regard to case (ASCII).
std::string Lowered(const std::string& text);

// The Windows folder as configured ("C:\WINNT" unless set).
std::string WindowsDirectory();

// Whether the calling thread's "<Windows>\System32" is "<Windows>\SysWOW64" now: the
// system is 64-bit Windows and the thread has not turned the redirection off.
bool System32Redirected();

// Serialises the stand-in's file state (handles, searches, faults).
std::mutex& FileStateLock();

// Used by the reset to the starting state.
void CloseAllFileHandles();
void CloseAllFinds();

}  // namespace win32_sandbox
