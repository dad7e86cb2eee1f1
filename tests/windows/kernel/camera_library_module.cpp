// zr415cmd.sys for the Wine run of zr415.sys: the camera library (platform/usbcamd) with the
// simulated camera, and a control device through which a test program drives one camera's
// life: the part the Stream class and a capture client play on Windows. The library's entry,
// called by zr415.sys's DriverEntry, registers the driver as the library does and, as the
// Stream class does on Windows, takes the driver object's dispatch and unload routines.
#include <usbcamdi.h>

#include <cstring>
#include <list>
#include <memory>

#include "simcam/packets.h"
#include "streamclass/testing.h"
#include "tests/windows/kernel/camera_session.h"
#include "tests/windows/kernel/control.h"
#include "tests/windows/kernel/module_runtime.h"

extern "C" {
// User-mode routines declared by hand beside the kernel headers. They can be imported here because
// Wine runs drivers inside a user process.
__declspec(dllimport) void* __stdcall GetModuleHandleA(const char* name);
__declspec(dllimport) int __stdcall VirtualProtect(void* address, SIZE_T size, unsigned long protection,
                                                   unsigned long* old);
__declspec(dllimport) int __stdcall QueryPerformanceCounter(LARGE_INTEGER* count);
__declspec(dllimport) int __stdcall QueryPerformanceFrequency(LARGE_INTEGER* frequency);
ULONG StreamClassTestCompletionCount(const void* srb);
void StreamClassTestInitialize();
}

// The library's own entry (platform/usbcamd), renamed at its compilation.
extern "C" ULONG NTAPI LibraryDriverEntry(PVOID Context1, PVOID Context2, ULONG DeviceContextSize, ULONG FrameContextSize,
                               PADAPTER_RECEIVE_PACKET_ROUTINE ReceivePacket);

namespace kernel_testing {

int64_t Now() {
  LARGE_INTEGER count, frequency;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  // The result is in units of 100 ns, like kernel times: 6,000,000 counts at 3,000,000 per second
  // give 20,000,000, or 2 seconds. The product is made in double because count * 10^7 would
  // overflow 64 bits above about 9.2 * 10^11 counts.
  return static_cast<int64_t>(static_cast<double>(count.QuadPart) * 1e7 / static_cast<double>(frequency.QuadPart));
}

}  // namespace kernel_testing

namespace streamclass_testing {

std::size_t CompletionCount(const HW_STREAM_REQUEST_BLOCK* srb) { return StreamClassTestCompletionCount(srb); }

}  // namespace streamclass_testing

