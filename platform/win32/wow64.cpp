// WOW64 on the simulated system: whether the machine is 64-bit, and the per-thread file system
// redirection of its 32-bit programs.
#include <windows.h>

#include <atomic>

#include "sandbox_paths.h"
#include "win32/sandbox.h"

namespace {

std::atomic<bool> g_wow64{false};
thread_local bool t_redirectionOff = false;

// The opaque old values handed out: the state before the call.
PVOID const kWasOn = nullptr;
PVOID const kWasOff = reinterpret_cast<PVOID>(static_cast<ULONG_PTR>(1));

}  // namespace

HANDLE WINAPI GetCurrentProcess(void) { return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)); }

BOOL WINAPI IsWow64Process(HANDLE hProcess, PBOOL Wow64Process) {
  if (hProcess != GetCurrentProcess()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (Wow64Process == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *Wow64Process = g_wow64 ? TRUE : FALSE;
  return TRUE;
}

BOOL WINAPI Wow64DisableWow64FsRedirection(PVOID* OldValue) {
  if (!g_wow64) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return FALSE;
  }
  if (OldValue == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *OldValue = t_redirectionOff ? kWasOff : kWasOn;
  t_redirectionOff = true;
  return TRUE;
}

BOOL WINAPI Wow64RevertWow64FsRedirection(PVOID OlValue) {
  if (!g_wow64) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return FALSE;
  }
  if (OlValue != kWasOn && OlValue != kWasOff) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  t_redirectionOff = OlValue == kWasOff;
  return TRUE;
}

bool win32_sandbox::System32Redirected() { return g_wow64 && !t_redirectionOff; }

namespace win32_testing {

void SetWow64(bool wow64) {
  g_wow64 = wow64;
  t_redirectionOff = false;
}

bool Wow64RedirectionOff() { return t_redirectionOff; }

}  // namespace win32_testing
