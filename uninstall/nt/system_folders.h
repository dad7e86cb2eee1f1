// The folders the uninstaller acts in, named by directory keys, and the version test that
// chooses the system folder and the way devices are removed.
#pragma once

#include <windows.h>

#include "uninstall/nt/paths.h"

namespace uninstall_nt {

enum DirectoryKeyIndex { kWinDir, kWinSysDir, kInfDir, kOtherInfDir, kTwainDir, kDriverDir, kDirectoryKeyCount };

struct DirectoryKey {
  const char* key;
  const char* belowWindows;  // the folder, relative to the Windows directory
};

// In the order in which locations are matched. The system folder depends on the version:
// System32 from Windows 2000 on, System before.
inline constexpr DirectoryKey kDirectoryKeys[kDirectoryKeyCount] = {
    {"WINDIR", ""},
    {"WINSYSDIR", nullptr},
    {"INFDIR", "\\INF"},
    {"OTHERINFDIR", "\\INF\\OTHER"},
    {"TWNDIR", "\\Twain_32"},
    {"DRVDIR", "\\System32\\drivers"},
};

struct SystemFolders {
  char folder[kDirectoryKeyCount][kPathSize];
  bool known[kDirectoryKeyCount];  // false when the folder could not be told (does not fit)
};

// Windows 2000 or a later NT-family version (XP, Vista, 7, ...): the NT platform, version 5.0
// or higher.
bool IsWindows2000OrLater();

// The Windows directory into windowsDirectory (kPathSize bytes); false when the system does not
// tell it or it does not fit.
bool ReadWindowsDirectory(char* windowsDirectory);

// The folders of every directory key for this Windows directory and version.
void FillSystemFolders(LPCSTR windowsDirectory, bool windows2000OrLater, SystemFolders* folders);

// The folder a file-table location stands for: the first key (in table order, without regard to
// case) that starts the location, its folder joined with the rest; a location without a key is
// the folder itself. False when the folder is unknown or the path does not fit.
bool ResolveLocation(const SystemFolders& folders, LPCSTR location, char* out, DWORD outSize);

// For a folder that is "<Windows>\System32" or below it (compared without regard to case): the
// rest of it after System32 ("" or "\drivers\..."); null for any other folder. These are the
// folders 64-bit Windows keeps twice, for 64-bit and for 32-bit programs.
LPCSTR BelowSystem32(const SystemFolders& folders, LPCSTR folder);

}  // namespace uninstall_nt