namespace {

PDRIVER_OBJECT gDriver = nullptr;
PDEVICE_OBJECT gControl = nullptr;
// Created by kStart together with the session and deleted with it after a completed kRemove.
PDEVICE_OBJECT gBus = nullptr;
// The one camera session, or null. Its presence decides which control codes Step() accepts.
camera_session::Session* gSession = nullptr;
UNICODE_STRING gControlName;
UNICODE_STRING gControlLink;

// Smallest output buffer a control request may bring; sample data follows the reply at this
// offset.
constexpr ULONG kReplySize = sizeof(control::ControlReply);

// The driver's pool, counted: its imports of ExAllocatePoolWithTag and ExFreePoolWithTag are
// pointed at these, which count the blocks of its tag and pass the calls on.
constexpr ULONG kDriverPoolTag = 0x206D6457;  // "Wdm "
using AllocateRoutine = PVOID(NTAPI*)(POOL_TYPE, SIZE_T, ULONG);
using FreeRoutine = VOID(NTAPI*)(PVOID, ULONG);
// The real pool routines, read from the driver's import slots before those are overwritten. Null
// means that the slot was not found.
AllocateRoutine gAllocate = nullptr;
FreeRoutine gFree = nullptr;
// Changed with interlocked operations, since the driver may allocate and free on several threads
// at once.
volatile LONG gDriverPoolBlocks = 0;

PVOID NTAPI CountedAllocate(POOL_TYPE type, SIZE_T size, ULONG tag) {
  PVOID block = gAllocate(type, size, tag);
  // A failed allocation is not counted, as no free will follow it.
  if (block != nullptr && tag == kDriverPoolTag) InterlockedIncrement(&gDriverPoolBlocks);
  return block;
}

VOID NTAPI CountedFree(PVOID block, ULONG tag) {
  // The count balances only when a block is freed with the tag it was allocated with.
  if (block != nullptr && tag == kDriverPoolTag) InterlockedDecrement(&gDriverPoolBlocks);
  gFree(block, tag);
}

template <typename T>
T At(uint8_t* base, ULONG offset) {
  T value;
  // Copying the bytes avoids reading through a pointer that may not be aligned for T.
  std::memcpy(&value, base + offset, sizeof value);
  return value;
}

// Points the driver image's imports of the two pool routines from ntoskrnl.exe at the counting
// ones (walking its import directory as the loader did). False when they are not found.
bool CountDriverPool(const char* image) {
  // The module is already mapped, so the image-relative offsets in its headers can be added
  // directly to this base.
  auto* base = static_cast<uint8_t*>(GetModuleHandleA(image));
  if (base == nullptr) return false;
  const ULONG nt = At<ULONG>(base, 0x3C);
  // The optional header starts after the 4-byte signature and the 20-byte file header, hence 24.
  const bool wide = At<uint16_t>(base, nt + 24) == 0x20B;  // PE32+
  // The directory table lies 112 bytes into a PE32+ optional header and 96 into a PE32 one; 8 more
  // skip the export entry to reach the import entry. With nt = 0x80 in a 64-bit image the offset
  // is 128 + 24 + 112 + 8 = 272.
  const ULONG imports = At<ULONG>(base, nt + 24 + (wide ? 112 : 96) + 8);
  int found = 0;
  // One 20-byte descriptor per imported module, with the offset of the module's name at 12; a zero
  // there ends the table.
  for (ULONG d = imports; At<ULONG>(base, d + 12) != 0; d += 20) {
    if (_stricmp(reinterpret_cast<const char*>(base + At<ULONG>(base, d + 12)), "ntoskrnl.exe") != 0) continue;
    // Two parallel arrays: the first keeps the names, the second holds the addresses the loader
    // filled in. They are stepped together, so a name found at one index belongs to the slot at
    // the same index.
    ULONG names = At<ULONG>(base, d);
    ULONG slots = At<ULONG>(base, d + 16);
    for (;; names += sizeof(ULONG_PTR), slots += sizeof(ULONG_PTR)) {
      ULONG_PTR entry = At<ULONG_PTR>(base, names);
      if (entry == 0) break;
      // The top bit, 63 or 31 by pointer size, marks an import by number, which has no name to
      // compare.
      if ((entry >> (sizeof(ULONG_PTR) * 8 - 1)) != 0) continue;  // by ordinal
      // The name follows a 2-byte hint.
      const char* name = reinterpret_cast<const char*>(base + entry + 2);
      void* slot = base + slots;
      void* replacement = nullptr;
      if (std::strcmp(name, "ExAllocatePoolWithTag") == 0) {
        // Saved before the slot is overwritten, so CountedAllocate has a routine to pass on to
        // from its first call.
        gAllocate = At<AllocateRoutine>(base, slots);
        replacement = reinterpret_cast<void*>(&CountedAllocate);
      } else if (std::strcmp(name, "ExFreePoolWithTag") == 0) {
        gFree = At<FreeRoutine>(base, slots);
        replacement = reinterpret_cast<void*>(&CountedFree);
      }
      if (replacement == nullptr) continue;
      unsigned long old = 0;
      // Import slots may lie in read-only memory, so the page is opened for the write and then
      // given its former protection back.
      VirtualProtect(slot, sizeof(void*), 0x04, &old);  // PAGE_READWRITE
      std::memcpy(slot, &replacement, sizeof replacement);
      VirtualProtect(slot, sizeof(void*), old, &old);
      found += 1;
    }
  }
  // Both routines are needed: with one alone the count would only rise or only fall.
  return found == 2;
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  out.insert(out.end(), reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + 4);
}

bool GetU32(const uint8_t*& p, const uint8_t* end, uint32_t& v) {
  // On a short input neither p nor v changes, so p never passes the end.
  if (end - p < 4) return false;
  std::memcpy(&v, p, 4);
  p += 4;
  return true;
}

// Camera frames as the test program sends them: their number, then each its length and bytes.
bool ReadFrames(const uint8_t* p, const uint8_t* end, std::vector<std::vector<uint8_t>>& frames) {
  uint32_t count = 0;
  // An empty list is refused. StreamFor() and the kUnplug step rely on this when they take the
  // first frame without a check.
  if (!GetU32(p, end, count) || count == 0) return false;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t length = 0;
    // The length comes from the sender, so it is held against the bytes left before anything is
    // copied. The input 1, 3, aa bb cc, with both numbers as 32-bit words, is one frame of three
    // bytes.
    if (!GetU32(p, end, length) || static_cast<uint32_t>(end - p) < length) return false;
    frames.emplace_back(p, p + length);
    p += length;
  }
  return true;
}

