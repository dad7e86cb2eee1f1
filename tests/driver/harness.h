// A Stream class and USB camera library session around the driver: one simulated camera
// plugged in, request blocks sent the way the Stream class sends them, and the views of the
// platform a test checks.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <ksmedia.h>
#include <strmini.h>
#include <usbcamdi.h>

#include "driver/adapter.h"
#include "driver/device_context.h"
#include "driver/guids.h"
#include "driver/property_sets.h"
#include "driver/stream_formats.h"
#include "kernel/testing.h"
#include "simcam/camera.h"
#include "streamclass/testing.h"
#include "usbcamd/testing.h"

namespace driver_test {

inline const std::string kKey = "\\Registry\\MACHINE\\SOFTWARE\\KW\\ZR372";

inline std::optional<uint32_t> Reg(const std::string& name) { return kernel_testing::RegistryDword(kKey, name); }

// Camera requests of one kind, in order.
inline std::vector<simcam::Request> RequestsOf(simcam::Camera& camera, uint8_t request) {
  return simcam::Requests(camera, request);
}

// A video format as a client builds it from an offered range.
inline KS_DATAFORMAT_VIDEOINFOHEADER FormatOf(int entry) {
  KS_DATAFORMAT_VIDEOINFOHEADER f{};
  std::memcpy(&f.DataFormat, &kFormatRanges[entry].DataRange, sizeof(KSDATAFORMAT));
  f.DataFormat.FormatSize = sizeof f;
  f.VideoInfoHeader = kFormatRanges[entry].VideoInfoHeader;
  return f;
}

// Index of the offered format with this encoding and size.
inline int EntryOf(uint32_t compression, LONG width, LONG height) {
  for (int i = 0; i < static_cast<int>(kFormatCount); ++i) {
    const auto& h = kFormatRanges[i].VideoInfoHeader.bmiHeader;
    if (h.biCompression == compression && h.biWidth == width && h.biHeight == height) return i;
  }
  return -1;
}

class DriverSession : public ::testing::Test {
 protected:
  void SetUp() override {
    kernel_testing::ResetAll();
    streamclass_testing::ResetCompletions();
    usbcamd_testing::Reset();
    kernel_testing::CreateRegistryKey(kKey);
    ASSERT_EQ(DriverEntry(&driverObject_, &registryPath_), STATUS_SUCCESS);
    device_ = usbcamd_testing::AddDevice(camera);
  }

  void TearDown() override {
    if (device_ != nullptr) {
      if (initialized_) Uninitialize();
      kernel_testing::RunQueuedWorkItems();  // the worker sees the stopped state and ends
      EXPECT_EQ(usbcamd_testing::BusDeviceObject(device_)->ReferenceCount, 0) << "a work item holds the device";
      usbcamd_testing::RemoveDevice(device_);
    }
    EXPECT_EQ(kernel_testing::WorkItemErrors(), std::vector<std::string>{});
    EXPECT_EQ(kernel_testing::LiveIoWorkItems(), 0u) << "work items left behind";
    EXPECT_TRUE(kernel_testing::PoolErrors().empty());
    EXPECT_EQ(kernel_testing::LivePoolBlocks(), 0u) << "pool blocks left behind";
    EXPECT_EQ(kernel_testing::QueuedWorkItems(), 0u);
  }

  DeviceContext* Context() { return AsContext(usbcamd_testing::DeviceContext(device_)); }

  // Sends a device request and returns its status at completion; it must be completed once.
  NTSTATUS SendDevice(HW_STREAM_REQUEST_BLOCK& srb) {
    std::size_t before = streamclass_testing::CompletionCount(&srb);
    usbcamd_testing::SendDeviceSrb(device_, srb);
    EXPECT_EQ(streamclass_testing::CompletionCount(&srb) - before, 1u) << "request " << srb.Command;
    return srb.Status;
  }

