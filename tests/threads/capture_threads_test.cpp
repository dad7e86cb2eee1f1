// The driver's three sides on threads of their own, as on Windows: the poll worker (a system
// worker thread), the packet routine (transfer completions) and property requests (clients'
// threads), while another program runs raw snapshots through the registry hand-shake. They share
// the device context through single flags without locks; under ThreadSanitizer this run must be
// free of races, and in every tree each picture must be a whole decoded frame or the last good
// one, each snapshot file a whole still, and nothing may be left in the pool.
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "decoder/decode_frame.h"
#include "decoder/frame_format.h"
#include "decoder/gamma.h"
#include "driver/guids.h"
#include "driver/property_sets.h"
#include "tests/driver/stream_harness.h"
#include "tools/capture/capture_session.h"
#include "tools/framesource/camera_frame_source.h"
#include "tools/framesource/picture.h"

namespace driver_test {
namespace {

const std::string kSnapshotFolder = "\\SystemRoot\\twain_32\\KW\\ZR415";
constexpr int kSnapshots = 12;
constexpr int kGammaLevels = 3;  // the client's thread sets gamma 0, 1 and 2 in turn

// A stream the client opens: decoded pictures, or the compressed frames behind their header.
struct Stream {
  uint32_t fourcc;
  int width;
  int height;
};

void PrintTo(const Stream& s, std::ostream* out) {
  *out << (s.fourcc == kFourCcKwj6 ? "KWJ6 " : "RGB24 ") << s.width << "x" << s.height;
}

class CaptureThreads : public StreamSession, public ::testing::WithParamInterface<Stream> {
 protected:
  // A property request from the client's thread; each thread has its own request blocks.
  struct PropertyClient {
    HW_STREAM_REQUEST_BLOCK srb{};
    STREAM_PROPERTY_DESCRIPTOR descriptor{};
    KSPROPERTY property{};
    uint8_t data[kPrivatePropertySize]{};

    NTSTATUS Send(usbcamd_testing::Device* device, bool set, const GUID& propertySet, ULONG id, ULONG size) {
      property = KSPROPERTY{};
      property.Set = propertySet;
      property.Id = id;
      property.Flags = set ? KSPROPERTY_TYPE_SET : KSPROPERTY_TYPE_GET;
      descriptor = STREAM_PROPERTY_DESCRIPTOR{&property, 0, data, sizeof property, size};
      srb = HW_STREAM_REQUEST_BLOCK{};
      srb.Command = set ? SRB_SET_DEVICE_PROPERTY : SRB_GET_DEVICE_PROPERTY;
      srb.CommandData.PropertyInfo = &descriptor;
      usbcamd_testing::SendDeviceSrb(device, srb);
      return srb.Status;
    }
    NTSTATUS ProcAmp(usbcamd_testing::Device* device, bool set, ULONG id, LONG value, ULONG flags) {
      KSPROPERTY_VIDEOPROCAMP_S s{};
      s.Value = value;
      s.Flags = flags;
      std::memcpy(data, &s, sizeof s);
      return Send(device, set, kPropSetVideoProcAmp, id, sizeof s);
    }
  };

