// Test-side view of the kernel stand-in: what the driver did, and settings a test chooses.
// Not part of the Windows interface; deliverable sources never include it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kernel/types.h"

namespace kernel_testing {

// Puts every part of the stand-in back into its start state (empty registry, empty pool
// accounting, no links, interfaces, work items, files or debug output; clock at 0).
void ResetAll();

// ---- pool ----
struct PoolTagUse {
  std::size_t liveBlocks = 0;
  std::size_t liveBytes = 0;
  std::size_t allocations = 0;  // successful allocations since the reset
};
PoolTagUse PoolUse(ULONG tag);
std::size_t LivePoolBlocks();  // all tags
// Misuse seen by the pool (foreign pointer, double free, tag mismatch), one line each.
const std::vector<std::string>& PoolErrors();
// Makes allocations fail: the one with the given index (0 = the next one) or every one from
// it on. A negative index turns failing off.
void FailPoolAllocation(long index, bool andAllAfter = false);
// Makes allocations of exactly this size fail (0 = off).
void FailPoolAllocationsOfSize(std::size_t bytes);

// ---- registry ----
// Keys are absolute paths such as "\Registry\MACHINE\SOFTWARE\KW\ZR372"; names are compared
// without regard to case.
void CreateRegistryKey(const std::string& path);
bool RegistryKeyExists(const std::string& path);
void SetRegistryDword(const std::string& path, const std::string& name, uint32_t value);
void SetRegistryValue(const std::string& path, const std::string& name, ULONG type, const std::vector<uint8_t>& data);
void DeleteRegistryValue(const std::string& path, const std::string& name);
std::optional<uint32_t> RegistryDword(const std::string& path, const std::string& name);
std::optional<ULONG> RegistryValueType(const std::string& path, const std::string& name);
std::vector<std::string> RegistryValueNames(const std::string& path);
struct RegistryWrite {
  std::string path;
  std::string name;
  ULONG type;
  std::vector<uint8_t> data;
  uint32_t Dword() const;
};
// Every RtlWriteRegistryValue since the reset, in order, failed ones included.
const std::vector<RegistryWrite>& RegistryWrites();
void ClearRegistryWrites();
void FailRegistryWrites(bool fail);
// Writes refused since the reset (while FailRegistryWrites was on).
std::size_t FailedRegistryWrites();
void FailRegistryQueries(bool fail);

// ---- symbolic links and device interfaces ----
std::map<std::string, std::string> SymbolicLinks();  // link -> target
void FailSymbolicLinkCreation(bool fail);
struct DeviceInterface {
  std::string link;
  GUID classGuid;
  void* physicalDeviceObject;
  bool enabled;
};
std::vector<DeviceInterface> DeviceInterfaces();

// ---- work queue ----
std::size_t QueuedWorkItems();
// Runs the items queued at the time of the call, in order, on the calling thread; items they
// queue wait for the next call. Returns the number run.
std::size_t RunQueuedWorkItems();
// Number of ExQueueWorkItem and IoQueueWorkItem calls per queue type since the reset.
std::size_t WorkItemsQueued(int queueType);
// Work item routines running now (on any thread).
std::size_t RunningWorkItems();
// I/O work items allocated and not yet freed.
std::size_t LiveIoWorkItems();
// Misuse of I/O work items (queued twice, freed while queued, unknown item), one line each.
std::vector<std::string> WorkItemErrors();

// ---- virtual time ----
// Virtual time in 100-ns units since the reset. Delays advance it; every read of the
// performance counter advances it by the counter step.
int64_t Now();
double NowMs();
void SetCounterStep(int64_t step100ns);
constexpr int64_t kPerformanceFrequency = 3579545;
// Total time spent in KeDelayExecutionThread since the reset, and the single delays.
const std::vector<int64_t>& Delays();
// A hook run instead of advancing the clock for a delay (for schedulers); nullptr removes it.
void SetDelayHook(std::function<void(int64_t interval100ns)> hook);
void AdvanceClock(int64_t step100ns);

// ---- files under "\SystemRoot" ----
// The host folder that stands for "\SystemRoot" (made fresh by ResetAll).
std::string SystemRootFolder();
// The host path of a kernel path such as "\SystemRoot\twain_32\snapraw.dat".
std::string HostPath(const std::string& kernelPath);
std::size_t OpenFileHandles();
void FailFileWrites(bool fail);
// Makes ZwCreateFile refuse every file with STATUS_ACCESS_DENIED, as a read-only or full disk
// or a denying access list would.
void FailFileCreation(bool fail);

// ---- debugger output ----
const std::vector<std::string>& DebugOutput();

// ---- memory of the requesting process ----
// Declares [base, base + size) readable by MmCopyMemory; anything else is unreadable.
void MapClientMemory(const void* base, std::size_t size);
void UnmapClientMemory(const void* base);
// Whether MmGetSystemRoutineAddress finds MmCopyMemory (true unless set): false plays a system
// before Windows 8.1.
void SetMmCopyMemoryPresent(bool present);

// ---- processor ----
// What ExIsProcessorFeaturePresent reports for MMX (true unless set).
void SetMmxPresent(bool present);

// ---- text helpers ----
std::string Narrow(const WCHAR* text, std::size_t length);
std::u16string Widen(const std::string& text);

}  // namespace kernel_testing