  NTSTATUS SendDevice(SRB_COMMAND command) {
    HW_STREAM_REQUEST_BLOCK srb{};
    srb.Command = command;
    return SendDevice(srb);
  }

  NTSTATUS SetPowerState(DEVICE_POWER_STATE state) {
    HW_STREAM_REQUEST_BLOCK srb{};
    srb.Command = SRB_CHANGE_POWER_STATE;
    srb.CommandData.DeviceState = state;
    return SendDevice(srb);
  }

  NTSTATUS Initialize() {
    NTSTATUS status = SendDevice(SRB_INITIALIZE_DEVICE);
    initialized_ = NT_SUCCESS(status);
    return status;
  }

  NTSTATUS Uninitialize() {
    initialized_ = false;
    streamOpen_ = false;
    return SendDevice(SRB_UNINITIALIZE_DEVICE);
  }

  NTSTATUS GetStreamInfo(HW_STREAM_DESCRIPTOR& descriptor) {
    HW_STREAM_REQUEST_BLOCK srb{};
    srb.Command = SRB_GET_STREAM_INFO;
    srb.CommandData.StreamBuffer = &descriptor;
    return SendDevice(srb);
  }

  NTSTATUS GetStreamInfo() {
    HW_STREAM_DESCRIPTOR descriptor{};
    return GetStreamInfo(descriptor);
  }

  NTSTATUS OpenStream(KS_DATAFORMAT_VIDEOINFOHEADER format) {
    openFormat_ = format;
    stream_ = HW_STREAM_OBJECT{};
    stream_.SizeOfThisPacket = sizeof stream_;
    stream_.StreamNumber = 0;
    HW_STREAM_REQUEST_BLOCK srb{};
    srb.Command = SRB_OPEN_STREAM;
    srb.StreamObject = &stream_;
    srb.CommandData.OpenFormat = &openFormat_.DataFormat;
    NTSTATUS status = SendDevice(srb);
    streamOpen_ = NT_SUCCESS(status);
    return status;
  }

  NTSTATUS OpenStream(int entry) { return OpenStream(FormatOf(entry)); }

  NTSTATUS CloseStream() {
    HW_STREAM_REQUEST_BLOCK srb{};
    srb.Command = SRB_CLOSE_STREAM;
    srb.StreamObject = &stream_;
    streamOpen_ = false;
    return SendDevice(srb);
  }

  // A stream control request; returns its status at completion.
  NTSTATUS SendStreamControl(HW_STREAM_REQUEST_BLOCK& srb) {
    srb.StreamObject = &stream_;
    std::size_t before = streamclass_testing::CompletionCount(&srb);
    usbcamd_testing::SendStreamControlSrb(srb);
    EXPECT_EQ(streamclass_testing::CompletionCount(&srb) - before, 1u) << "stream request " << srb.Command;
    return srb.Status;
  }

  NTSTATUS SetStreamState(KSSTATE state) {
    HW_STREAM_REQUEST_BLOCK srb{};
    srb.Command = SRB_SET_STREAM_STATE;
    srb.CommandData.StreamState = state;
    return SendStreamControl(srb);
  }

  // Initialise, stream information and the open of one format.
  void StartDevice() {
    ASSERT_EQ(Initialize(), STATUS_SUCCESS);
    ASSERT_EQ(GetStreamInfo(), STATUS_SUCCESS);
  }

  void OpenAndRun(int entry) {
    ASSERT_EQ(OpenStream(entry), STATUS_SUCCESS);
    ASSERT_EQ(SetStreamState(KSSTATE_RUN), STATUS_SUCCESS);
  }

