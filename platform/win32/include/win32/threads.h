// kernel32 threads: the calling thread's id and critical sections, in the Windows layout.
#pragma once

#include "win32/types.h"

struct RTL_CRITICAL_SECTION_DEBUG;

// The Windows fields: the thread that holds the section and how many times it entered it. On
// the host LockSemaphore holds the section's lock; DebugInfo, LockCount and SpinCount are kept
// as Windows sets them at initialisation and not used further.
typedef struct _RTL_CRITICAL_SECTION {
  RTL_CRITICAL_SECTION_DEBUG* DebugInfo;
  LONG LockCount;
  LONG RecursionCount;
  HANDLE OwningThread;
  HANDLE LockSemaphore;
  ULONG_PTR SpinCount;
} RTL_CRITICAL_SECTION, *PRTL_CRITICAL_SECTION;
typedef RTL_CRITICAL_SECTION CRITICAL_SECTION;
typedef PRTL_CRITICAL_SECTION LPCRITICAL_SECTION;

// Never 0 for a thread of the program.
DWORD WINAPI GetCurrentThreadId(void);
void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
// Waits while another thread holds the section; the thread that holds it enters again at once.
void WINAPI EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
