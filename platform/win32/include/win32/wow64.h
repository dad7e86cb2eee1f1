// kernel32 WOW64: a 32-bit program on 64-bit Windows. Its view of "<Windows>\System32" is
// redirected to "<Windows>\SysWOW64", per thread, until it turns the redirection off.
// IsWow64Process and the two redirection functions are not in every kernel32: Windows 2000
// has none of them, 32-bit XP only IsWow64Process. Programs that must start everywhere look
// them up with GetProcAddress; the stand-in's kernel32 offers each one only from the version
// that has it.
#pragma once

#include "win32/types.h"

typedef BOOL* PBOOL;

// The pseudo handle of the calling process, (HANDLE)-1.
HANDLE WINAPI GetCurrentProcess(void);

// *Wow64Process = TRUE when the process is a 32-bit one on 64-bit Windows. Only the current
// process can be asked about on the stand-in (ERROR_INVALID_HANDLE otherwise).
BOOL WINAPI IsWow64Process(HANDLE hProcess, PBOOL Wow64Process);

// Turns the calling thread's redirection off and stores what it was in *OldValue, for
// Wow64RevertWow64FsRedirection. Outside WOW64 both fail with ERROR_INVALID_FUNCTION.
BOOL WINAPI Wow64DisableWow64FsRedirection(PVOID* OldValue);
BOOL WINAPI Wow64RevertWow64FsRedirection(PVOID OlValue);