  // Sends a device property request whose data buffer is `data` of `size` bytes; the property itself
  // is `property` (by default a plain KSPROPERTY of the set and id).
  NTSTATUS Property(bool set, const GUID& propertySet, ULONG id, void* data, ULONG size,
                    void* property = nullptr, ULONG propertySize = 0) {
    KSPROPERTY plain{};
    plain.Set = propertySet;
    plain.Id = id;
    plain.Flags = set ? KSPROPERTY_TYPE_SET : KSPROPERTY_TYPE_GET;
    if (property == nullptr) {
      property = &plain;
      propertySize = sizeof plain;
    } else {
      auto* p = static_cast<KSPROPERTY*>(property);
      p->Set = propertySet;
      p->Id = id;
      p->Flags = plain.Flags;
    }
    descriptor_ = STREAM_PROPERTY_DESCRIPTOR{static_cast<PKSPROPERTY>(property), 0, data, propertySize, size};
    srb_ = HW_STREAM_REQUEST_BLOCK{};
    srb_.Command = set ? SRB_SET_DEVICE_PROPERTY : SRB_GET_DEVICE_PROPERTY;
    srb_.CommandData.PropertyInfo = &descriptor_;
    return SendDevice(srb_);
  }

  NTSTATUS ProcAmp(bool set, ULONG id, LONG value, ULONG flags = KSPROPERTY_VIDEOPROCAMP_FLAGS_MANUAL) {
    procAmp_ = KSPROPERTY_VIDEOPROCAMP_S{};
    procAmp_.Value = value;
    procAmp_.Flags = flags;
    return Property(set, kPropSetVideoProcAmp, id, &procAmp_, sizeof procAmp_);
  }

  NTSTATUS Exposure(bool set, LONG value, ULONG flags = KSPROPERTY_CAMERACONTROL_FLAGS_MANUAL) {
    camera_ = KSPROPERTY_CAMERACONTROL_S{};
    camera_.Value = value;
    camera_.Flags = flags;
    return Property(set, kPropSetCameraControl, KSPROPERTY_CAMERACONTROL_EXPOSURE, &camera_, sizeof camera_);
  }

  NTSTATUS Private(bool set, ULONG id, uint32_t value = 0) {
    std::memset(private_, 0, sizeof private_);
    std::memcpy(private_ + 28, &value, 4);
    return Property(set, kPropSetCameraPrivate, id, private_, sizeof private_);
  }

  NTSTATUS PassThrough(ULONG id, uint16_t request, uint16_t value, uint16_t index, uint16_t length) {
    std::memset(private_, 0, sizeof private_);
    const uint16_t fields[4] = {request, value, index, length};
    std::memcpy(private_ + 104, fields, sizeof fields);
    return Property(true, kPropSetCameraPrivate, id, private_, sizeof private_);
  }

  // The open stream's fastest frame interval as the actual-frame-rate property reports it (it
  // scales with the width the stream was opened or last set with); none while no stream has
  // been opened.
  std::optional<LONGLONG> FastestFrameInterval() {
    KSPROPERTY_VIDEOCONTROL_ACTUAL_FRAME_RATE_S rate{};
    if (Property(false, kPropSetVideoControl, KSPROPERTY_VIDEOCONTROL_ACTUAL_FRAME_RATE, &rate, sizeof rate) !=
        STATUS_SUCCESS) {
      return std::nullopt;
    }
    return rate.CurrentMaxAvailableFrameRate;
  }

  uint32_t PrivateValue() const {
    uint32_t v;
    std::memcpy(&v, private_ + 28, 4);
    return v;
  }

  simcam::Camera camera;
  usbcamd_testing::Device* device_ = nullptr;
  HW_STREAM_OBJECT stream_{};
  KS_DATAFORMAT_VIDEOINFOHEADER openFormat_{};
  bool initialized_ = false;
  bool streamOpen_ = false;
  DRIVER_OBJECT driverObject_{};
  UNICODE_STRING registryPath_{};
  // The last property request and its data.
  STREAM_PROPERTY_DESCRIPTOR descriptor_{};
  HW_STREAM_REQUEST_BLOCK srb_{};
  KSPROPERTY_VIDEOPROCAMP_S procAmp_{};
  KSPROPERTY_CAMERACONTROL_S camera_{};
  uint8_t private_[1136]{};
};

}  // namespace driver_test
