// The memory of the process that sent the current request, as far as the tests declared it.
#include <wdm.h>

#include <cstring>
#include <mutex>

#include "internal.h"

namespace {

// Covers base up to, but not including, base + size. The memory itself belongs to whoever declared
// it.
struct Region {
  uintptr_t base;
  std::size_t size;
};

struct ClientState {
  std::mutex lock;
  std::vector<Region> regions;
  bool copyMemoryPresent = true;
};

ClientState& State() {
  static ClientState state;
  return state;
}

// Bytes readable from address on, within one declared region.
std::size_t Readable(ClientState& s, uintptr_t address) {
  for (auto& r : s.regions) {
    // Subtracting from the address avoids the overflow that base + size could have near the top of
    // the address space. For base 0x1000 and size 0x100, address 0x10F0 leaves 0x10 bytes.
    // Adjacent regions are not joined.
    if (address >= r.base && address - r.base < r.size) return r.size - (address - r.base);
  }
  return 0;
}

}  // namespace

// The host has no split between user and kernel addresses; readability is what the tests declared.
PVOID MmHighestUserAddress = reinterpret_cast<PVOID>(~static_cast<uintptr_t>(0));

// Copies the readable start of the range and reports how far it got. Asking for 0x20 bytes where
// 0x10 are readable copies 0x10 and answers STATUS_ACCESS_VIOLATION, so a caller must not take
// failure to mean an untouched target. A request for zero bytes succeeds at any address.
NTSTATUS NTAPI MmCopyMemory(PVOID TargetAddress, MM_COPY_ADDRESS SourceAddress, SIZE_T NumberOfBytes, ULONG Flags,
                            PSIZE_T NumberOfBytesTransferred) {
  // Set first so that the early return reports zero as well.
  if (NumberOfBytesTransferred != nullptr) *NumberOfBytesTransferred = 0;
  if (Flags != MM_COPY_MEMORY_VIRTUAL || TargetAddress == nullptr) return STATUS_INVALID_PARAMETER;
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  auto source = reinterpret_cast<uintptr_t>(SourceAddress.VirtualAddress);
  std::size_t readable = Readable(s, source);
  std::size_t n = readable < NumberOfBytes ? readable : NumberOfBytes;
  if (n > 0) std::memcpy(TargetAddress, SourceAddress.VirtualAddress, n);
  if (NumberOfBytesTransferred != nullptr) *NumberOfBytesTransferred = n;
  return n == NumberOfBytes ? STATUS_SUCCESS : STATUS_ACCESS_VIOLATION;
}

// Length counts bytes, hence the division. The name must match in case. The presence flag affects
// only this lookup: a direct call to MmCopyMemory works regardless.
PVOID NTAPI MmGetSystemRoutineAddress(PUNICODE_STRING SystemRoutineName) {
  if (SystemRoutineName == nullptr || SystemRoutineName->Buffer == nullptr) return nullptr;
  std::string name = kernel_testing::Narrow(SystemRoutineName->Buffer, SystemRoutineName->Length / sizeof(WCHAR));
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  if (name == "MmCopyMemory" && s.copyMemoryPresent) return reinterpret_cast<PVOID>(&MmCopyMemory);
  return nullptr;
}

namespace kernel_testing {

void SetMmCopyMemoryPresent(bool present) {
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.copyMemoryPresent = present;
}

void MapClientMemory(const void* base, std::size_t size) {
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.regions.push_back({reinterpret_cast<uintptr_t>(base), size});
}

// Removes every region declared with exactly this base; an address inside a region matches
// nothing.
void UnmapClientMemory(const void* base) {
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  std::erase_if(s.regions, [&](const Region& r) { return r.base == reinterpret_cast<uintptr_t>(base); });
}

}  // namespace kernel_testing

namespace kernel_internal {

void ResetClientMemory() {
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.regions.clear();
  s.copyMemoryPresent = true;
}

}  // namespace kernel_internal
