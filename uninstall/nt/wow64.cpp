/*
 * Looks up the WOW64 functions in kernel32 by name at each call and turns a missing one into a
 * false result. A successful TurnOffFsRedirection fills the FsRedirection that
 * RestoreFsRedirection needs, and both must run on the same thread, because the redirection state
 * belongs to the thread.
 */
#include "uninstall/nt/wow64.h"

namespace uninstall_nt {
namespace {

typedef BOOL(WINAPI* IsWow64ProcessFunction)(HANDLE, PBOOL);
typedef BOOL(WINAPI* Wow64DisableFunction)(PVOID*);
typedef BOOL(WINAPI* Wow64RevertFunction)(PVOID);
typedef UINT(WINAPI* GetSystemWow64DirectoryFunction)(LPSTR, UINT);

// A kernel32 function, or null where this version of Windows does not have it.
template <typename Function>
Function Kernel32Function(LPCSTR name) {
  HMODULE kernel32 = GetModuleHandleA("kernel32.dll");
  if (kernel32 == nullptr) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(kernel32, name)));
}

}  // namespace

bool RunsUnderWow64() {
  const auto isWow64Process = Kernel32Function<IsWow64ProcessFunction>("IsWow64Process");
  BOOL wow64 = FALSE;
  return isWow64Process != nullptr && isWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

bool ReadWow64SystemFolder(char* folder) {
  const auto get = Kernel32Function<GetSystemWow64DirectoryFunction>("GetSystemWow64DirectoryA");
  folder[0] = '\0';
  if (get == nullptr) return false;
  const UINT n = get(folder, kPathSize);
  if (n == 0 || n >= kPathSize) {
    folder[0] = '\0';
    return false;
  }
  return true;
}

bool TurnOffFsRedirection(FsRedirection* redirection) {
  const auto disable = Kernel32Function<Wow64DisableFunction>("Wow64DisableWow64FsRedirection");
  const auto revert = Kernel32Function<Wow64RevertFunction>("Wow64RevertWow64FsRedirection");
  // Both functions must be there before anything changes, so the redirection is not turned off
  // without a way to restore it.
  if (disable == nullptr || revert == nullptr) return false;
  redirection->oldValue = nullptr;
  redirection->revert = revert;
  return disable(&redirection->oldValue) != FALSE;
}

// To be called only after TurnOffFsRedirection returned true; when a function was missing, revert
// was not set.
void RestoreFsRedirection(const FsRedirection& redirection) { redirection.revert(redirection.oldValue); }

}  // namespace uninstall_nt
