// The kernel stand-in itself: pool accounting, registry, virtual time, work queue, files,
// names and caller memory behave as the driver expects of Windows.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include <wdm.h>

#include "kernel/testing.h"

namespace {

// Every test starts from a reset kernel, which is why the tests can expect exact counts and clock
// values whatever ran before them.
class Kernel : public ::testing::Test {
 protected:
  void SetUp() override { kernel_testing::ResetAll(); }
};

TEST_F(Kernel, PoolAccountsByTagAndReportsMisuse) {
  // Four equal bytes each, so a tag reads the same in either byte order; tagA spells the AAAA
  // looked for in the error text below.
  constexpr ULONG tagA = 0x41414141, tagB = 0x42424242;
  void* a = ExAllocatePoolWithTag(NonPagedPool, 100, tagA);
  void* b = ExAllocatePoolWithTag(PagedPool, 7, tagB);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(kernel_testing::PoolUse(tagA).liveBlocks, 1u);
  EXPECT_EQ(kernel_testing::PoolUse(tagA).liveBytes, 100u);
  EXPECT_EQ(kernel_testing::LivePoolBlocks(), 2u);
  // Fresh memory has to hold something other than 0, so that code relying on zeroed pool shows up
  // in tests.
  EXPECT_NE(static_cast<uint8_t*>(a)[0], 0) << "pool memory is not zeroed";
  ExFreePoolWithTag(a, tagB);  // wrong tag: freed, but reported
  ExFreePool(b);
  EXPECT_EQ(kernel_testing::LivePoolBlocks(), 0u);
  // Only the free with the wrong tag is reported; ExFreePool names no tag and so cannot mismatch.
  ASSERT_EQ(kernel_testing::PoolErrors().size(), 1u);
  EXPECT_NE(kernel_testing::PoolErrors()[0].find("AAAA"), std::string::npos);
}

TEST_F(Kernel, PoolFaultInjection) {
  // The argument is the number of allocations let through before a single failure: with 1 the
  // first succeeds, the second fails and the third succeeds again.
  kernel_testing::FailPoolAllocation(1);
  void* first = ExAllocatePoolWithTag(NonPagedPool, 8, 1);
  void* second = ExAllocatePoolWithTag(NonPagedPool, 8, 1);
  void* third = ExAllocatePoolWithTag(NonPagedPool, 8, 1);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(second, nullptr);
  EXPECT_NE(third, nullptr);
  kernel_testing::FailPoolAllocationsOfSize(16);
  EXPECT_EQ(ExAllocatePoolWithTag(NonPagedPool, 16, 1), nullptr);
  ExFreePoolWithTag(first, 1);
  ExFreePoolWithTag(third, 1);
  // Failed requests do not count: of the four made with this tag, only the first and third were
  // served.
  EXPECT_EQ(kernel_testing::PoolUse(1).allocations, 2u);
}

TEST_F(Kernel, RegistryWritesNeedAnInstalledKeyAndDirectQueriesKeepMissingTargets) {
  const char16_t* key = u"\\Registry\\MACHINE\\SOFTWARE\\Test";
  ULONG v = 7;
  EXPECT_EQ(RtlWriteRegistryValue(RTL_REGISTRY_ABSOLUTE, key, u"A", REG_DWORD, &v, 4), STATUS_OBJECT_NAME_NOT_FOUND);
  // Created in lower case but written and read in mixed case: key names compare without regard to
  // case, and so do value names, as the lookup of "a" for "A" shows.
  kernel_testing::CreateRegistryKey("\\registry\\machine\\software\\test");
  EXPECT_EQ(RtlWriteRegistryValue(RTL_REGISTRY_ABSOLUTE, key, u"A", REG_DWORD, &v, 4), STATUS_SUCCESS);
  EXPECT_EQ(kernel_testing::RegistryDword("\\Registry\\MACHINE\\SOFTWARE\\Test", "a"), 7u);
  // The log holds attempts, not successes: the write refused before the key existed is one of the
  // two.
  EXPECT_EQ(kernel_testing::RegistryWrites().size(), 2u);
  int32_t a = -1, missing = -1;
  // The third entry stays zeroed and ends the table; without it the query would run past the
  // array.
  RTL_QUERY_REGISTRY_TABLE table[3] = {};
  table[0] = {nullptr, RTL_QUERY_REGISTRY_DIRECT, const_cast<PWSTR>(u"A"), &a, REG_NONE, nullptr, 0};
  table[1] = {nullptr, RTL_QUERY_REGISTRY_DIRECT, const_cast<PWSTR>(u"Missing"), &missing, REG_NONE, nullptr, 0};
  EXPECT_EQ(RtlQueryRegistryValues(RTL_REGISTRY_ABSOLUTE, key, table, nullptr, nullptr), STATUS_SUCCESS);
  EXPECT_EQ(a, 7);
  // REG_NONE gives no default, so a missing value counts as success and the target keeps its
  // starting value. A caller has to set its defaults before the query.
  EXPECT_EQ(missing, -1);
  kernel_testing::FailRegistryWrites(true);
  EXPECT_FALSE(NT_SUCCESS(RtlWriteRegistryValue(RTL_REGISTRY_ABSOLUTE, key, u"A", REG_DWORD, &v, 4)));
}

// Direct entries as Windows serves them: a string value is written into the target as a
// UNICODE_STRING (allocated when it has no buffer), and the type check refuses a value of
// another type without touching the target.
TEST_F(Kernel, DirectQueriesTakeStringTargetsAsCountedStringsUnlessTypeChecked) {
  const char16_t* key = u"\\Registry\\MACHINE\\SOFTWARE\\Test";
  kernel_testing::CreateRegistryKey("\\Registry\\MACHINE\\SOFTWARE\\Test");
  // Six bytes: "ab" in UTF-16 and a two-byte terminator. The Length expected below is 4, since a
  // counted string leaves the terminator out.
  kernel_testing::SetRegistryValue("\\Registry\\MACHINE\\SOFTWARE\\Test", "Text", REG_SZ, {'a', 0, 'b', 0, 0, 0});
  kernel_testing::SetRegistryDword("\\Registry\\MACHINE\\SOFTWARE\\Test", "Number", 9);
  // Zeroed on purpose: a null Buffer asks the query to allocate one, which then belongs to the
  // caller and is released with RtlFreeUnicodeString.
  UNICODE_STRING text{};
  RTL_QUERY_REGISTRY_TABLE table[2] = {};
  table[0] = {nullptr, RTL_QUERY_REGISTRY_DIRECT, const_cast<PWSTR>(u"Text"), &text, REG_NONE, nullptr, 0};
  ASSERT_EQ(RtlQueryRegistryValues(RTL_REGISTRY_ABSOLUTE, key, table, nullptr, nullptr), STATUS_SUCCESS);
  ASSERT_NE(text.Buffer, nullptr);
  EXPECT_EQ(text.Length, 4u);
  EXPECT_EQ(kernel_testing::Narrow(text.Buffer, text.Length / 2), "ab");
  RtlFreeUnicodeString(&text);
  struct Case {
    const char16_t* name;
    NTSTATUS status;
    int32_t value;
  };
  // A value of -1 means the target was left alone. That happens both on a type mismatch, which
  // fails, and on a missing value, which succeeds, so the status alone does not tell whether a
  // value was read.
  const Case cases[] = {{u"Text", STATUS_OBJECT_TYPE_MISMATCH, -1}, {u"Number", STATUS_SUCCESS, 9}, {u"Missing", STATUS_SUCCESS, -1}};
  for (const Case& c : cases) {
    int32_t value = -1;
    // The expected type goes into the high bits of the default type field, while the low part
    // stays REG_NONE for no default.
    table[0] = {nullptr, RTL_QUERY_REGISTRY_DIRECT | RTL_QUERY_REGISTRY_TYPECHECK, const_cast<PWSTR>(c.name), &value,
                (REG_DWORD << RTL_QUERY_REGISTRY_TYPECHECK_SHIFT) | REG_NONE, nullptr, 0};
    EXPECT_EQ(RtlQueryRegistryValues(RTL_REGISTRY_ABSOLUTE, key, table, nullptr, nullptr), c.status);
    EXPECT_EQ(value, c.value);
  }
}

TEST_F(Kernel, DelaysAndTheCounterRunOnTheVirtualClock) {
  LARGE_INTEGER interval;
  // Negative means relative to now, in units of 100 ns: 20000000 units are 2 seconds. The test
  // does not really wait; only the virtual clock moves.
  interval.QuadPart = -20000000;
  KeDelayExecutionThread(KernelMode, FALSE, &interval);
  EXPECT_EQ(kernel_testing::Now(), 20000000);
  LARGE_INTEGER frequency;
  // Each query moves the clock by 100 units, so two in a row differ even when nothing else lets
  // time pass, and a loop polling the counter gets ahead. From 20000000 the second query arrives
  // at 20000200.
  LARGE_INTEGER c1 = KeQueryPerformanceCounter(&frequency);
  LARGE_INTEGER c2 = KeQueryPerformanceCounter(nullptr);
  EXPECT_EQ(frequency.QuadPart, kernel_testing::kPerformanceFrequency);
  EXPECT_GT(c2.QuadPart, c1.QuadPart);
  // Two seconds and two counter steps of 10 microseconds.
  EXPECT_EQ(c2.QuadPart, (20000200LL * kernel_testing::kPerformanceFrequency) / 10000000);
}

TEST_F(Kernel, WorkItemsRunWhenTheTestSays) {
  // Static because a lambda has to be free of captures to serve as a plain routine pointer; it is
  // set again below since statics outlive a test run.
  static int runs;
  runs = 0;
  WORK_QUEUE_ITEM item;
  ExInitializeWorkItem(&item, [](PVOID p) { runs += *static_cast<int*>(p); }, &runs);
  static int one = 1;
  // Replaces the parameter given at initialization. With &runs the routine would add 0 to 0 and
  // runs would stay 0, so the 1 expected later shows that the new parameter was used.
  item.Parameter = &one;
  ExQueueWorkItem(&item, DelayedWorkQueue);
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(kernel_testing::QueuedWorkItems(), 1u);
  EXPECT_EQ(kernel_testing::RunQueuedWorkItems(), 1u);
  EXPECT_EQ(runs, 1);
  // This total still counts an item that has already run, unlike QueuedWorkItems, which counts
  // those waiting.
  EXPECT_EQ(kernel_testing::WorkItemsQueued(DelayedWorkQueue), 1u);
}

// An I/O work item holds its device object while it is queued and while its routine runs;
// queuing it twice or freeing it while queued is misuse, freeing it from its own routine is not.
TEST_F(Kernel, IoWorkItemsHoldTheirDeviceAndReportMisuse) {
  static DEVICE_OBJECT device;
  static LONG referencesSeen;
  device = DEVICE_OBJECT{};
  // No real reference count is expected to be -1, so this value would show that the routine never
  // ran.
  referencesSeen = -1;
  PIO_WORKITEM item = IoAllocateWorkItem(&device);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(kernel_testing::LiveIoWorkItems(), 1u);
  // Gets its own item as context and frees it, so the device reference has to outlast the item.
  auto routine = [](PDEVICE_OBJECT d, PVOID context) {
    referencesSeen = d->ReferenceCount;
    IoFreeWorkItem(static_cast<PIO_WORKITEM>(context));
  };
  IoQueueWorkItem(item, routine, DelayedWorkQueue, item);
  EXPECT_EQ(device.ReferenceCount, 1);
  // Both misuses are reported and otherwise ignored: the item stays queued once, runs once and is
  // still alive for its routine to free. The count of queued items at the end therefore stays 1.
  IoQueueWorkItem(item, routine, DelayedWorkQueue, item);
  IoFreeWorkItem(item);
  EXPECT_EQ(kernel_testing::WorkItemErrors(),
            (std::vector<std::string>{"work item queued again before it ran", "work item freed while it is queued"}));
  EXPECT_EQ(kernel_testing::RunQueuedWorkItems(), 1u);
  EXPECT_EQ(referencesSeen, 1);
  EXPECT_EQ(device.ReferenceCount, 0);
  EXPECT_EQ(kernel_testing::LiveIoWorkItems(), 0u);
  EXPECT_EQ(kernel_testing::WorkItemsQueued(DelayedWorkQueue), 1u);
}

// A wait for an event lets the queued work items run until one of them sets it; with a
// timeout and nothing left to run it ends when the time is up.
TEST_F(Kernel, WaitingForAnEventRunsTheWorkItemsThatSetIt) {
  static KEVENT event;
  static int passes;
  passes = 0;
  static DEVICE_OBJECT device;
  device = DEVICE_OBJECT{};
  static PIO_WORKITEM item;
  item = IoAllocateWorkItem(&device);
  KeInitializeEvent(&event, NotificationEvent, FALSE);
  // A named static function, so that the routine can queue itself again. Passes 1 and 2 requeue
  // the item and pass 3 sets the event instead, which leaves nothing queued.
  struct Worker {
    static VOID NTAPI Pass(PDEVICE_OBJECT, PVOID) {
      if (++passes == 3) {
        KeSetEvent(&event, IO_NO_INCREMENT, FALSE);
        return;
      }
      IoQueueWorkItem(item, Pass, DelayedWorkQueue, nullptr);
    }
  };
  IoQueueWorkItem(item, Worker::Pass, DelayedWorkQueue, nullptr);
  // Without a timeout only the event can end this wait, so it has to run the queue itself,
  // including items queued during the wait.
  EXPECT_EQ(KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, nullptr), STATUS_SUCCESS);
  EXPECT_EQ(passes, 3);
  EXPECT_EQ(KeReadStateEvent(&event), 1);  // a notification event stays set
  // Allowed here because the third pass did not requeue the item; the check for work item errors
  // at the end depends on that.
  IoFreeWorkItem(item);
  KEVENT other;
  KeInitializeEvent(&other, SynchronizationEvent, FALSE);
  LARGE_INTEGER timeout;
  timeout.QuadPart = -5000000;
  int64_t before = kernel_testing::Now();
  // With an empty queue the clock jumps by the whole timeout, 5000000 units or half a second.
  EXPECT_EQ(KeWaitForSingleObject(&other, Executive, KernelMode, FALSE, &timeout), STATUS_TIMEOUT);
  EXPECT_EQ(kernel_testing::Now() - before, 5000000);
  // Set before the wait begins, so the wait succeeds at once although a timeout is given.
  KeSetEvent(&other, IO_NO_INCREMENT, FALSE);
  EXPECT_EQ(KeWaitForSingleObject(&other, Executive, KernelMode, FALSE, &timeout), STATUS_SUCCESS);
  EXPECT_EQ(KeReadStateEvent(&other), 0);  // a synchronization event is reset by the wait
  EXPECT_TRUE(kernel_testing::WorkItemErrors().empty());
}

