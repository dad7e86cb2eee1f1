// The DLL entry and the exported installable-driver procedure: the process-wide guard that lets
// one message at a time through, the list of message procedures and the routing of every
// message.
#include <atomic>

#include "codec/codec_instance.h"

// DriverProc is the DLL's one export: zr415dec.def names it for Windows; the host build hides
// every other symbol and marks this one.
#if defined(_WIN32)
#define CODEC_EXPORT
#else
#define CODEC_EXPORT __attribute__((visibility("default")))
#endif

namespace {

HINSTANCE g_module = nullptr;
// Held while DriverProc handles a message, with the id of the thread that handles it (0 when
// none does).
CRITICAL_SECTION g_guard;
bool g_guardReady = false;
std::atomic<DWORD> g_guardOwner{0};

// The message procedures, in the order they are asked; ended by a null entry.
constexpr DRIVERPROC kMessageProcs[] = {CodecMessageProc, nullptr};

constexpr DWORD_PTR kNoInstance = 0;
constexpr DWORD_PTR kConfigurationOnly = 1;

LRESULT Dispatch(DWORD_PTR dwDriverID, HDRVR hDriver, UINT uMsg, LPARAM lParam1, LPARAM lParam2) {
  switch (uMsg) {
    case DRV_LOAD:
      for (const DRIVERPROC* p = kMessageProcs; *p != nullptr; ++p)
        if ((*p)(dwDriverID, hDriver, uMsg, lParam1, lParam2) == 0) return 0;
      return 1;
    case DRV_ENABLE:
    case DRV_DISABLE:
    case DRV_FREE:
      for (const DRIVERPROC* p = kMessageProcs; *p != nullptr; ++p) (*p)(dwDriverID, hDriver, uMsg, lParam1, lParam2);
      return 1;
    case DRV_OPEN: {
      if (lParam2 == 0) return static_cast<LRESULT>(kConfigurationOnly);
      const ICOPEN* icopen = reinterpret_cast<const ICOPEN*>(lParam2);
      for (const DRIVERPROC* p = kMessageProcs; *p != nullptr; ++p) {
        const LRESULT answer = (*p)(dwDriverID, hDriver, uMsg, lParam1, lParam2);
        if (answer == 0) continue;
        CodecInstance* instance = reinterpret_cast<CodecInstance*>(answer);
        instance->fccType = icopen->fccType;
        instance->messageProc = *p;
        return answer;
      }
      return 0;
    }
    case DRV_CONFIGURE:
      return 1;
    case DRV_QUERYCONFIGURE:
      return 0;
    case DRV_INSTALL:
    case DRV_REMOVE:
      return 1;
    default:
      break;
  }
  if (dwDriverID != kNoInstance && dwDriverID != kConfigurationOnly) {
    const CodecInstance* instance = reinterpret_cast<const CodecInstance*>(dwDriverID);
    if (instance->messageProc != nullptr)
      return instance->messageProc(dwDriverID, hDriver, uMsg, lParam1, lParam2);
  }
  return DefDriverProc(dwDriverID, hDriver, uMsg, lParam1, lParam2);
}

}  // namespace

HINSTANCE CodecModuleHandle() { return g_module; }

// The guard is made at attach and removed when the DLL is unloaded; at process end
// (lpvReserved not null) nothing is released.
extern "C" BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID lpvReserved) {
  if (fdwReason == DLL_PROCESS_ATTACH) {
    if (g_module == nullptr) g_module = hinstDLL;
    if (!g_guardReady) {
      InitializeCriticalSection(&g_guard);
      g_guardReady = true;
    }
  } else if (fdwReason == DLL_PROCESS_DETACH && lpvReserved == nullptr && g_guardReady) {
    DeleteCriticalSection(&g_guard);
    g_guardReady = false;
  }
  return TRUE;
}

// One message at a time per process. A call from another thread waits until the one in
// progress has returned, and then gets its own answer: 0 would read as ICERR_OK, a frame
// reported drawn that never was. A call that re-enters on the thread already inside (from the
// message loop of the modal dialog or the message box) answers 0 at once without touching
// anything. Only this thread can have stored its own id, so the look before entering is safe.
extern "C" CODEC_EXPORT LRESULT WINAPI DriverProc(DWORD_PTR dwDriverID, HDRVR hDriver, UINT uMsg, LPARAM lParam1,
                                     LPARAM lParam2) {
  const DWORD self = GetCurrentThreadId();
  if (g_guardOwner.load(std::memory_order_relaxed) == self) return 0;
  EnterCriticalSection(&g_guard);
  g_guardOwner.store(self, std::memory_order_relaxed);
  const LRESULT answer = Dispatch(dwDriverID, hDriver, uMsg, lParam1, lParam2);
  g_guardOwner.store(0, std::memory_order_relaxed);
  LeaveCriticalSection(&g_guard);
  return answer;
}
