// An application's view of the decompressor: installed as the "vidc" handler for "KWJ6" and
// opened through the stand-in video compression manager, which loads the built DLL.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <windows.h>
#include <vfw.h>

#include "codec/codec_instance.h"
#include "decoder/fourcc.h"
#include "vfw/testing.h"
#include "win32/testing.h"
#include "win32/testing_dialogs.h"


inline BITMAPINFOHEADER BitmapFormat(LONG width, LONG height, WORD bitCount, DWORD compression,
                                     DWORD sizeImage) {
  BITMAPINFOHEADER bi{};
  bi.biSize = sizeof(BITMAPINFOHEADER);
  bi.biWidth = width;
  bi.biHeight = height;
  bi.biPlanes = 1;
  bi.biBitCount = bitCount;
  bi.biCompression = compression;
  bi.biSizeImage = sizeImage;
  return bi;
}

// A "KWJ6" input format as the capture driver announces it: 16 bits, width × height × 2.
inline BITMAPINFOHEADER Kwj6Format(LONG width, LONG height, WORD bitCount = 16) {
  return BitmapFormat(width, height, bitCount, kFourCcKwj6, static_cast<DWORD>(width * height * 2));
}

inline BITMAPINFOHEADER Rgb24Format(LONG width, LONG height, DWORD sizeImage) {
  return BitmapFormat(width, height, 24, BI_RGB, sizeImage);
}

// A call into the codec made on a thread of its own while the test's thread may be inside
// DriverProc (a dialog open in it): started at once, its answer collected afterwards.
class CallFromAnotherThread {
 public:
  void Start(std::function<LRESULT()> call) {
    thread_ = std::thread([this, call] {
      answer_ = call();
      done_.store(true);
    });
  }
  // Whether the call has come back after the other thread had time enough to make it.
  bool BackAfterAWhile() {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return done_.load();
  }
  LRESULT Answer() {
    if (thread_.joinable()) thread_.join();
    return answer_;
  }
  ~CallFromAnotherThread() { Answer(); }

 private:
  std::thread thread_;
  std::atomic<bool> done_{false};
  LRESULT answer_ = -7;
};

class CodecTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ICInstall(ICTYPE_VIDEO, kFourCcKwj6, reinterpret_cast<LPARAM>(ZR415DEC_PATH), nullptr, ICINSTALL_DRIVER));
    localBefore_ = win32_testing::LiveLocalBlocks();
    globalBefore_ = win32_testing::LiveGlobalBlocks();
    win32_testing::ResetDialogs();
    win32_testing::ResetMessageBoxCalls();
    vfw_testing::ResetCalls();
    hic_ = ICOpen(ICTYPE_VIDEO, kFourCcKwj6, ICMODE_DECOMPRESS);
    ASSERT_NE(hic_, nullptr);
  }

  void TearDown() override {
    if (hic_ != nullptr) ICClose(hic_);
    win32_testing::ResetDialogs();
    // The last close unloads the DLL after DRV_FREE: nothing it allocated may be left.
    EXPECT_EQ(win32_testing::LiveLocalBlocks(), localBefore_);
    EXPECT_EQ(win32_testing::LiveGlobalBlocks(), globalBefore_);
  }

  // A raw message to the DLL's DriverProc, with the driver ID of the open handle unless given.
  LRESULT Raw(UINT message, LPARAM lParam1 = 0, LPARAM lParam2 = 0) {
    return Raw(vfw_testing::DriverIdOf(hic_), message, lParam1, lParam2);
  }
  LRESULT Raw(DWORD_PTR driverId, UINT message, LPARAM lParam1, LPARAM lParam2) {
    return vfw_testing::DriverProcOf(hic_)(driverId, vfw_testing::DriverHandleOf(hic_), message, lParam1, lParam2);
  }

  CodecState State() {
    CodecState state{};
    EXPECT_EQ(ICGetState(hic_, &state, sizeof(state)), 8);
    return state;
  }

  HIC hic_ = nullptr;
  size_t localBefore_ = 0;
  size_t globalBefore_ = 0;
};
