#include "tools/capture/capture_session.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <list>
#include <memory>
#include <random>

#include <ksmedia.h>
#include <strmini.h>
#include <usbcamdi.h>

#include "decoder/decode_frame.h"
#include "decoder/frame_format.h"
#include "driver/adapter.h"
#include "driver/device_context.h"
#include "driver/guids.h"
#include "kernel/testing.h"
#include "simcam/camera.h"
#include "simcam/packets.h"
#include "streamclass/testing.h"
#include "tools/framesource/camera_frame_source.h"
#include "tools/framesource/picture.h"
#include "tools/framesource/whole_file.h"
#include "usbcamd/testing.h"

namespace {

const std::string kKey = "\\Registry\\MACHINE\\SOFTWARE\\KW\\ZR372";
const std::string kSnapshotFolder = "\\SystemRoot\\twain_32\\KW\\ZR415";
constexpr int kShiftPerFrame = 4;  // pixels the scene moves from frame to frame
// The frame interval, in 100-ns units, when the format names none: 30 frames a second.
constexpr int64_t kDefaultFrameInterval = 333333;
// Worker passes after the last frame for the hand-shake to finish.
constexpr int kExtraWorkerPasses = 4;

uint32_t FourccOf(const std::string& format) {
  if (format == "rgb24") return kFourccRgb;
  if (format == "i420") return kFourccI420;
  if (format == "kwj6") return kFourccKwj6;
  return 0xFFFFFFFF;
}

Picture Resize(const Picture& in, int width, int height) {
  Picture out;
  out.width = width;
  out.height = height;
  out.rgb.resize(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    int sy = y * in.height / height;
    for (int x = 0; x < width; ++x) {
      int sx = x * in.width / width;
      std::memcpy(&out.rgb[(static_cast<size_t>(y) * width + x) * 3], &in.rgb[(static_cast<size_t>(sy) * in.width + sx) * 3], 3);
    }
  }
  return out;
}

// Box-filtered resize, the reference the decoder's scaling is measured against.
Picture Average(const Picture& in, int width, int height) {
  if (in.width == width && in.height == height) return in;
  Picture out;
  out.width = width;
  out.height = height;
  out.rgb.resize(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    int y0 = y * in.height / height, y1 = std::max(y0 + 1, (y + 1) * in.height / height);
    for (int x = 0; x < width; ++x) {
      int x0 = x * in.width / width, x1 = std::max(x0 + 1, (x + 1) * in.width / width);
      for (int c = 0; c < 3; ++c) {
        int sum = 0;
        for (int sy = y0; sy < y1; ++sy) {
          for (int sx = x0; sx < x1; ++sx) sum += in.rgb[(static_cast<size_t>(sy) * in.width + sx) * 3 + c];
        }
        out.rgb[(static_cast<size_t>(y) * width + x) * 3 + c] = static_cast<uint8_t>(sum / ((y1 - y0) * (x1 - x0)));
      }
    }
  }
  return out;
}

// A window of the wide scene, `shift` pixels in, wrapping round.
Picture Window(const Picture& wide, int width, int height, int shift) {
  Picture out;
  out.width = width;
  out.height = height;
  out.rgb.resize(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      int sx = (x + shift) % wide.width;
      std::memcpy(&out.rgb[(static_cast<size_t>(y) * width + x) * 3], &wide.rgb[(static_cast<size_t>(y) * wide.width + sx) * 3], 3);
    }
  }
  return out;
}

Picture FromRgb24(const uint8_t* bgr, int width, int height) {
  Picture p;
  p.width = width;
  p.height = height;
  p.rgb.resize(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = bgr + static_cast<size_t>(height - 1 - y) * width * 3;
    for (int x = 0; x < width; ++x) {
      uint8_t* o = &p.rgb[(static_cast<size_t>(y) * width + x) * 3];
      o[0] = row[x * 3 + 2];
      o[1] = row[x * 3 + 1];
      o[2] = row[x * 3];
    }
  }
  return p;
}

uint8_t Clamp(double v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : std::lround(v)); }

