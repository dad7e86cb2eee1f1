/*
 * Hands out thread ids and builds critical sections on a host recursive mutex, which is kept in
 * the section's LockSemaphore field. A section must be initialised before it is entered, and
 * deleting it frees the mutex.
 */
#include <windows.h>

#include <atomic>
#include <mutex>

namespace {

std::atomic<DWORD> g_lastThreadId{0};
thread_local DWORD t_threadId = 0;

std::recursive_mutex* LockOf(LPCRITICAL_SECTION section) {
  return static_cast<std::recursive_mutex*>(section->LockSemaphore);
}

}  // namespace

DWORD WINAPI GetCurrentThreadId(void) {
  // fetch_add returns the old value, so ids start at 1 and 0 can mean "none yet".
  if (t_threadId == 0) t_threadId = g_lastThreadId.fetch_add(1, std::memory_order_relaxed) + 1;
  return t_threadId;
}

// Like Windows, which raises an exception when it has no memory for the section, the host's
// allocation throws.
void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  lpCriticalSection->DebugInfo = nullptr;
  lpCriticalSection->LockCount = -1;
  lpCriticalSection->RecursionCount = 0;
  lpCriticalSection->OwningThread = nullptr;
  lpCriticalSection->LockSemaphore = new std::recursive_mutex;
  lpCriticalSection->SpinCount = 0;
}

void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  delete LockOf(lpCriticalSection);
  lpCriticalSection->LockSemaphore = nullptr;
}

void WINAPI EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  LockOf(lpCriticalSection)->lock();
  // Written only by the thread that holds the section.
  lpCriticalSection->OwningThread = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(GetCurrentThreadId()));
  lpCriticalSection->RecursionCount += 1;
}

void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  // The fields are updated before the unlock, because afterwards another thread may already be
  // writing them.
  if (--lpCriticalSection->RecursionCount == 0) lpCriticalSection->OwningThread = nullptr;
  LockOf(lpCriticalSection)->unlock();
}