// Frames for a while of real time, with the stills the camera is asked for, so that the poll
// worker (once a second) sees the hand-shake's requests and the stills they bring.
NTSTATUS StreamFor(camera_session::Session& s, uint32_t milliseconds, int32_t stillDataPackets,
                   std::vector<std::vector<uint8_t>> frames, control::ControlReply& reply) {
  // One source for the camera's life: a still asked for between two runs comes in the next.
  static simcam::VideoSource source;
  static camera_session::Session* sourceOf = nullptr;
  if (sourceOf != &s) source = simcam::VideoSource{};
  sourceOf = &s;
  source.frames = std::move(frames);
  source.stillDataPackets = stillDataPackets;
  // stillsSent runs on over several calls, so the difference from this value is what the present
  // run sent.
  const unsigned stillsBefore = source.stillsSent;
  const ULONG size = s.format.VideoInfoHeader.bmiHeader.biSizeImage;
  // Milliseconds become units of 100 ns: 500 ms are 5,000,000.
  const int64_t end = kernel_testing::Now() + int64_t{milliseconds} * 10000;
  // A list, because the library holds pointers to the requests while they wait, and list nodes do
  // not move when others are added or removed.
  std::list<usbcamd_testing::ReadRequest> reads;
  std::list<std::size_t> before;
  while (kernel_testing::Now() < end) {
    reads.emplace_back();
    // Completion is seen as a rise above this count. A new node can get the address of a request
    // already dropped, so its count need not start at zero.
    before.push_back(streamclass_testing::CompletionCount(&reads.back().srb));
    usbcamd_testing::SendRead(reads.back(), &s.stream, size, 0xEE);
    usbcamd_testing::DeliverPackets(s.device, simcam::NextPackets(s.camera, source));
    // Requests leave from the front, in the order they were sent, and the loop stops at the first
    // one still waiting. A request is therefore not freed while the library may still write to it.
    while (!reads.empty() && streamclass_testing::CompletionCount(&reads.front().srb) > before.front()) {
      reads.pop_front();
      before.pop_front();
    }
    // Counts the passes, with one read request each, whether or not that request has completed
    // yet.
    reply.samples += 1;
    LARGE_INTEGER pause;
    // A negative value is a delay from now; a positive one would be an absolute time.
    pause.QuadPart = -20 * 10000;  // 20 ms: about the camera's frame rate
    KeDelayExecutionThread(KernelMode, FALSE, &pause);
  }
  // The last frame closed; the last request is cancelled when the stream stops.
  usbcamd_testing::DeliverPackets(s.device, simcam::FramePackets(source.frames.front(), simcam::CurrentPacketSize(s.camera)));
  reply.value = static_cast<int32_t>(source.stillsSent - stillsBefore);
  // Requests still waiting stay in the list until the stream stops: keep them.
  static std::list<usbcamd_testing::ReadRequest> waiting;
  // Splicing relinks the nodes without copying them, so the addresses the library holds stay valid
  // after this function returns.
  waiting.splice(waiting.end(), reads);
  return STATUS_SUCCESS;
}