  // What the client may get for the frames: the decode of one of them at one of the gamma levels
  // (or the zeros before the first good picture); for "KWJ6", one of them behind a header, or the
  // empty frame.
  void Samples(const std::vector<std::vector<uint8_t>>& frames) {
    DecoderAllocator heap = {[](void*, size_t n) { return std::malloc(n); }, [](void*, void* p) { std::free(p); },
                             nullptr};
    DecoderState* reference = CreateDecoderState(kDriverVariant, heap);
    AllocDecoderBuffers(*reference);
    const uint16_t p = PacketSize();
    for (const auto& frame : frames) {
      std::vector<uint8_t> raw;
      for (const auto& packet : simcam::FramePackets(frame, p)) raw.insert(raw.end(), packet.data.begin() + 1, packet.data.end());
      SetCameraFrameStreamLength(raw.data(), static_cast<uint32_t>(raw.size()));
      if (GetParam().fourcc == kFourCcKwj6) {
        good_.insert(SampleHash(raw.data(), raw.size()));
        continue;
      }
      for (int level = 0; level < kGammaLevels; ++level) {
        DecodeSettings settings{};
        SetGammaLevel(reference->gamma, settings, level);
        std::vector<uint8_t> picture(GetParam().width * GetParam().height * 3);
        uint32_t written = 0;
        ASSERT_TRUE(DecodeFrame(*reference, settings, raw.data(), static_cast<uint32_t>(raw.size()), picture.data(),
                                &written, 320, 240, GetParam().width, GetParam().height, kFourCcRgb24));
        good_.insert(SampleHash(picture.data(), picture.size()));
      }
    }
    DestroyDecoderState(reference);
    const std::vector<uint8_t> zeros(GetParam().width * GetParam().height * 3, 0);
    good_.insert(SampleHash(zeros.data(), zeros.size()));  // before the first good picture
  }

  bool Good(const usbcamd_testing::ReadRequest& r) const {
    if (GetParam().fourcc != kFourCcKwj6) return good_.count(SampleHash(r.buffer.data(), r.buffer.size())) == 1;
    if (std::memcmp(r.buffer.data(), kEmptyFrameMarker, kEmptyFrameMarkerSize) == 0) return true;
    return r.header.DataUsed > kFrameHeaderSize && std::memcmp(r.buffer.data(), "KWJ6", 4) == 0 &&
           good_.count(SampleHash(r.buffer.data() + kFrameHeaderSize, r.header.DataUsed - kFrameHeaderSize)) == 1;
  }

  std::set<uint64_t> good_;
};

TEST_P(CaptureThreads, WorkerPacketsPropertiesAndAHandshakeAtOnce) {
  std::filesystem::create_directories(kernel_testing::HostPath(kSnapshotFolder));
  Run(EntryOf(GetParam().fourcc, GetParam().width, GetParam().height));
  std::vector<std::vector<uint8_t>> frames;
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    EncodedFrame encoded;
    ASSERT_TRUE(EncodeCameraFrame(MakeScene(320, 240, seed), 3, &encoded));
    frames.push_back(encoded.cameraFrame);
  }
  Samples(frames);
  std::atomic<bool> stop{false};
  std::atomic<int> wrongPictures{0};
  std::atomic<int> pictures{0};
  std::atomic<uint32_t> stillsSent{0};

