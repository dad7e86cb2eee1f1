// kernel32 WOW64: 64-bit Windows keeps its 64-bit system files in "<Windows>\System32" and the
// 32-bit ones in "<Windows>\SysWOW64". A 32-bit program's view of System32 is redirected to
// SysWOW64, per thread, until it turns the redirection off. These functions are not in every
// kernel32: Windows 2000 has none of them, 32-bit XP only IsWow64Process. Programs that must start everywhere look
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

// The 32-bit system folder of 64-bit Windows, "<Windows>\SysWOW64", without a trailing
// backslash: the length copied, or the size needed when uSize is too small. On 32-bit Windows
// 0 with ERROR_CALL_NOT_IMPLEMENTED. Also from NT 5.2 on only.
UINT WINAPI GetSystemWow64DirectoryA(LPSTR lpBuffer, UINT uSize);

// Turns the calling thread's redirection off and stores what it was in *OldValue, for
// Wow64RevertWow64FsRedirection. Outside WOW64 both fail with ERROR_INVALID_FUNCTION.
BOOL WINAPI Wow64DisableWow64FsRedirection(PVOID* OldValue);
BOOL WINAPI Wow64RevertWow64FsRedirection(PVOID OlValue);
