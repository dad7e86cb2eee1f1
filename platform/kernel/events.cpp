// Kernel events. A wait for an event that is not set lets the system's worker threads run: the
// work items queued meanwhile run on the waiting thread, in order, until the event is set. An
// item another thread is running is waited for. A wait that nothing can end any more (no item
// queued or running, the event not set, no timeout) would hang for ever on Windows; here it
// ends the process with a message.
#include <wdm.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "internal.h"

namespace {

struct EventState {
  std::mutex lock;
  std::condition_variable changed;
};

EventState& State() {
  static EventState state;
  return state;
}

// Takes the event when it is set (a synchronization event is reset by the wait it ends).
bool TakeIfSet(PRKEVENT event) {
  if (event->Header.SignalState == 0) return false;
  if (event->Header.Type == SynchronizationEvent) event->Header.SignalState = 0;
  return true;
}

}  // namespace

VOID NTAPI KeInitializeEvent(PRKEVENT Event, EVENT_TYPE Type, BOOLEAN State) {
  auto& s = ::State();
  std::lock_guard<std::mutex> guard(s.lock);
  Event->Header = DISPATCHER_HEADER{};
  Event->Header.Type = static_cast<UCHAR>(Type);
  Event->Header.Size = sizeof(KEVENT) / sizeof(LONG);
  Event->Header.SignalState = State ? 1 : 0;
}

LONG NTAPI KeSetEvent(PRKEVENT Event, KPRIORITY, BOOLEAN) {
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  LONG before = Event->Header.SignalState;
  Event->Header.SignalState = 1;
  s.changed.notify_all();
  return before;
}

LONG NTAPI KeReadStateEvent(PRKEVENT Event) {
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  return Event->Header.SignalState;
}

NTSTATUS NTAPI KeWaitForSingleObject(PVOID Object, KWAIT_REASON, KPROCESSOR_MODE, BOOLEAN, PLARGE_INTEGER Timeout) {
  auto* event = static_cast<PRKEVENT>(Object);
  auto& s = State();
  for (;;) {
    {
      std::unique_lock<std::mutex> guard(s.lock);
      if (TakeIfSet(event)) return STATUS_SUCCESS;
    }
    if (kernel_testing::QueuedWorkItems() > 0) {
      kernel_testing::RunQueuedWorkItems();
      continue;
    }
    if (kernel_internal::WorkItemsPending()) {
      // Another thread runs an item: wait for it to set the event or queue the next one.
      std::unique_lock<std::mutex> guard(s.lock);
      s.changed.wait_for(guard, std::chrono::milliseconds(1));
      continue;
    }
    {
      // The last item may have set the event after the first look and ended since: an item
      // sets it before it counts as ended, so a look now sees it.
      std::unique_lock<std::mutex> guard(s.lock);
      if (TakeIfSet(event)) return STATUS_SUCCESS;
    }
    if (Timeout != nullptr) {
      // Nothing can set the event before the time is up.
      LARGE_INTEGER interval = *Timeout;
      KeDelayExecutionThread(KernelMode, FALSE, &interval);
      std::unique_lock<std::mutex> guard(s.lock);
      return TakeIfSet(event) ? STATUS_SUCCESS : STATUS_TIMEOUT;
    }
    std::fprintf(stderr, "kernel stand-in: a wait without a timeout for an event that nothing can set any more\n");
    std::abort();
  }
}