// Carries out one control code. The returned status reaches the test program inside the reply,
// while `data` receives the bytes that follow the reply.
NTSTATUS Step(ULONG code, const uint8_t* in, ULONG inLength, std::vector<uint8_t>& data,
              control::ControlReply& reply) {
  using namespace camera_session;
  const uint8_t* end = in + inLength;
  // Every code but kStart works on the session, so the cases below use gSession without testing it
  // again.
  if (code != control::kStart && gSession == nullptr) return STATUS_INVALID_DEVICE_STATE;
  switch (code) {
    case control::kStart: {
      if (gSession != nullptr) return STATUS_DEVICE_BUSY;
      NTSTATUS status = IoCreateDevice(gDriver, 0, nullptr, FILE_DEVICE_UNKNOWN, 0, FALSE, &gBus);
      if (!NT_SUCCESS(status)) return status;
      gSession = new Session;
      return Start(*gSession, gBus);
    }
    case control::kOpen: {
      if (inLength < sizeof(control::OpenRequest)) return STATUS_INVALID_PARAMETER;
      control::OpenRequest r;
      // The input is plain bytes, so the request is copied into a proper object, after its length
      // has been checked.
      std::memcpy(&r, in, sizeof r);
      return Open(*gSession, r.fourcc, r.width, r.height);
    }
    case control::kCapture: {
      std::vector<std::vector<uint8_t>> frames;
      if (!gSession->open) return STATUS_INVALID_DEVICE_STATE;
      if (!ReadFrames(in, end, frames)) return STATUS_INVALID_PARAMETER;
      std::vector<std::vector<uint8_t>> out;
      NTSTATUS status = Capture(*gSession, frames, out);
      // Samples go out in the form frames come in, a length and then the bytes, but without a
      // leading number, which is in reply.samples. A sample of 100 bytes takes 104. Those
      // collected before a failure are sent as well.
      for (const auto& sample : out) {
        PutU32(data, static_cast<uint32_t>(sample.size()));
        data.insert(data.end(), sample.begin(), sample.end());
      }
      reply.samples = static_cast<uint32_t>(out.size());
      return status;
    }
    case control::kProcAmp: {
      if (inLength < sizeof(control::ProcAmpRequest)) return STATUS_INVALID_PARAMETER;
      control::ProcAmpRequest r;
      std::memcpy(&r, in, sizeof r);
      // ProcAmp() takes a pointer for both directions: the value is its input when setting, and
      // whatever it holds afterwards goes into the reply.
      LONG value = r.value;
      NTSTATUS status = ProcAmp(*gSession, r.set != 0, r.id, &value);
      reply.value = value;
      return status;
    }
    case control::kButton: {
      // The library's poll worker may be talking to the camera meanwhile, so the state is changed
      // under the camera's lock.
      std::lock_guard<std::recursive_mutex> guard(gSession->camera.lock);
      gSession->camera.buttonPressed = true;
      return STATUS_SUCCESS;
    }
    case control::kStream: {
      uint32_t milliseconds = 0;
      uint32_t stillDataPackets = 0;
      std::vector<std::vector<uint8_t>> frames;
      const uint8_t* p = in;
      if (!gSession->open) return STATUS_INVALID_DEVICE_STATE;
      if (!GetU32(p, end, milliseconds) || !GetU32(p, end, stillDataPackets) || !ReadFrames(p, end, frames)) {
        return STATUS_INVALID_PARAMETER;
      }
      // The number travels unsigned and is read as signed here, so 0xFFFFFFFF arrives as -1. The
      // frames are moved, as they are not used again in this step.
      return StreamFor(*gSession, milliseconds, static_cast<int32_t>(stillDataPackets), std::move(frames), reply);
    }
    case control::kBusy: {
      uint32_t busy = 0;
      const uint8_t* p = in;
      if (!GetU32(p, end, busy)) return STATUS_INVALID_PARAMETER;
      std::lock_guard<std::recursive_mutex> guard(gSession->camera.lock);
      gSession->camera.faults.alwaysBusy = busy != 0;
      return STATUS_SUCCESS;
    }
    case control::kSoak: {
      control::SoakRequest r;
      std::vector<std::vector<uint8_t>> frames;
      if (!gSession->open) return STATUS_INVALID_DEVICE_STATE;
      if (inLength < sizeof r) return STATUS_INVALID_PARAMETER;
      std::memcpy(&r, in, sizeof r);
      // The frames begin right behind the fixed-size request, which is why its length is checked
      // first.
      if (!ReadFrames(in + sizeof r, end, frames)) return STATUS_INVALID_PARAMETER;
      // Filled by position, so the order here has to follow the order of the fields in
      // PacketFaultRates.
      simcam::PacketFaultRates rates{r.errored, r.shortPacket, r.outOfSequence, r.empty, r.filler};
      SoakCounts counts;
      NTSTATUS status = Soak(*gSession, frames, r.count, rates, r.seed, counts);
      // The counts are copied before the status is returned, so a failed soak still shows how far
      // it came.
      reply.sent = counts.sent;
      reply.damaged = counts.damaged;
      reply.delivered = counts.delivered;
      reply.markedBad = counts.markedBad;
      reply.replaced = counts.replaced;
      reply.samplesHash = counts.samplesHash;
      return status;
    }
    case control::kUnplug: {
      std::vector<std::vector<uint8_t>> frames;
      if (!gSession->open) return STATUS_INVALID_DEVICE_STATE;
      if (!ReadFrames(in, end, frames)) return STATUS_INVALID_PARAMETER;
      // Uses the first frame alone; any others sent along are ignored.
      return UnplugInsideAFrame(*gSession, frames.front());
    }
    case control::kClose:
      if (!gSession->open) return STATUS_INVALID_DEVICE_STATE;
      return Close(*gSession);
    case control::kRemove:
      // Needs no open stream, unlike kClose. The session object itself is deleted by
      // DispatchRequest(), after its counters have been read.
      return Remove(*gSession);
    default:
      return STATUS_INVALID_DEVICE_REQUEST;
  }
}