  // The system worker thread: the poll worker's passes, one after another (its sleeps pass on
  // the virtual clock at once).
  std::thread worker([&] {
    while (!stop.load()) {
      if (kernel_testing::RunQueuedWorkItems() == 0) std::this_thread::yield();
    }
  });
  // Transfer completions: frames with a data request each, and the stills the camera was asked for.
  std::thread packets([&] {
    simcam::VideoSource source;
    source.frames = frames;
    std::list<usbcamd_testing::ReadRequest> reads;
    const ULONG size = openFormat_.VideoInfoHeader.bmiHeader.biSizeImage;
    while (!stop.load()) {
      reads.emplace_back();
      usbcamd_testing::SendRead(reads.back(), &stream_, size, 0xEE);
      // The image the next still carries, should the camera send one now.
      source.stillImage = NumberedStillImage(stillsSent.load() + 1);
      const unsigned before = source.stillsSent;
      Deliver(simcam::NextPackets(camera, source));
      if (source.stillsSent != before) stillsSent.fetch_add(1);
      while (reads.size() > 1) {  // the frame before the last is complete
        auto& r = reads.front();
        EXPECT_EQ(r.srb.Status, STATUS_SUCCESS);
        pictures.fetch_add(1);
        if (!Good(r)) wrongPictures.fetch_add(1);
        reads.pop_front();
      }
    }
    SetStreamState(KSSTATE_STOP);  // cancels the last read
  });
  // A client's thread: picture controls, mains frequency and snapshots by property.
  std::atomic<int> propertySnapshots{0};
  std::thread properties([&] {
    PropertyClient client;
    for (int i = 0; !stop.load(); ++i) {
      client.ProcAmp(device_, true, KSPROPERTY_VIDEOPROCAMP_BRIGHTNESS, i % 256, KSPROPERTY_VIDEOPROCAMP_FLAGS_MANUAL);
      client.ProcAmp(device_, true, KSPROPERTY_VIDEOPROCAMP_CONTRAST, i % 32, KSPROPERTY_VIDEOPROCAMP_FLAGS_MANUAL);
      client.ProcAmp(device_, true, KSPROPERTY_VIDEOPROCAMP_WHITEBALANCE, i % 21,
                     i % 2 ? KSPROPERTY_VIDEOPROCAMP_FLAGS_AUTO : KSPROPERTY_VIDEOPROCAMP_FLAGS_MANUAL);
      client.ProcAmp(device_, false, KSPROPERTY_VIDEOPROCAMP_HUE, 0, 0);
      client.ProcAmp(device_, true, KSPROPERTY_VIDEOPROCAMP_GAMMA, i % kGammaLevels, KSPROPERTY_VIDEOPROCAMP_FLAGS_MANUAL);
      std::memset(client.data, 0, sizeof client.data);
      client.data[28] = static_cast<uint8_t>(i % 2);
      client.Send(device_, true, kPropSetCameraPrivate, CAMERA_PRIVATE_FLICKER60, kPrivatePropertySize);
      if (i % 16 == 0) {
        std::memset(client.data, 0, sizeof client.data);
        EXPECT_EQ(client.Send(device_, false, kPropSetCameraPrivate, CAMERA_PRIVATE_SNAPSHOT, kPrivatePropertySize),
                  STATUS_SUCCESS);
        uint32_t address = 0;
        std::memcpy(&address, client.data + 28, 4);
        if (address != 0) propertySnapshots.fetch_add(1);
      }
      std::this_thread::yield();
    }
  });

  // Another program: raw snapshots through the registry, one after another.
  const std::string file = kernel_testing::HostPath(kSnapshotFolder + "\\snapraw.dat");
  int written = 0, failed = 0, torn = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  for (int n = 0; n < kSnapshots && std::chrono::steady_clock::now() < deadline; ++n) {
    kernel_testing::SetRegistryDword(kKey, "SnapShot", 0);
    kernel_testing::SetRegistryDword(kKey, "SnapShoot", 1);
    uint32_t result = 0;
    while (std::chrono::steady_clock::now() < deadline && (result = Reg("SnapShot").value_or(0)) == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (result == 1) {
      std::ifstream in(file, std::ios::binary);
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      uint32_t id = 0;
      if (bytes.size() == 615424u) std::memcpy(&id, bytes.data() + 1024, 4);
      const bool whole = bytes.size() == 615424u && id > 0 &&
                         std::memcmp(bytes.data() + 1024, NumberedStillImage(id).data(), simcam::kStillImageSize) == 0;
      whole ? ++written : ++torn;
    } else if (result == 2) {
      ++failed;
    }
  }
  stop = true;
  properties.join();
  packets.join();
  worker.join();
  std::printf("pictures %d, snapshots written %d, failed %d, torn %d, by property %d, stills sent %u\n",
              pictures.load(), written, failed, torn, propertySnapshots.load(), stillsSent.load());
  EXPECT_EQ(written, kSnapshots) << "failed " << failed << ", torn " << torn;
  EXPECT_GT(pictures.load(), 0);
  EXPECT_EQ(wrongPictures.load(), 0) << "of " << pictures.load();
  ASSERT_EQ(CloseStream(), STATUS_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Streams, CaptureThreads,
                         ::testing::Values(Stream{kFourCcRgb24, 160, 120}, Stream{kFourCcKwj6, 320, 240}),
                         [](const auto& info) { return info.param.fourcc == kFourCcKwj6 ? "Kwj6" : "Rgb24"; });

}  // namespace
}  // namespace driver_test
