#include <windows.h>

#include <dlfcn.h>
#include <string.h>
#include <strings.h>

#include <mutex>
#include <vector>

#include "win32/host_module.h"

namespace {

struct LoadedModule {
  void* handle;
  const HostModuleImage* image;
  int references;
};

std::recursive_mutex g_loaderLock;
std::vector<LoadedModule> g_modules;
// The image registered by the module whose constructors are running inside dlopen right now.
thread_local const HostModuleImage* t_registering = nullptr;
thread_local bool t_loading = false;

LoadedModule* FindModule(void* handle) {
  for (auto& m : g_modules)
    if (m.handle == handle) return &m;
  return nullptr;
}

// The stand-in's kernel32 is this library: its handle is the one the dynamic linker gave it.
HMODULE Kernel32() {
  static const HMODULE handle = [] {
    Dl_info info{};
    dladdr(reinterpret_cast<void*>(&GetModuleHandleA), &info);
    void* self = info.dli_fname ? dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD) : nullptr;
    if (self != nullptr) dlclose(self);  // loaded for the whole process anyway
    return static_cast<HMODULE>(self);
  }();
  return handle;
}

// kernel32 functions that not every version of Windows has, with the first NT version that
// exports them.
struct LaterExport {
  const char* name;
  FARPROC address;
  DWORD major;
  DWORD minor;
};

template <typename Function>
FARPROC Export(Function* f) {
  return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(f));
}

const LaterExport kLaterKernel32Exports[] = {
    {"IsWow64Process", Export(&IsWow64Process), 5, 1},
    {"Wow64DisableWow64FsRedirection", Export(&Wow64DisableWow64FsRedirection), 5, 2},
    {"Wow64RevertWow64FsRedirection", Export(&Wow64RevertWow64FsRedirection), 5, 2},
    {"GetSystemWow64DirectoryA", Export(&GetSystemWow64DirectoryA), 5, 2},
};

bool SystemHas(const LaterExport& e) {
  OSVERSIONINFOA v{};
  v.dwOSVersionInfoSize = sizeof v;
  if (!GetVersionExA(&v) || v.dwPlatformId != VER_PLATFORM_WIN32_NT) return false;
  return v.dwMajorVersion > e.major || (v.dwMajorVersion == e.major && v.dwMinorVersion >= e.minor);
}

}  // namespace

void WINAPI HostRegisterModule(const HostModuleImage* image) {
  if (t_loading) {
    t_registering = image;
    return;
  }
  // A module that is part of the program: it is registered under the program's handle.
  std::lock_guard<std::recursive_mutex> hold(g_loaderLock);
  void* self = dlopen(nullptr, RTLD_NOW);
  if (LoadedModule* m = FindModule(self)) {
    m->image = image;
    return;
  }
  g_modules.push_back({self, image, 1});
}

const HostDialogTemplate* WINAPI HostFindDialogTemplate(HINSTANCE module, LPCSTR lpName) {
  if (lpName == nullptr || IS_INTRESOURCE(lpName)) return nullptr;
  std::lock_guard<std::recursive_mutex> hold(g_loaderLock);
  LoadedModule* m = FindModule(module);
  if (m == nullptr || m->image == nullptr) return nullptr;
  for (int i = 0; i < m->image->dialogCount; ++i)
    if (strcasecmp(m->image->dialogs[i].name, lpName) == 0) return &m->image->dialogs[i];
  return nullptr;
}

HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName) {
  if (lpLibFileName == nullptr) return nullptr;
  std::lock_guard<std::recursive_mutex> hold(g_loaderLock);
  t_loading = true;
  t_registering = nullptr;
  void* handle = dlopen(lpLibFileName, RTLD_NOW | RTLD_LOCAL);
  const HostModuleImage* image = t_registering;
  t_loading = false;
  t_registering = nullptr;
  if (handle == nullptr) return nullptr;
  if (LoadedModule* m = FindModule(handle)) {
    // Loaded already: the loader's count is the module's only one, so the dynamic linker's
    // extra reference goes again and the last FreeLibrary really unloads the module.
    ++m->references;
    dlclose(handle);
    return static_cast<HMODULE>(handle);
  }
  g_modules.push_back({handle, image, 1});
  if (image != nullptr && image->entry != nullptr &&
      !image->entry(static_cast<HINSTANCE>(handle), DLL_PROCESS_ATTACH, nullptr)) {
    // A DLL whose entry refuses the attach is unloaded again and the load fails.
    g_modules.pop_back();
    dlclose(handle);
    return nullptr;
  }
  return static_cast<HMODULE>(handle);
}

BOOL WINAPI FreeLibrary(HMODULE hLibModule) {
  std::lock_guard<std::recursive_mutex> hold(g_loaderLock);
  for (auto it = g_modules.begin(); it != g_modules.end(); ++it) {
    if (it->handle != hLibModule) continue;
    if (--it->references > 0) return TRUE;
    const HostModuleImage* image = it->image;
    g_modules.erase(it);
    if (image != nullptr && image->entry != nullptr)
      image->entry(hLibModule, DLL_PROCESS_DETACH, nullptr);
    dlclose(hLibModule);
    return TRUE;
  }
  return FALSE;
}

HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName) {
  if (lpModuleName == nullptr) return static_cast<HMODULE>(dlopen(nullptr, RTLD_NOW));
  if (strcasecmp(lpModuleName, "kernel32") == 0 || strcasecmp(lpModuleName, "kernel32.dll") == 0) {
    return Kernel32();
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
  if (hModule == nullptr || lpProcName == nullptr || IS_INTRESOURCE(lpProcName)) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  if (hModule == Kernel32()) {
    for (const LaterExport& e : kLaterKernel32Exports) {
      if (strcmp(e.name, lpProcName) != 0) continue;
      if (!SystemHas(e)) break;
      return e.address;
    }
    // The stand-in's own functions have C++ names; kernel32 exports nothing else by name.
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  FARPROC found = reinterpret_cast<FARPROC>(dlsym(hModule, lpProcName));
  if (found == nullptr) SetLastError(ERROR_PROC_NOT_FOUND);
  return found;
}