Picture FromI420(const uint8_t* planes, int width, int height) {
  Picture p;
  p.width = width;
  p.height = height;
  p.rgb.resize(static_cast<size_t>(width) * height * 3);
  const uint8_t* cb = planes + width * height;
  const uint8_t* cr = cb + (width / 2) * (height / 2);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double Y = planes[y * width + x];
      double u = cb[(y / 2) * (width / 2) + x / 2] - 128.0;
      double v = cr[(y / 2) * (width / 2) + x / 2] - 128.0;
      uint8_t* o = &p.rgb[(static_cast<size_t>(y) * width + x) * 3];
      o[0] = Clamp(Y + 1.402 * v);
      o[1] = Clamp(Y - 0.344136 * u - 0.714136 * v);
      o[2] = Clamp(Y + 1.772 * u);
    }
  }
  return p;
}

struct Read : usbcamd_testing::ReadRequest {
  int frame = 0;
  bool damaged = false;
};

struct Session {
  simcam::Camera camera;
  usbcamd_testing::Device* device = nullptr;
  HW_STREAM_OBJECT stream{};
  std::vector<uint8_t> format;  // the intersected KS_DATAFORMAT_VIDEOINFOHEADER
  std::list<Read> reads;
  DRIVER_OBJECT driverObject{};
  UNICODE_STRING registryPath{};

  NTSTATUS Send(SRB_COMMAND command, void* data = nullptr) {
    HW_STREAM_REQUEST_BLOCK srb{};
    srb.Command = command;
    srb.StreamObject = &stream;
    srb.CommandData.StreamBuffer = static_cast<PHW_STREAM_DESCRIPTOR>(data);
    usbcamd_testing::SendDeviceSrb(device, srb);
    return srb.Status;
  }

  NTSTATUS SetState(KSSTATE state) {
    HW_STREAM_REQUEST_BLOCK srb{};
    srb.Command = SRB_SET_STREAM_STATE;
    srb.StreamObject = &stream;
    srb.CommandData.StreamState = state;
    usbcamd_testing::SendStreamControlSrb(srb);
    return srb.Status;
  }

  Read& QueueRead(ULONG size, int frame) {
    reads.emplace_back();
    reads.back().frame = frame;
    usbcamd_testing::SendRead(reads.back(), &stream, size);
    return reads.back();
  }
};

bool Fail(std::string* error, const std::string& message) {
  if (error) *error = message;
  return false;
}

// Damages the packets [begin, end) at the given rate: errored, short or out of sequence (each
// spoils the frame), or an empty packet slipped in (which the driver skips). Returns whether the
// frame was spoiled.
bool Damage(std::vector<simcam::Packet>& packets, size_t begin, size_t end, double rate, std::mt19937& random) {
  if (rate <= 0) return false;
  std::uniform_real_distribution<double> chance(0, 1);
  bool spoiled = false;
  for (size_t i = std::max<size_t>(begin, 1); i < end && i < packets.size(); ++i) {
    if (chance(random) >= rate) continue;
    switch (random() % 4) {
      case 0: packets[i].status = static_cast<int32_t>(0xC0000011); spoiled = true; break;
      case 1: packets[i].data.resize(packets[i].data.size() / 2); spoiled = true; break;
      case 2: packets[i].data[0] = static_cast<uint8_t>(packets[i].data[0] + 1); spoiled = true; break;
      default:
        packets.insert(packets.begin() + static_cast<std::ptrdiff_t>(i), simcam::Packet{});
        ++i;
        ++end;
        break;
    }
  }
  return spoiled;
}

}  // namespace

