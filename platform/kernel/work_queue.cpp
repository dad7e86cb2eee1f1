// The system work queues. Items wait until a test (or a scheduler) runs them, so when a worker
// runs is decided by the test, not by a host thread.
#include <wdm.h>

#include <deque>
#include <mutex>
#include <set>

#include "internal.h"

struct _IO_WORKITEM {
  uint64_t magic;
  PDEVICE_OBJECT device;
  bool queued;
};

namespace {

constexpr uint64_t kIoWorkItemMagic = 0x5a52494f574b4954ull;

struct Queued {
  PWORKER_THREAD_ROUTINE routine;  // a system work item's routine, or
  PIO_WORKITEM ioItem;             // an I/O work item with its routine
  PIO_WORKITEM_ROUTINE ioRoutine;
  PVOID parameter;
};

struct QueueState {
  std::mutex lock;
  std::deque<Queued> items;
  std::map<int, std::size_t> queued;
  std::size_t running = 0;
  std::set<PIO_WORKITEM> liveIoItems;
  std::vector<std::string> errors;
};

QueueState& State() {
  static QueueState state;
  return state;
}

// Looked up among the live items, so that a freed item is never read.
bool Valid(const QueueState& s, PIO_WORKITEM item) { return s.liveIoItems.count(item) != 0; }

void Run(const Queued& q) {
  if (q.ioItem == nullptr) {
    q.routine(q.parameter);
    return;
  }
  // The device object is taken before the routine runs, which may free the item.
  PDEVICE_OBJECT device = q.ioItem->device;
  q.ioRoutine(device, q.parameter);
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  device->ReferenceCount -= 1;
}

}  // namespace

VOID NTAPI ExQueueWorkItem(PWORK_QUEUE_ITEM WorkItem, WORK_QUEUE_TYPE QueueType) {
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.items.push_back({WorkItem->WorkerRoutine, nullptr, nullptr, WorkItem->Parameter});
  s.queued[QueueType] += 1;
}

PIO_WORKITEM NTAPI IoAllocateWorkItem(PDEVICE_OBJECT DeviceObject) {
  if (DeviceObject == nullptr) return nullptr;
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  auto* item = new IO_WORKITEM{kIoWorkItemMagic, DeviceObject, false};
  s.liveIoItems.insert(item);
  return item;
}

VOID NTAPI IoQueueWorkItem(PIO_WORKITEM IoWorkItem, PIO_WORKITEM_ROUTINE WorkerRoutine, WORK_QUEUE_TYPE QueueType,
                           PVOID Context) {
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  if (!Valid(s, IoWorkItem)) {
    s.errors.push_back("queue of a work item that was not allocated or was freed");
    return;
  }
  if (IoWorkItem->queued) {
    s.errors.push_back("work item queued again before it ran");
    return;
  }
  IoWorkItem->queued = true;
  IoWorkItem->device->ReferenceCount += 1;
  s.items.push_back({nullptr, IoWorkItem, WorkerRoutine, Context});
  s.queued[QueueType] += 1;
}

VOID NTAPI IoFreeWorkItem(PIO_WORKITEM IoWorkItem) {
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  if (!Valid(s, IoWorkItem)) {
    s.errors.push_back("free of a work item that was not allocated or was freed");
    return;
  }
  // Freeing from inside the item's own routine is allowed; freeing a queued item is not.
  if (IoWorkItem->queued) {
    s.errors.push_back("work item freed while it is queued");
    return;
  }
  IoWorkItem->magic = 0;
  s.liveIoItems.erase(IoWorkItem);
  delete IoWorkItem;
}

namespace kernel_testing {

std::size_t QueuedWorkItems() {
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.items.size();
}

std::size_t RunQueuedWorkItems() {
  auto& s = State();
  std::deque<Queued> batch;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    batch.swap(s.items);
    s.running += batch.size();
  }
  for (auto& q : batch) {
    if (q.ioItem != nullptr) {
      std::lock_guard<std::mutex> guard(s.lock);
      q.ioItem->queued = false;
    }
    Run(q);
    std::lock_guard<std::mutex> guard(s.lock);
    s.running -= 1;
  }
  return batch.size();
}

std::size_t WorkItemsQueued(int queueType) {
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  auto it = s.queued.find(queueType);
  return it == s.queued.end() ? 0 : it->second;
}

std::size_t RunningWorkItems() {
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.running;
}

std::size_t LiveIoWorkItems() {
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.liveIoItems.size();
}

std::vector<std::string> WorkItemErrors() {
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.errors;
}

}  // namespace kernel_testing

namespace kernel_internal {

bool WorkItemsPending() {
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  return !s.items.empty() || s.running > 0;
}

void ResetWorkQueue() {
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.items.clear();
  s.queued.clear();
  s.errors.clear();
  for (PIO_WORKITEM item : s.liveIoItems) {
    item->magic = 0;
    delete item;
  }
  s.liveIoItems.clear();
}

}  // namespace kernel_internal
