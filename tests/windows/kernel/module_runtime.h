// The C and C++ run time of a test module. Wine loads the test modules as imports of zr415.sys
// and may not run their DLL entry, which sets the run time up (static objects, exit lists,
// thread-local data): the first call into a module runs it if it has not run.
#pragma once

extern "C" {
int __stdcall DllMainCRTStartup(void* module, unsigned long reason, void* reserved);
extern char __ImageBase;
}

namespace module_runtime {

inline bool gReady = false;

inline void Ensure() {
  if (!gReady) DllMainCRTStartup(&__ImageBase, 1, nullptr);  // DLL_PROCESS_ATTACH
}

}  // namespace module_runtime

// The run time's entry calls it once it is set up.
extern "C" int __stdcall DllMain(void*, unsigned long reason, void*) {
  if (reason == 1) module_runtime::gReady = true;
  return 1;
}