bool RunCapture(const CaptureOptions& options, CaptureReport* report, std::string* error) {
  const uint32_t fourcc = FourccOf(options.format);
  if (fourcc == 0xFFFFFFFF) return Fail(error, "unknown format '" + options.format + "' (rgb24, i420 or kwj6)");
  if (options.frames < 1) return Fail(error, "at least one frame");
  const int cameraWidth = options.width == 640 ? 640 : 320;
  const int cameraHeight = options.width == 640 ? 480 : 240;
  Picture source;
  if (!options.scene.empty()) {
    source = LoadPicture(options.scene, error);
    if (source.width == 0) return false;
  } else {
    source = MakeScene(cameraWidth * 2, cameraHeight);
  }
  const Picture wide = Resize(source, cameraWidth * 2, cameraHeight);

  kernel_testing::ResetAll();
  streamclass_testing::ResetCompletions();
  usbcamd_testing::Reset();
  kernel_testing::CreateRegistryKey(kKey);  // made by installation
  std::error_code folderError;
  std::filesystem::create_directories(kernel_testing::HostPath(kSnapshotFolder), folderError);
  if (folderError) return Fail(error, "cannot create the snapshot folder: " + folderError.message());
  auto session = std::make_unique<Session>();
  Session& s = *session;
  if (!NT_SUCCESS(DriverEntry(&s.driverObject, &s.registryPath))) return Fail(error, "DriverEntry failed");
  s.device = usbcamd_testing::AddDevice(s.camera);
  auto cleanup = [&] {
    s.Send(SRB_UNINITIALIZE_DEVICE);
    kernel_testing::RunQueuedWorkItems();
    usbcamd_testing::RemoveDevice(s.device);
    s.device = nullptr;
  };
  if (!NT_SUCCESS(s.Send(SRB_INITIALIZE_DEVICE))) {
    usbcamd_testing::RemoveDevice(s.device);
    return Fail(error, "the device did not start");
  }
  HW_STREAM_DESCRIPTOR descriptor{};
  s.Send(SRB_GET_STREAM_INFO, &descriptor);
  // The client's side: find the offered range and let the driver build the format from it.
  const KS_DATARANGE_VIDEO* range = nullptr;
  for (ULONG i = 0; i < descriptor.StreamInfo.NumberOfFormatArrayEntries; ++i) {
    auto* r = reinterpret_cast<const KS_DATARANGE_VIDEO*>(descriptor.StreamInfo.StreamFormatsArray[i]);
    if (r->VideoInfoHeader.bmiHeader.biCompression == fourcc && r->VideoInfoHeader.bmiHeader.biWidth == options.width &&
        r->VideoInfoHeader.bmiHeader.biHeight == options.height) {
      range = r;
    }
  }
  if (range == nullptr) {
    cleanup();
    return Fail(error, "the stream offers no " + options.format + " format of " + std::to_string(options.width) + "x" +
                           std::to_string(options.height));
  }
  KS_DATARANGE_VIDEO client = *range;
  STREAM_DATA_INTERSECT_INFO intersect{0, &client.DataRange, nullptr, 0};
  HW_STREAM_REQUEST_BLOCK srb{};
  srb.Command = SRB_GET_DATA_INTERSECTION;
  srb.CommandData.IntersectInfo = &intersect;
  usbcamd_testing::SendDeviceSrb(s.device, srb);
  s.format.assign(srb.ActualBytesTransferred, 0);
  intersect.DataFormatBuffer = s.format.data();
  intersect.SizeOfDataFormatBuffer = static_cast<ULONG>(s.format.size());
  srb = HW_STREAM_REQUEST_BLOCK{};
  srb.Command = SRB_GET_DATA_INTERSECTION;
  srb.CommandData.IntersectInfo = &intersect;
  usbcamd_testing::SendDeviceSrb(s.device, srb);
  if (srb.Status != STATUS_SUCCESS) {
    cleanup();
    return Fail(error, "data intersection failed");
  }
  auto* format = reinterpret_cast<KS_DATAFORMAT_VIDEOINFOHEADER*>(s.format.data());
  s.stream.SizeOfThisPacket = sizeof s.stream;
  srb = HW_STREAM_REQUEST_BLOCK{};
  srb.Command = SRB_OPEN_STREAM;
  srb.StreamObject = &s.stream;
  srb.CommandData.OpenFormat = &format->DataFormat;
  usbcamd_testing::SendDeviceSrb(s.device, srb);
  if (srb.Status != STATUS_SUCCESS || !NT_SUCCESS(s.SetState(KSSTATE_RUN))) {
    cleanup();
    return Fail(error, "the stream did not start");
  }
  // Another program asks for a raw snapshot.
  kernel_testing::SetRegistryDword(kKey, "SnapShot", 0);
  kernel_testing::SetRegistryDword(kKey, "SnapShoot", 1);

  const ULONG sampleSize = format->DataFormat.SampleSize;
  simcam::VideoSource video;
  std::mt19937 random(options.seed);
  std::vector<Picture> shown;  // the scene of each frame
  auto nextFrame = [&](int index) {
    Picture picture = Window(wide, cameraWidth, cameraHeight, index * kShiftPerFrame);
    EncodedFrame encoded;
    std::string ignored;
    EncodeCameraFrame(picture, 3, &encoded, &ignored);
    video.frames = {encoded.cameraFrame};
    video.next = 0;
    shown.push_back(std::move(picture));
    Read& read = s.QueueRead(sampleSize, index);
    const size_t framePackets = simcam::FramePackets(encoded.cameraFrame, simcam::CurrentPacketSize(s.camera)).size();
    auto packets = simcam::NextPackets(s.camera, video);
    read.damaged = Damage(packets, 0, framePackets, options.faults, random);
    Damage(packets, framePackets, packets.size(), options.faults, random);  // a still after the frame
    usbcamd_testing::DeliverPackets(s.device, packets);
  };
  // The poll worker and the camera share the virtual clock, as the worker thread and the
  // transfer completions share real time: the worker wakes once a second on the delayed work
  // queue, and while it sleeps the camera sends the frames that fall into that second, one every
  // frame interval. So the worker's passes fall between packets, at the pace of the clock.
  const int total = options.frames;
  int limit = total;
  int index = 0;
  const int64_t frameInterval =
      format->VideoInfoHeader.AvgTimePerFrame > 0 ? format->VideoInfoHeader.AvgTimePerFrame : kDefaultFrameInterval;
  int64_t nextFrameAt = kernel_testing::Now();
  bool delivering = false;
  auto snapShot = [] { return kernel_testing::RegistryDword(kKey, "SnapShot").value_or(0); };
  kernel_testing::SetDelayHook([&](int64_t delay) {
    const int64_t end = kernel_testing::Now() + delay;
    if (!delivering) {  // a wait inside the delivery only moves the clock
      delivering = true;
      if (report->snapshotAtFrame < 0 && snapShot() != 0) report->snapshotAtFrame = index;
      while (index < limit && nextFrameAt <= end) {
        if (nextFrameAt > kernel_testing::Now()) kernel_testing::AdvanceClock(nextFrameAt - kernel_testing::Now());
        nextFrame(index++);
        nextFrameAt += frameInterval;
        if (options.progress && index <= total) options.progress(index, total);
      }
      delivering = false;
    }
    if (end > kernel_testing::Now()) kernel_testing::AdvanceClock(end - kernel_testing::Now());
  });
  auto workerPass = [&] {
    const bool ran = kernel_testing::RunQueuedWorkItems() > 0;
    if (ran) report->workerPasses += 1;
    return ran;
  };
  while (index < limit && workerPass()) {
  }
  // Frames go on, one a pass, until the hand-shake has finished (a few passes at most).
  for (int extra = 0; extra < kExtraWorkerPasses && snapShot() == 0; ++extra) {
    limit = index + 1;
    workerPass();
  }
  kernel_testing::SetDelayHook(nullptr);
  std::vector<simcam::Packet> closing = simcam::FramePackets(std::vector<uint8_t>(15, 0), simcam::CurrentPacketSize(s.camera));
  usbcamd_testing::DeliverPacket(s.device, closing[0]);

  // The frames the client got. Every output file is written whole; after the first one that
  // cannot be written nothing more is, and the run fails once the driver is shut down.
  const std::filesystem::path out = options.outputDir;
  std::string writeError;
  auto writeOutput = [&](const std::string& name,
                         const std::function<bool(const std::string& path, std::string* message)>& write) {
    if (options.outputDir.empty() || !writeError.empty()) return;
    if (WriteFileWhole((out / name).string(), write, &writeError)) report->files.push_back(name);
  };
  double psnrSum = 0;
  report->psnrMin = INFINITY;
  DecoderAllocator heap = {[](void*, size_t n) { return std::malloc(n); }, [](void*, void* p) { std::free(p); }, nullptr};
  DecoderState* reference = CreateDecoderState(kDriverVariant, heap);
  AllocDecoderBuffers(*reference);
  DecodeSettings noFilters{};
  for (Read& r : s.reads) {
    if (streamclass_testing::CompletionCount(&r.srb) != 1 || r.srb.Status != STATUS_SUCCESS) continue;
    report->framesDelivered += 1;
    if (r.damaged) report->badFramesReplaced += 1;
    Picture picture;
    if (fourcc == kFourccRgb) {
      picture = FromRgb24(r.buffer.data(), options.width, options.height);
    } else if (fourcc == kFourccI420) {
      picture = FromI420(r.buffer.data(), options.width, options.height);
    } else if (r.header.DataUsed > kFrameHeaderSize && std::memcmp(r.buffer.data(), "KWJ6", 4) == 0) {
      std::vector<uint8_t> rgb(static_cast<size_t>(options.width) * options.height * 3);
      uint32_t written = 0;
      if (DecodeFrame(*reference, noFilters, r.buffer.data() + kFrameHeaderSize, r.header.DataUsed - kFrameHeaderSize,
                      rgb.data(), &written, cameraWidth, cameraHeight, options.width, options.height, 0)) {
        picture = FromRgb24(rgb.data(), options.width, options.height);
      }
    }
    char name[32];
    std::snprintf(name, sizeof name, "frame-%03d.%s", r.frame, fourcc == kFourccKwj6 ? "kwj6" : "png");
    if (fourcc == kFourccKwj6) {
      const std::vector<uint8_t> sample(r.buffer.begin(), r.buffer.begin() + r.header.DataUsed);
      writeOutput(name, [&](const std::string& path, std::string* message) {
        if (WriteBytes(path, sample)) return true;
        *message = "cannot write " + (out / name).string();
        return false;
      });
    } else {
      writeOutput(name, [&](const std::string& path, std::string* message) { return SavePng(path, picture, message); });
    }
    if (!r.damaged && picture.width > 0) {
      Picture expected = Average(shown[static_cast<size_t>(r.frame)], options.width, options.height);
      double psnr = Psnr(picture.rgb.data(), expected.rgb.data(), picture.rgb.size());
      psnrSum += psnr;
      report->psnrMin = std::min(report->psnrMin, psnr);
      report->goodFrames += 1;
    }
  }
  DestroyDecoderState(reference);
  report->psnrMean = report->goodFrames ? psnrSum / report->goodFrames : 0;
  if (report->goodFrames == 0) report->psnrMin = 0;
  report->snapShot = kernel_testing::RegistryDword(kKey, "SnapShot").value_or(0);
  std::string snapshot = kernel_testing::HostPath(kSnapshotFolder + "\\snapraw.dat");
  std::error_code ec;
  report->snapshotFileSize = std::filesystem::exists(snapshot, ec) ? std::filesystem::file_size(snapshot, ec) : 0;
  if (report->snapshotFileSize > 0) {
    writeOutput("snapraw.dat", [&](const std::string& path, std::string* message) {
      std::error_code copyError;
      std::filesystem::copy_file(snapshot, path, std::filesystem::copy_options::overwrite_existing, copyError);
      if (copyError) *message = "cannot write " + (out / "snapraw.dat").string() + ": " + copyError.message();
      return !copyError;
    });
  }

  s.SetState(KSSTATE_STOP);
  srb = HW_STREAM_REQUEST_BLOCK{};
  srb.Command = SRB_CLOSE_STREAM;
  srb.StreamObject = &s.stream;
  usbcamd_testing::SendDeviceSrb(s.device, srb);
  cleanup();
  for (const std::string& name : kernel_testing::RegistryValueNames(kKey)) {
    report->registry.emplace_back(name, kernel_testing::RegistryDword(kKey, name).value_or(0));
  }
  report->poolBlocksOutstanding = kernel_testing::LivePoolBlocks();
  report->poolErrors = kernel_testing::PoolErrors().size();
  usbcamd_testing::Reset();
  if (!writeError.empty()) {
    // A failed run leaves none of its files behind.
    for (const std::string& name : report->files) std::filesystem::remove(out / name, ec);
    report->files.clear();
    return Fail(error, writeError);
  }
  return true;
}
