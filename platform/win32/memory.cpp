#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "win32/testing.h"

namespace {

std::atomic<std::size_t> g_liveLocal{0};
std::atomic<std::size_t> g_liveGlobal{0};
// Successful allocations since the process started.
std::atomic<std::size_t> g_localAllocations{0};
std::atomic<std::size_t> g_globalAllocations{0};
// Allocations that still succeed before every later one fails; -1: none fails.
std::atomic<long> g_localSuccesses{-1};
std::atomic<long> g_globalSuccesses{-1};

bool InjectedFailure(std::atomic<long>& successes) {
  long left = successes.load();
  while (left >= 0) {
    if (left == 0) return true;
    if (successes.compare_exchange_weak(left, left - 1)) return false;
  }
  return false;
}

// Blocks are plain heap blocks; a zero-byte request still gets a unique address, as on Windows.
void* AllocBlock(UINT flags, SIZE_T bytes, UINT zeroFlag) {
  void* data = std::malloc(bytes ? bytes : 1);
  if (data != nullptr && (flags & zeroFlag)) std::memset(data, 0, bytes);
  return data;
}

void FreeBlock(void* data) { std::free(data); }

}  // namespace

HLOCAL WINAPI LocalAlloc(UINT uFlags, SIZE_T uBytes) {
  if (InjectedFailure(g_localSuccesses)) return nullptr;
  void* p = AllocBlock(uFlags, uBytes, LMEM_ZEROINIT);
  if (p) {
    ++g_liveLocal;
    ++g_localAllocations;
  }
  return p;
}

HLOCAL WINAPI LocalFree(HLOCAL hMem) {
  if (hMem == nullptr) return nullptr;
  FreeBlock(hMem);
  --g_liveLocal;
  return nullptr;
}

// Moveable and fixed global blocks are both plain addresses here; GlobalLock returns the block.
HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes) {
  if (InjectedFailure(g_globalSuccesses)) return nullptr;
  void* p = AllocBlock(uFlags, dwBytes, GMEM_ZEROINIT);
  if (p) {
    ++g_liveGlobal;
    ++g_globalAllocations;
  }
  return p;
}

HGLOBAL WINAPI GlobalFree(HGLOBAL hMem) {
  if (hMem == nullptr) return nullptr;
  FreeBlock(hMem);
  --g_liveGlobal;
  return nullptr;
}

LPVOID WINAPI GlobalLock(HGLOBAL hMem) { return hMem; }
BOOL WINAPI GlobalUnlock(HGLOBAL) { return FALSE; }

namespace win32_testing {
std::size_t LiveLocalBlocks() { return g_liveLocal.load(); }
std::size_t LiveGlobalBlocks() { return g_liveGlobal.load(); }
std::size_t LocalAllocations() { return g_localAllocations.load(); }
std::size_t GlobalAllocations() { return g_globalAllocations.load(); }
void FailLocalAllocAfter(long successes) { g_localSuccesses = successes; }
void FailGlobalAllocAfter(long successes) { g_globalSuccesses = successes; }
}  // namespace win32_testing
