// The poll worker on a thread of its own, beside the packet routine: the shared flags carry the
// still from one to the other, and removal ends the worker before the buffers go.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "driver/guids.h"
#include "stream_harness.h"

namespace driver_test {
namespace {

class WorkerThread : public StreamSession {
 protected:
  void StartWorker() {
    worker_ = std::thread([this] {
      while (!stop_.load()) {
        if (kernel_testing::RunQueuedWorkItems() == 0) std::this_thread::yield();
      }
    });
  }
  void StopWorker() {
    stop_ = true;
    if (worker_.joinable()) worker_.join();
  }
  void TearDown() override {
    StopWorker();
    StreamSession::TearDown();
  }
  std::thread worker_;
  std::atomic<bool> stop_{false};
};

TEST_F(WorkerThread, SnapshotHandshakeWhilePacketsFlow) {
  std::filesystem::create_directories(kernel_testing::HostPath("\\SystemRoot\\twain_32\\KW\\ZR415"));
  Run(EntryOf(kFourCcKwj6, 320, 240));
  simcam::VideoSource source;
  std::vector<uint8_t> frame(15 + 1007 + 5 * 1022, 0x33);
  frame[0] = 0x01;
  frame[7] = 3;
  source.frames = {frame};
  kernel_testing::SetRegistryDword(kKey, "SnapShot", 0);
  kernel_testing::SetRegistryDword(kKey, "SnapShoot", 1);
  StartWorker();
  int frames = 0;
  // The worker writes the file, then "SnapShot" = 1, then "SnapShoot" = 0.
  while (!(Reg("SnapShot") == 1u && Reg("SnapShoot") == 0u) && frames < 200000) {
    Deliver(simcam::NextPackets(camera, source));
    ++frames;
  }
  EXPECT_EQ(Reg("SnapShot"), 1u);
  EXPECT_EQ(Reg("SnapShoot"), 0u);
  EXPECT_EQ(std::filesystem::file_size(kernel_testing::HostPath("\\SystemRoot\\twain_32\\KW\\ZR415\\snapraw.dat")),
            615424u);
  // Removal while the worker runs: it sees the stopped state and ends before the buffers go.
  ASSERT_EQ(SetStreamState(KSSTATE_STOP), STATUS_SUCCESS);
  ASSERT_EQ(CloseStream(), STATUS_SUCCESS);
  ASSERT_EQ(Uninitialize(), STATUS_SUCCESS);
  StopWorker();
  kernel_testing::RunQueuedWorkItems();
  EXPECT_EQ(kernel_testing::QueuedWorkItems(), 0u);
}

TEST_F(DriverSession, WorkerRunningDuringRemovalEndsBeforeTheBuffersAreFreed) {
  StartDevice();
  ASSERT_EQ(OpenStream(0), STATUS_SUCCESS);
  const size_t liveBytes = kernel_testing::PoolUse(kPoolTag).liveBytes;
  bool sawBuffers = false;
  // The worker runs while the removal pauses: the device is stopped, its buffers still there.
  kernel_testing::SetDelayHook([&](int64_t interval) {
    kernel_testing::AdvanceClock(interval);
    if (interval == 20000000) {
      sawBuffers = kernel_testing::PoolUse(kPoolTag).liveBytes == liveBytes && Reg("DriverStatus") == 8u;
      kernel_testing::RunQueuedWorkItems();
    }
  });
  ASSERT_EQ(Uninitialize(), STATUS_SUCCESS);
  kernel_testing::SetDelayHook(nullptr);
  EXPECT_TRUE(sawBuffers);
  EXPECT_EQ(kernel_testing::QueuedWorkItems(), 0u) << "the worker ended";
  EXPECT_EQ(kernel_testing::PoolUse(kPoolTag).liveBlocks, 0u) << "the device's buffers and the decoder's went";
}

// The worker's last pass, wherever the removal finds it (queued, or asleep in its pass on a
// thread of its own), runs while the device's buffers are there, and the removal returns only
// after it: nothing of the device goes while its work item is queued or running.
TEST_F(DriverSession, RemovalWaitsForTheWorkersLastPass) {
  enum class Worker { Queued, AsleepOnItsThread, QueuedAfterSurpriseRemoval };
  for (Worker where : {Worker::Queued, Worker::AsleepOnItsThread, Worker::QueuedAfterSurpriseRemoval}) {
    SCOPED_TRACE(static_cast<int>(where));
    TearDown();
    SetUp();
    StartDevice();
    ASSERT_EQ(OpenStream(0), STATUS_SUCCESS);
    // The device's buffers (and the decoder's) are there while nothing of it has been freed.
    const size_t liveBytes = kernel_testing::PoolUse(kPoolTag).liveBytes;
    std::atomic<int> passesWithoutBuffers{0};
    std::atomic<int> buttonReads{0};
    camera.afterRequest = [&](const simcam::Request& r) {
      if (r.request != simcam::kStill || !r.in) return;
      buttonReads += 1;
      if (kernel_testing::PoolUse(kPoolTag).liveBytes != liveBytes) passesWithoutBuffers += 1;
    };
    std::atomic<bool> asleep{false};
    std::atomic<bool> wakeUp{false};
    std::atomic<bool> removed{false};
    std::atomic<bool> removedBeforeWakeUp{false};
    std::thread worker;
    std::thread::id workerId;
    std::mutex idLock;
    if (where == Worker::AsleepOnItsThread) {
      kernel_testing::SetDelayHook([&](int64_t interval) {
        kernel_testing::AdvanceClock(interval);
        bool mine;
        {
          std::lock_guard<std::mutex> guard(idLock);
          mine = std::this_thread::get_id() == workerId;
        }
        if (!mine || interval != 10000000) return;
        asleep = true;
        while (!wakeUp.load()) std::this_thread::yield();
      });
      {
        std::lock_guard<std::mutex> guard(idLock);
        worker = std::thread([&] { kernel_testing::RunQueuedWorkItems(); });
        workerId = worker.get_id();
      }
      while (!asleep.load()) std::this_thread::yield();
    }
    if (where == Worker::QueuedAfterSurpriseRemoval) {
      ASSERT_EQ(SendDevice(SRB_SURPRISE_REMOVAL), STATUS_SUCCESS);
    }
    int readsBefore = buttonReads.load();
    std::thread removal([&] {
      EXPECT_EQ(Uninitialize(), STATUS_SUCCESS);
      removedBeforeWakeUp = !wakeUp.load();
      removed = true;
    });
    if (where == Worker::AsleepOnItsThread) {
      // However long the removal is given, it does not end while the worker sleeps in its pass.
      for (int i = 0; i < 200 && !removed.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      wakeUp = true;
    }
    removal.join();
    if (worker.joinable()) worker.join();
    kernel_testing::SetDelayHook(nullptr);
    camera.afterRequest = nullptr;
    EXPECT_FALSE(where == Worker::AsleepOnItsThread && removedBeforeWakeUp.load());
    EXPECT_EQ(buttonReads.load() - readsBefore, 1) << "one last pass, in the removal";
    EXPECT_EQ(passesWithoutBuffers.load(), 0);
    EXPECT_EQ(kernel_testing::QueuedWorkItems(), 0u);
    EXPECT_EQ(kernel_testing::RunningWorkItems(), 0u);
    EXPECT_EQ(kernel_testing::LiveIoWorkItems(), 0u);
    EXPECT_EQ(usbcamd_testing::BusDeviceObject(device_)->ReferenceCount, 0);
    EXPECT_EQ(kernel_testing::PoolUse(kPoolTag).liveBlocks, 0u) << "the device's buffers and the decoder's went";
  }
}

}  // namespace
}  // namespace driver_test
