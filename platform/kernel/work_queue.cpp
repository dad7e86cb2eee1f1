// The system work queues. Items wait until a test (or a scheduler) runs them, so when a worker
// runs is decided by the test, not by a host thread.
#include <wdm.h>

#include <deque>
#include <mutex>

#include "internal.h"

namespace {

struct Queued {
  PWORK_QUEUE_ITEM item;
  PWORKER_THREAD_ROUTINE routine;
  PVOID parameter;
};

struct QueueState {
  std::mutex lock;
  std::deque<Queued> items;
  std::map<int, std::size_t> queued;
};

QueueState& State() {
  static QueueState state;
  return state;
}

}  // namespace

VOID NTAPI ExQueueWorkItem(PWORK_QUEUE_ITEM WorkItem, WORK_QUEUE_TYPE QueueType) {
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.items.push_back({WorkItem, WorkItem->WorkerRoutine, WorkItem->Parameter});
  s.queued[QueueType] += 1;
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
  }
  for (auto& q : batch) q.routine(q.parameter);
  return batch.size();
}

std::size_t WorkItemsQueued(int queueType) {
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  auto it = s.queued.find(queueType);
  return it == s.queued.end() ? 0 : it->second;
}

}  // namespace kernel_testing

namespace kernel_internal {

void ResetWorkQueue() {
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.items.clear();
  s.queued.clear();
}

}  // namespace kernel_internal
