// 64-bit Windows keeps 64-bit system files in "<Windows>\System32" and 32-bit ones in
// "<Windows>\SysWOW64". The uninstaller built as a 32-bit program sees its System32 redirected
// to SysWOW64 and reaches the native folder with the redirection turned off for the thread; built
// as a 64-bit program it reaches SysWOW64 by its name. The functions for this come from kernel32
// at run time, as Windows 2000 and 32-bit XP do not have them all and the program must start there.
#pragma once

#include <windows.h>

#include "uninstall/nt/paths.h"

namespace uninstall_nt {

// Whether the program runs under WOW64 (a 32-bit program on 64-bit Windows).
bool RunsUnderWow64();

// The 32-bit system folder of 64-bit Windows into folder (kPathSize bytes); false on 32-bit
// Windows or when it does not fit.
bool ReadWow64SystemFolder(char* folder);

struct FsRedirection {
  PVOID oldValue;
  BOOL(WINAPI* revert)(PVOID);
};

// Turns the calling thread's file system redirection off; false when this system cannot.
bool TurnOffFsRedirection(FsRedirection* redirection);
// Puts it back as it was before TurnOffFsRedirection.
void RestoreFsRedirection(const FsRedirection& redirection);

}  // namespace uninstall_nt