NTSTATUS Complete(PIRP irp, NTSTATUS status, ULONG_PTR information) {
  irp->IoStatus.Status = status;
  irp->IoStatus.Information = information;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  // Returns the parameter and not the field, because the request may be gone once it has been
  // completed.
  return status;
}

NTSTATUS NTAPI DispatchRequest(PDEVICE_OBJECT device, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  // The table of the driver object serves all its devices, so requests to the bus device arrive
  // here too and are refused.
  if (device != gControl) return Complete(irp, STATUS_NOT_SUPPORTED, 0);
  switch (stack->MajorFunction) {
    case IRP_MJ_CREATE:
    case IRP_MJ_CLOSE:
    case IRP_MJ_CLEANUP:
      return Complete(irp, STATUS_SUCCESS, 0);
    case IRP_MJ_DEVICE_CONTROL: {
      ULONG code = stack->Parameters.DeviceIoControl.IoControlCode;
      ULONG inLength = stack->Parameters.DeviceIoControl.InputBufferLength;
      ULONG outLength = stack->Parameters.DeviceIoControl.OutputBufferLength;
      auto* buffer = static_cast<uint8_t*>(irp->AssociatedIrp.SystemBuffer);
      // Checked before the step runs, so a buffer without room for a reply has no effect on the
      // camera.
      if (outLength < kReplySize) return Complete(irp, STATUS_BUFFER_TOO_SMALL, 0);
      std::vector<uint8_t> in(buffer, buffer + inLength);
      std::vector<uint8_t> data;
      control::ControlReply reply{};
      // A failed step does not fail the request: the request succeeds and reply.status tells what
      // happened, so the test program still gets the counters.
      reply.status = Step(code, in.data(), inLength, data, reply);
      if (gSession != nullptr) {
        // Read before the session may be deleted below, so the reply to kRemove still carries the
        // final totals.
        reply.requestsCompleted = static_cast<uint32_t>(gSession->requestsCompleted);
        reply.errors = static_cast<uint32_t>(gSession->errors.size());
      }
      reply.libraryBlocks = static_cast<uint32_t>(usbcamd_testing::LiveDevices());
      // -1 tells the test program that the pool is not being counted, as distinct from a count of
      // 0.
      reply.driverPoolBlocks = gAllocate != nullptr && gFree != nullptr ? gDriverPoolBlocks : -1;
      // The session is dropped only once its device is gone. While the device remains, the session
      // stays for further requests, and so does the bus device.
      if (code == control::kRemove && gSession != nullptr && gSession->device == nullptr) {
        delete gSession;
        gSession = nullptr;
        IoDeleteDevice(gBus);
        gBus = nullptr;
      }
      // The step has already run by now and its effects stand, so a caller has to offer enough
      // room for all samples from the start.
      if (kReplySize + data.size() > outLength) return Complete(irp, STATUS_BUFFER_TOO_SMALL, 0);
      std::memcpy(buffer, &reply, kReplySize);
      if (!data.empty()) std::memcpy(buffer + kReplySize, data.data(), data.size());
      // The information value is the number of bytes copied back to the caller: two samples of 100
      // bytes make it kReplySize + 208.
      return Complete(irp, STATUS_SUCCESS, kReplySize + data.size());
    }
    default:
      return Complete(irp, STATUS_NOT_SUPPORTED, 0);
  }
}

