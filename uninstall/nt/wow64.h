// 64-bit Windows: the uninstaller is a 32-bit program there, and its "<Windows>\System32" is
// redirected to "<Windows>\SysWOW64", where the 32-bit files are. The native folder is reached
// with the redirection turned off for the thread. The functions for both come from kernel32 at
// run time, as Windows 2000 and 32-bit XP do not have them all and the program must start there.
#pragma once

#include <windows.h>

namespace uninstall_nt {

// Whether the program runs under WOW64 (a 32-bit program on 64-bit Windows).
bool RunsUnderWow64();

struct FsRedirection {
  PVOID oldValue;
  BOOL(WINAPI* revert)(PVOID);
};

// Turns the calling thread's file system redirection off; false when this system cannot.
bool TurnOffFsRedirection(FsRedirection* redirection);
// Puts it back as it was before TurnOffFsRedirection.
void RestoreFsRedirection(const FsRedirection& redirection);

}  // namespace uninstall_nt