// Opens for synchronous writing and creates the file or empties an existing one. On success the
// caller owns the handle and must close it with ZwClose.
NTSTATUS CreateFile(const char16_t* path, HANDLE* file) {
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, path);
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
  IO_STATUS_BLOCK io;
  return ZwCreateFile(file, SYNCHRONIZE | FILE_WRITE_DATA, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL, 0,
                      FILE_OVERWRITE_IF, FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
}

TEST_F(Kernel, FilesLiveInTheSystemRootSandbox) {
  HANDLE file = nullptr;
  // A missing folder, a step above the root and a path outside \SystemRoot all give the same
  // status, so the caller cannot tell them apart.
  EXPECT_EQ(CreateFile(u"\\SystemRoot\\nofolder\\x.dat", &file), STATUS_OBJECT_PATH_NOT_FOUND);
  EXPECT_EQ(CreateFile(u"\\SystemRoot\\..\\x.dat", &file), STATUS_OBJECT_PATH_NOT_FOUND);
  EXPECT_EQ(CreateFile(u"\\??\\C:\\x.dat", &file), STATUS_OBJECT_PATH_NOT_FOUND);
  ASSERT_EQ(CreateFile(u"\\SystemRoot\\x.dat", &file), STATUS_SUCCESS);
  char data[5] = "abcd";
  IO_STATUS_BLOCK io;
  LARGE_INTEGER offset;
  offset.QuadPart = 0;
  EXPECT_EQ(ZwWriteFile(file, nullptr, nullptr, nullptr, &io, data, 4, &offset, nullptr), STATUS_SUCCESS);
  EXPECT_EQ(io.Information, 4u);
  EXPECT_EQ(ZwClose(file), STATUS_SUCCESS);
  EXPECT_EQ(kernel_testing::OpenFileHandles(), 0u);
  // Read from the host's side after the close, which shows that the data reached a real file.
  std::ifstream in(kernel_testing::HostPath("\\SystemRoot\\x.dat"), std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "abcd");
  // A closed handle is no longer valid, so a double close is noticed.
  EXPECT_EQ(ZwClose(file), STATUS_INVALID_HANDLE);
}

