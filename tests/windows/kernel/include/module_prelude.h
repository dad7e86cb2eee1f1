// Included first in the sources of the test modules that run in Wine's kernel, in place of the
// kernel prelude, which it brings in. They run in winedevice's process, an ordinary one: the C++ library's
// containers and the process heap are there, but this tool chain's library has no std::mutex
// or std::recursive_mutex, so they are made here from critical sections of kernel32.
#pragma once

#include "zr_kernel_prelude.h"

#include <mutex>

// The Windows headers make "interface" a keyword; the library stand-in has a field of that name.
#undef interface

extern "C" {
__declspec(dllimport) void __stdcall InitializeCriticalSection(void* section);
__declspec(dllimport) void __stdcall DeleteCriticalSection(void* section);
__declspec(dllimport) void __stdcall EnterCriticalSection(void* section);
__declspec(dllimport) void __stdcall LeaveCriticalSection(void* section);
}

namespace std {

// A critical section may be entered again by the thread that holds it.
class recursive_mutex {
 public:
  recursive_mutex() { InitializeCriticalSection(section_); }
  ~recursive_mutex() { DeleteCriticalSection(section_); }
  recursive_mutex(const recursive_mutex&) = delete;
  recursive_mutex& operator=(const recursive_mutex&) = delete;
  void lock() { EnterCriticalSection(section_); }
  void unlock() { LeaveCriticalSection(section_); }

 private:
  alignas(16) unsigned char section_[64];  // CRITICAL_SECTION: 24 bytes on x86, 40 on x86-64
};

class mutex : public recursive_mutex {};

}  // namespace std
