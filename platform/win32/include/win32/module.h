// kernel32 modules: loading a DLL, finding its exports, and the entry it gets at attach and
// detach. On the host a DLL is a shared object loaded with dlopen.
#pragma once

#include "win32/types.h"

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

typedef LONG_PTR(WINAPI* FARPROC)();

HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName);
BOOL WINAPI FreeLibrary(HMODULE hLibModule);
// The program itself for a null name; "kernel32" or "kernel32.dll" (any case) is the stand-in's
// kernel32, which every program has loaded. Any other name fails with ERROR_MOD_NOT_FOUND.
HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName);
// An export by name; null with ERROR_PROC_NOT_FOUND for a name the module does not export.
// Of the stand-in's kernel32 only the functions programs look up because older versions of
// Windows lack them can be found this way, and only when the system reports a version that
// has them: IsWow64Process from NT 5.1 (XP), Wow64DisableWow64FsRedirection,
// Wow64RevertWow64FsRedirection and GetSystemWow64DirectoryA from NT 5.2 (XP x64, Server 2003).
FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