TEST_F(Kernel, LinksAndInterfaces) {
  UNICODE_STRING link, target;
  RtlInitUnicodeString(&link, u"\\DosDevices\\X");
  RtlInitUnicodeString(&target, u"\\Device\\X");
  EXPECT_EQ(IoCreateSymbolicLink(&link, &target), STATUS_SUCCESS);
  EXPECT_EQ(IoCreateSymbolicLink(&link, &target), STATUS_OBJECT_NAME_COLLISION);
  EXPECT_EQ(kernel_testing::SymbolicLinks().at("\\DosDevices\\X"), "\\Device\\X");
  EXPECT_EQ(IoDeleteSymbolicLink(&link), STATUS_SUCCESS);
  DEVICE_OBJECT pdo{};
  GUID g = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  // Registration allocates the name's buffer and the caller frees it; the pool check at the end
  // would catch a leak.
  UNICODE_STRING name{};
  ASSERT_EQ(IoRegisterDeviceInterface(&pdo, &g, nullptr, &name), STATUS_SUCCESS);
  EXPECT_EQ(IoSetDeviceInterfaceState(&name, TRUE), STATUS_SUCCESS);
  EXPECT_TRUE(kernel_testing::DeviceInterfaces().at(0).enabled);
  RtlFreeUnicodeString(&name);
  EXPECT_EQ(kernel_testing::LivePoolBlocks(), 0u);
}