VOID NTAPI Unload(PDRIVER_OBJECT) {
  // The link goes before the device, so the name does not lead to a deleted device.
  IoDeleteSymbolicLink(&gControlLink);
  if (gControl != nullptr) IoDeleteDevice(gControl);
  gControl = nullptr;
}

}  // namespace

extern "C" ULONG NTAPI USBCAMD_DriverEntry(PVOID Context1, PVOID Context2, ULONG DeviceContextSize,
                                           ULONG FrameContextSize, PADAPTER_RECEIVE_PACKET_ROUTINE ReceivePacket) {
  module_runtime::Ensure();
  StreamClassTestInitialize();
  ULONG status = LibraryDriverEntry(Context1, Context2, DeviceContextSize, FrameContextSize, ReceivePacket);
  // Nothing has been created here yet, so the library's failure can be handed back without any
  // clean-up.
  if (!NT_SUCCESS(static_cast<NTSTATUS>(status))) return status;
  // The first context is the driver object; kStart later creates the bus device on it.
  gDriver = static_cast<PDRIVER_OBJECT>(Context1);
  // Blocks are counted from here on. The result is not needed, because the replies show -1 while a
  // routine is missing.
  CountDriverPool("zr415.sys");
  // The strings are globals because Unload() needs the link's name again; the call stores a
  // pointer to the literal and copies no text.
  RtlInitUnicodeString(&gControlName, L"\\Device\\ZR415TEST");
  RtlInitUnicodeString(&gControlLink, L"\\DosDevices\\ZR415TEST");
  NTSTATUS created = IoCreateDevice(gDriver, 0, &gControlName, FILE_DEVICE_UNKNOWN, 0, FALSE, &gControl);
  if (!NT_SUCCESS(created)) return static_cast<ULONG>(created);
  // Makes the device reachable for a user program as \\.\ZR415TEST.
  IoCreateSymbolicLink(&gControlLink, &gControlName);
  // Follows the library's entry, so that these routines replace the ones set there. The bound is
  // inclusive because IRP_MJ_MAXIMUM_FUNCTION is itself the last valid index.
  for (int i = 0; i <= IRP_MJ_MAXIMUM_FUNCTION; ++i) gDriver->MajorFunction[i] = DispatchRequest;
  gDriver->DriverUnload = Unload;
  return status;
}
