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
FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