TEST_F(Kernel, CallerMemoryIsReadOnlyWhereDeclared) {
  uint8_t client[64];
  for (int i = 0; i < 64; ++i) client[i] = static_cast<uint8_t>(i);
  uint8_t out[64] = {};
  MM_COPY_ADDRESS source;
  source.VirtualAddress = client;
  // A value no copy here can produce, so the 0 expected after the failure shows that the count is
  // written on errors too.
  SIZE_T copied = 99;
  // The array is ordinary memory of this process, yet the copy fails: only ranges declared with
  // MapClientMemory count as readable.
  EXPECT_EQ(MmCopyMemory(out, source, 16, MM_COPY_MEMORY_VIRTUAL, &copied), STATUS_ACCESS_VIOLATION);
  EXPECT_EQ(copied, 0u);
  kernel_testing::MapClientMemory(client, 32);
  EXPECT_EQ(MmCopyMemory(out, source, 32, MM_COPY_MEMORY_VIRTUAL, &copied), STATUS_SUCCESS);
  EXPECT_EQ(std::memcmp(out, client, 32), 0);
  // One byte past the mapped 32: the call fails but still reports the 32 bytes before the
  // boundary, so a failed copy can be a partial one.
  EXPECT_EQ(MmCopyMemory(out, source, 33, MM_COPY_MEMORY_VIRTUAL, &copied), STATUS_ACCESS_VIOLATION);
  EXPECT_EQ(copied, 32u);
}

