// Non-paged and paged pool with per-tag accounting and fault injection.
#include <wdm.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "internal.h"

namespace {

// Two different marks let Release tell a second free from a pointer the pool never handed out.
constexpr uint64_t kLiveMagic = 0x5a52504f4f4c4c56ull;  // block in use
constexpr uint64_t kDeadMagic = 0x5a52504f4f4c4446ull;  // block freed

// Sits directly before the pointer the caller receives. On a 64-bit host it takes 8 + 8 + 4 + 12 =
// 32 bytes, a multiple of 16, so the caller's data keeps the alignment of the heap block.
struct alignas(16) BlockHead {
  uint64_t magic;
  SIZE_T size;
  ULONG tag;
  ULONG pad[3];
};

struct PoolState {
  std::mutex lock;
  std::unordered_map<ULONG, kernel_testing::PoolTagUse> tags;
  std::vector<std::string> errors;
  long allocationIndex = 0;  // allocations attempted since the reset
  // Absolute position in the count of allocationIndex, or -1 when no failure is planned.
  long failIndex = -1;
  bool failAfter = false;
  std::size_t failSize = 0;
};

// Built on first use, so it is ready even for an allocation made while other globals are being
// constructed.
PoolState& State() {
  static PoolState state;
  return state;
}

std::string TagText(ULONG tag) {
  char text[5];
  // The lowest byte comes first: 0x656E6F4E gives 4E 6F 6E 65, "None". Unprintable bytes become
  // dots.
  for (int i = 0; i < 4; ++i) {
    char c = static_cast<char>((tag >> (8 * i)) & 0xFF);
    text[i] = (c >= 0x20 && c < 0x7F) ? c : '.';
  }
  text[4] = 0;
  return text;
}

void Release(PVOID p, bool checkTag, ULONG tag) {
  if (p == nullptr) return;
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  auto* head = static_cast<BlockHead*>(p) - 1;
  if (head->magic != kLiveMagic) {
    s.errors.push_back(head->magic == kDeadMagic ? "block freed twice" : "free of a block not from the pool");
    return;
  }
  // A wrong tag is only noted. The block is still freed and counted off under its own tag, not the
  // caller's.
  if (checkTag && head->tag != tag) {
    s.errors.push_back("block of tag " + TagText(head->tag) + " freed with tag " + TagText(tag));
  }
  auto& use = s.tags[head->tag];
  use.liveBlocks -= 1;
  use.liveBytes -= head->size;
  head->magic = kDeadMagic;
  std::free(head);
}

}  // namespace

PVOID NTAPI ExAllocatePoolWithTag(POOL_TYPE, SIZE_T NumberOfBytes, ULONG Tag) {
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  // Counted before the failure checks, so refused attempts move the index on too and a single
  // planned failure hits just once.
  long index = s.allocationIndex++;
  if (s.failIndex >= 0 && (index == s.failIndex || (s.failAfter && index > s.failIndex))) return nullptr;
  if (s.failSize != 0 && NumberOfBytes == s.failSize) return nullptr;
  // A request for zero bytes still gets one byte behind the head, so the result is a non-null
  // pointer inside the block.
  auto* head = static_cast<BlockHead*>(std::malloc(sizeof(BlockHead) + (NumberOfBytes ? NumberOfBytes : 1)));
  if (head == nullptr) return nullptr;
  head->magic = kLiveMagic;
  head->size = NumberOfBytes;
  head->tag = Tag;
  // Pool memory is not cleared: fill it so that code relying on zeroed pool shows up.
  std::memset(head + 1, 0xCD, NumberOfBytes);
  auto& use = s.tags[Tag];
  use.liveBlocks += 1;
  use.liveBytes += NumberOfBytes;
  use.allocations += 1;
  return head + 1;
}

PVOID NTAPI ExAllocatePool(POOL_TYPE PoolType, SIZE_T NumberOfBytes) {
  return ExAllocatePoolWithTag(PoolType, NumberOfBytes, 0x656E6F4E);  // "None"
}

VOID NTAPI ExFreePoolWithTag(PVOID P, ULONG Tag) { Release(P, true, Tag); }

VOID NTAPI ExFreePool(PVOID P) { Release(P, false, 0); }

namespace kernel_testing {

PoolTagUse PoolUse(ULONG tag) {
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  auto it = s.tags.find(tag);
  // An unknown tag yields zeros without adding an entry to the map.
  return it == s.tags.end() ? PoolTagUse{} : it->second;
}

std::size_t LivePoolBlocks() {
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  std::size_t n = 0;
  for (auto& [tag, use] : s.tags) n += use.liveBlocks;
  return n;
}

const std::vector<std::string>& PoolErrors() { return State().errors; }

void FailPoolAllocation(long index, bool andAllAfter) {
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  // Turns the relative index into an absolute one: after 5 attempts, index 2 becomes 7, so
  // attempts 5 and 6 pass and 7 fails.
  s.failIndex = index < 0 ? -1 : s.allocationIndex + index;
  s.failAfter = andAllAfter;
}

void FailPoolAllocationsOfSize(std::size_t bytes) {
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  // Compared with the size the caller asks for, without the head.
  s.failSize = bytes;
}

}  // namespace kernel_testing

namespace kernel_internal {

// Blocks still live at a reset are reported and forgotten (their memory is left alone: the
// test that leaked them may still point at them).
void ResetPool() {
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.tags.clear();
  s.errors.clear();
  s.allocationIndex = 0;
  s.failIndex = -1;
  s.failAfter = false;
  s.failSize = 0;
}

}  // namespace kernel_internal
