// WOW64 on the simulated system: whether the machine is 64-bit, and the per-thread file system
// redirection of its 32-bit programs.
#include <windows.h>

#include <atomic>
#include <cstring>
#include <string>

#include "sandbox_paths.h"
#include "win32/sandbox.h"

namespace {

std::atomic<bool> g_windows64{false};
// Set only for a 32-bit program on 64-bit Windows, whereas g_windows64 is set for every choice but
// 32-bit Windows.
std::atomic<bool> g_wow64{false};
// Each thread has its own switch and starts with redirection on.
thread_local bool t_redirectionOff = false;

// The opaque old values handed out: the state before the call.
PVOID const kWasOn = nullptr;
PVOID const kWasOff = reinterpret_cast<PVOID>(static_cast<ULONG_PTR>(1));

}  // namespace

HANDLE WINAPI GetCurrentProcess(void) { return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)); }

BOOL WINAPI IsWow64Process(HANDLE hProcess, PBOOL Wow64Process) {
  // Only the pseudo handle of the current process, -1, is accepted.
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

UINT WINAPI GetSystemWow64DirectoryA(LPSTR lpBuffer, UINT uSize) {
  if (!g_windows64) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return 0;
  }
  const std::string folder = win32_sandbox::WindowsDirectory() + "\\SysWOW64";
  // A short or null buffer gets the size with the terminator, success the length without it.
  if (lpBuffer == nullptr || folder.size() + 1 > uSize) return static_cast<UINT>(folder.size() + 1);
  std::memcpy(lpBuffer, folder.c_str(), folder.size() + 1);
  return static_cast<UINT>(folder.size());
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
  // Calls can nest: a second disable hands out kWasOff, so reverting with it leaves redirection
  // off until the outer value, kWasOn, is given back.
  t_redirectionOff = true;
  return TRUE;
}

BOOL WINAPI Wow64RevertWow64FsRedirection(PVOID OlValue) {
  if (!g_wow64) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return FALSE;
  }
  // Only the two values handed out above are accepted; another one leaves the state unchanged.
  if (OlValue != kWasOn && OlValue != kWasOff) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  t_redirectionOff = OlValue == kWasOff;
  return TRUE;
}

bool win32_sandbox::System32Redirected() { return g_wow64 && !t_redirectionOff; }

namespace win32_testing {

void SetBitness(Bitness bitness) {
  g_windows64 = bitness != Bitness::k32BitWindows;
  g_wow64 = bitness == Bitness::k32BitProgramOn64BitWindows;
  // This clears the switch of the calling thread only; other threads keep theirs.
  t_redirectionOff = false;
}

bool Wow64RedirectionOff() { return t_redirectionOff; }

}  // namespace win32_testing
