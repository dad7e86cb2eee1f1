// The DLL entry and the exported installable-driver procedure: the process-wide busy guard, the
// list of message procedures and the routing of every message.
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
// Set while DriverProc handles a message; a call that finds it set answers 0 at once.
std::atomic<DWORD> g_busy{0};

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

extern "C" BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID) {
  if (fdwReason == DLL_PROCESS_ATTACH && g_module == nullptr) g_module = hinstDLL;
  return TRUE;
}

// One message at a time per process: the test-and-set of the busy flag is a single atomic step,
// so a call from another thread, or one re-entering from the message loop of a modal dialog,
// answers 0 without touching anything.
extern "C" CODEC_EXPORT LRESULT WINAPI DriverProc(DWORD_PTR dwDriverID, HDRVR hDriver, UINT uMsg, LPARAM lParam1,
                                     LPARAM lParam2) {
  if (g_busy.exchange(1, std::memory_order_acquire) != 0) return 0;
  const LRESULT answer = Dispatch(dwDriverID, hDriver, uMsg, lParam1, lParam2);
  g_busy.store(0, std::memory_order_release);
  return answer;
}