TEST_F(Kernel, MmCopyMemoryIsFoundByNameUnlessTheSystemLacksIt) {
  auto lookUp = [](const std::u16string& text) {
    std::u16string copy = text;
    UNICODE_STRING name;
    // Length is in bytes, not characters: the 12 characters of MmCopyMemory give 24.
    name.Length = static_cast<USHORT>(copy.size() * sizeof(WCHAR));
    name.MaximumLength = name.Length;
    name.Buffer = copy.data();  // not terminated: only Length counts
    return MmGetSystemRoutineAddress(&name);
  };
  EXPECT_EQ(lookUp(u"MmCopyMemory"), reinterpret_cast<PVOID>(&MmCopyMemory));
  // One name longer and one shorter than the real one, so a comparison that accepts a prefix in
  // either direction fails here.
  EXPECT_EQ(lookUp(u"MmCopyMemoryX"), nullptr);
  EXPECT_EQ(lookUp(u"MmCopyMem"), nullptr);
  kernel_testing::SetMmCopyMemoryPresent(false);
  EXPECT_EQ(lookUp(u"MmCopyMemory"), nullptr);
  // A reset also brings the routine back, so its absence cannot leak into the next test.
  kernel_testing::ResetAll();
  EXPECT_EQ(lookUp(u"MmCopyMemory"), reinterpret_cast<PVOID>(&MmCopyMemory));
}

}  // namespace
