#include "tools/capture/capture_session.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <list>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string_view>

#include <ksmedia.h>
#include <strmini.h>
#include <usbcamdi.h>

#include "decoder/decode_frame.h"
#include "decoder/frame_format.h"
#include "driver/adapter.h"
#include "driver/device_context.h"
#include "driver/guids.h"
#include "driver/property_sets.h"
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
// Worker passes a program waits for a snapshot before it gives up on it: long enough for ten
// retries of a bad still.
constexpr int kSnapshotPatience = 20;
constexpr uint32_t kSnapRawLength = 615424;
// Packets a host controller still completes, with errors, after the camera was pulled out.
constexpr int kPacketsAfterUnplug = 8;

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


// One position of the moving scene as the camera codes it, with what the client must get for it.
struct SceneFrame {
  std::vector<uint8_t> cameraFrame;
  size_t packets = 0;     // marker and data packets
  uint64_t sampleHash = 0;  // the decoded picture, or the "KWJ6" sample
  bool sampleHashed = false;
};

struct Read : usbcamd_testing::ReadRequest {
  int frame = 0;
  bool spoiled = false;
  // Completions recorded for this request block's address before it was sent: a read is done
  // with those of earlier reads that lived at the same address.
  std::size_t completionsBefore = 0;
  bool Completed() const { return streamclass_testing::CompletionCount(&srb) > completionsBefore; }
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

  NTSTATUS SetState(KSSTATE state) { return usbcamd_testing::SetStreamState(&stream, state); }

  Read& QueueRead(ULONG size, int frame) {
    reads.emplace_back();
    reads.back().frame = frame;
    reads.back().completionsBefore = streamclass_testing::CompletionCount(&reads.back().srb);
    usbcamd_testing::SendRead(reads.back(), &stream, size);
    return reads.back();
  }

  // The snapshot property (CAMERA_PRIVATE_SNAPSHOT) as an application asks for it; returns the
  // address it answers.
  uint32_t SnapshotProperty() {
    KSPROPERTY property{};
    property.Set = kPropSetCameraPrivate;
    property.Id = CAMERA_PRIVATE_SNAPSHOT;
    property.Flags = KSPROPERTY_TYPE_GET;
    std::vector<uint8_t> data(kPrivatePropertySize, 0);
    STREAM_PROPERTY_DESCRIPTOR descriptor{&property, 0, data.data(), sizeof property, kPrivatePropertySize};
    HW_STREAM_REQUEST_BLOCK srb{};
    srb.Command = SRB_GET_DEVICE_PROPERTY;
    srb.CommandData.PropertyInfo = &descriptor;
    usbcamd_testing::SendDeviceSrb(device, srb);
    uint32_t address = 0;
    std::memcpy(&address, data.data() + 28, 4);
    return srb.Status == STATUS_SUCCESS ? address : 0xFFFFFFFFu;
  }
};

bool Fail(std::string* error, const std::string& message) {
  if (error) *error = message;
  return false;
}

// The raw frame the library assembles from a frame's packets, as the driver sees it: bytes 1 to
// P - 1 of each packet, with the stream length the driver stores.
std::vector<uint8_t> AssembledFrame(const std::vector<simcam::Packet>& packets) {
  std::vector<uint8_t> raw;
  for (const simcam::Packet& p : packets) raw.insert(raw.end(), p.data.begin() + 1, p.data.end());
  SetCameraFrameStreamLength(raw.data(), static_cast<uint32_t>(raw.size()));
  return raw;
}

// A registry hand-shake for one raw snapshot, seen from the program that asks for it.
struct SnapshotRequest {
  bool pending = false;
  int passesWaited = 0;
  uint32_t firstStill = 0;      // the first still the camera sends for it
  bool refused = false;         // the file's creation is refused
  bool writeFails = false;      // the file's write fails
  bool registryTrouble = false; // the driver's registry writes failed while it ran
};

}  // namespace

uint64_t SampleHash(const uint8_t* data, size_t size) {
  uint64_t h = 0xcbf29ce484222325ull;  // 64-bit FNV-1a
  for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 0x100000001b3ull;
  return h;
}

std::vector<uint8_t> NumberedStillImage(uint32_t id) {
  std::vector<uint8_t> image(simcam::kStillImageSize);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>((i * 31 + i / 640 + id * 101) & 0xFF);
  std::memcpy(image.data(), &id, 4);
  return image;
}

bool CaptureReport::Consistent() const {
  const bool framesAddUp = framesDelivered == newFrames + badFramesReplaced + wrongSamples &&
                           framesSent == framesDelivered && newFrames == framesSent - framesSpoiled &&
                           badFramesReplaced == framesSpoiled && static_cast<int>(framesMarkedBad) == framesSpoiled;
  const bool emptiesAddUp = emptyPacketsSkipped == injected.packets.empty;
  return framesAddUp && emptiesAddUp && framesDropped == static_cast<std::size_t>(framesUnread) && wrongSamples == 0 && snapshotErrors == 0 && poolBlocksOutstanding == 0 &&
         poolErrors == 0 && openFileHandles == 0;
}

std::string DescribeCapture(const CaptureReport& r) {
  std::ostringstream text;
  const auto& f = r.injected;
  text << "faults injected: errored " << f.packets.errored << ", short " << f.packets.shortPacket
       << ", out of sequence " << f.packets.outOfSequence << ", empty " << f.packets.empty << ", 0xFF filler "
       << f.packets.filler << ", stills truncated " << f.stillsTruncated << ", stills over-long " << f.stillsOverlong
       << ", snapshot files refused " << f.snapshotFilesRefused << ", snapshot writes failed "
       << f.snapshotWritesFailed << ", registry writes failed " << f.registryWritesFailed
       << (f.unplugged ? ", unplugged" : "") << "\n";
  text << "frames sent " << r.framesSent << ", spoiled on the way " << r.framesSpoiled << "\n";
  text << "frames sent after the last read " << r.framesUnread << ", dropped by the library " << r.framesDropped
       << "\n";
  text << "frames delivered " << r.framesDelivered << "\n";
  text << "new frames " << r.newFrames << "\n";
  text << "bad frames replaced " << r.badFramesReplaced << "\n";
  text << "wrong samples " << r.wrongSamples << ", reads cancelled " << r.cancelledReads << "\n";
  text << "driver: frames marked bad " << r.framesMarkedBad << ", empty packets skipped " << r.emptyPacketsSkipped
       << ", still retries " << r.stillRetriesRequested << "\n";
  text << "stills sent " << r.stillsSent << ", bad " << r.stillsBad << "\n";
  text << "snapshots asked " << r.snapshotsAsked << ", written " << r.snapshotsWritten << ", failed "
       << r.snapshotsFailed << ", unfinished " << r.snapshotsUnfinished << ", unexplained " << r.snapshotErrors
       << "\n";
  if (r.snapshotPropertyAsked) {
    char address[16];
    std::snprintf(address, sizeof address, "%08X", r.snapshotPropertyAddress);
    text << "snapshot property answered " << address << "\n";
  }
  char psnr[96];
  std::snprintf(psnr, sizeof psnr, "psnr against the scene: mean %.2f dB, lowest %.2f dB over %d good frames\n",
                r.psnrMean, r.psnrMin, r.goodFrames);
  text << psnr;
  text << "snapshot " << (r.snapShot == 1 ? "written" : r.snapShot == 2 ? "failed" : "not finished")
       << ", snapraw.dat " << r.snapshotFileSize << " bytes\n";
  text << "poll worker passes " << r.workerPasses << ", hand-shake done after " << r.snapshotAtFrame << " frames\n";
  text << "registry at the end:\n";
  for (const auto& [name, value] : r.registry) text << "  " << name << " = " << value << "\n";
  text << "open file handles " << r.openFileHandles << "\n";
  text << "pool blocks outstanding " << r.poolBlocksOutstanding << ", pool errors " << r.poolErrors << "\n";
  text << (r.Consistent() ? "counts add up\n" : "COUNTS DO NOT ADD UP\n");
  return text.str();
}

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
  const int positions = wide.width / kShiftPerFrame;  // the scene comes round again after these

  kernel_testing::ResetAll();
  streamclass_testing::ResetCompletions();
  usbcamd_testing::Reset();
  kernel_testing::CreateRegistryKey(kKey);  // made by installation
  std::error_code folderError;
  std::filesystem::create_directories(kernel_testing::HostPath(kSnapshotFolder), folderError);
  if (folderError) return Fail(error, "cannot create the snapshot folder: " + folderError.message());
  auto session = std::make_unique<Session>();
  Session& s = *session;
  if (options.busyCamera) {
    s.camera.faults.alwaysBusy = true;
    s.camera.faults.never44 = true;
  }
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
  const ULONG sampleSize = format->DataFormat.SampleSize;
  const uint16_t packetSize = simcam::CurrentPacketSize(s.camera);
  if (packetSize < 16) {
    cleanup();
    return Fail(error, "the camera's packets are too small to carry frames");
  }

  // What the client must get for each position of the scene, made when first needed: the
  // decode of the frame the camera sends with the driver's decoder and settings (no filters),
  // or the "KWJ6" sample of it.
  std::vector<SceneFrame> scene(static_cast<size_t>(positions));
  DecoderAllocator heap = {[](void*, size_t n) { return std::malloc(n); }, [](void*, void* p) { std::free(p); }, nullptr};
  std::unique_ptr<DecoderState, void (*)(DecoderState*)> reference(CreateDecoderState(kDriverVariant, heap),
                                                                    DestroyDecoderState);
  AllocDecoderBuffers(*reference);
  const DecodeSettings noFilters{};
  auto sceneFrame = [&](int index) -> const SceneFrame& {
    SceneFrame& f = scene[static_cast<size_t>(index % positions)];
    if (!f.cameraFrame.empty()) return f;
    Picture picture = Window(wide, cameraWidth, cameraHeight, (index % positions) * kShiftPerFrame);
    EncodedFrame encoded;
    std::string ignored;
    EncodeCameraFrame(picture, 3, &encoded, &ignored);
    f.cameraFrame = encoded.cameraFrame;
    f.packets = simcam::FramePackets(f.cameraFrame, packetSize).size();
    return f;
  };
  // Made only for frames a read took: the camera's frames after the last read go unread.
  auto expectedSample = [&](int index) {
    SceneFrame& f = scene[static_cast<size_t>(index % positions)];
    if (f.sampleHashed) return f.sampleHash;
    std::vector<uint8_t> raw = AssembledFrame(simcam::FramePackets(sceneFrame(index).cameraFrame, packetSize));
    std::vector<uint8_t> sample(sampleSize, 0);
    if (fourcc == kFourccKwj6) {
      BuildFrameHeader(sample.data(), 0, 0);
      std::memcpy(sample.data(), "KWJ6", 4);
      sample.resize(kFrameHeaderSize);
      sample.insert(sample.end(), raw.begin(), raw.end());
    } else {
      uint32_t written = 0;
      DecodeFrame(*reference, noFilters, raw.data(), static_cast<uint32_t>(raw.size()), sample.data(), &written,
                  cameraWidth, cameraHeight, options.width, options.height, fourcc);
    }
    f.sampleHash = SampleHash(sample.data(), sample.size());
    f.sampleHashed = true;
    return f.sampleHash;
  };
  const std::vector<uint8_t> zeros(sampleSize, 0);
  uint64_t lastGood = SampleHash(zeros.data(), zeros.size());  // before the first good picture
  // Every output file is written whole; after the first one that cannot be written nothing more
  // is, and the run fails once the driver is shut down.
  const std::filesystem::path out = options.outputDir;
  std::string writeError;
  auto writeOutput = [&](const std::string& name,
                         const std::function<bool(const std::string& path, std::string* message)>& write) {
    if (options.outputDir.empty() || !writeError.empty()) return;
    if (WriteFileWhole((out / name).string(), write, &writeError)) report->files.push_back(name);
  };
  double psnrSum = 0;
  report->psnrMin = INFINITY;

  // A completed read: its sample is the frame just sent, or (for a frame that lost data) the
  // last good picture or the empty frame; anything else is wrong.
  auto check = [&](Read& r) {
    if (r.srb.Status != STATUS_SUCCESS) {
      report->cancelledReads += 1;
      return;
    }
    report->framesDelivered += 1;
    const uint64_t expected = expectedSample(r.frame);
    const uint64_t h = SampleHash(r.buffer.data(), fourcc == kFourccKwj6 ? r.header.DataUsed : r.buffer.size());
    const bool whole = fourcc == kFourccKwj6 || r.header.DataUsed == r.buffer.size();
    bool isNew = false;
    if (whole && h == expected && !r.spoiled) {
      isNew = true;
      report->newFrames += 1;
      lastGood = h;
    } else if (whole && r.spoiled &&
               (fourcc == kFourccKwj6 ? r.header.DataUsed == r.buffer.size() &&
                                            std::memcmp(r.buffer.data(), kEmptyFrameMarker, kEmptyFrameMarkerSize) == 0
                                      : h == lastGood)) {
      report->badFramesReplaced += 1;
    } else {
      report->wrongSamples += 1;
    }
    Picture picture;
    if (fourcc == kFourccRgb) {
      if (options.measurePsnr || !out.empty()) picture = FromRgb24(r.buffer.data(), options.width, options.height);
    } else if (fourcc == kFourccI420) {
      if (options.measurePsnr || !out.empty()) picture = FromI420(r.buffer.data(), options.width, options.height);
    } else if (isNew && options.measurePsnr) {
      std::vector<uint8_t> rgb(static_cast<size_t>(options.width) * options.height * 3);
      uint32_t written = 0;
      if (DecodeFrame(*reference, noFilters, r.buffer.data() + kFrameHeaderSize, r.header.DataUsed - kFrameHeaderSize,
                      rgb.data(), &written, cameraWidth, cameraHeight, options.width, options.height, 0)) {
        picture = FromRgb24(rgb.data(), options.width, options.height);
      }
    }
    if (!out.empty()) {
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
    }
    if (isNew && options.measurePsnr && picture.width > 0) {
      Picture shown = Window(wide, cameraWidth, cameraHeight, (r.frame % positions) * kShiftPerFrame);
      Picture expectedPicture = Average(shown, options.width, options.height);
      double psnr = Psnr(picture.rgb.data(), expectedPicture.rgb.data(), picture.rgb.size());
      psnrSum += psnr;
      report->psnrMin = std::min(report->psnrMin, psnr);
      report->goodFrames += 1;
    }
  };
  auto checkCompleted = [&] {
    while (!s.reads.empty() && s.reads.front().Completed()) {
      check(s.reads.front());
      s.reads.pop_front();
    }
  };

  std::mt19937 random(options.seed);
  std::uniform_real_distribution<double> draw(0, 1);
  simcam::VideoSource video;
  uint32_t stillIds = 0;
  std::set<uint32_t> goodStills;
  int badStillsInARow = 0;
  bool unplugged = false;
  // Where the camera is pulled out: a packet inside frame `cutFrame`, or inside the first still
  // sent from that frame on.
  int cutFrame = -1;
  if (options.unplug == Unplug::midFrame) {
    cutFrame = options.frames / 2 + static_cast<int>(random() % static_cast<unsigned>(options.frames - options.frames / 2));
  } else if (options.unplug == Unplug::midSnapshot) {
    cutFrame = static_cast<int>(random() % static_cast<unsigned>(options.frames / 2 + 1));
  }
  const int propertyAtFrame = options.snapshotProperty ? cutFrame : -1;
  const int registrySnapshots = options.snapshotProperty ? 0 : options.snapshots;

  // The camera is pulled out at packet `at`: the packets before it arrive (with the faults of the
  // way), the transfers in flight then complete with errors, and nothing comes after them.
  auto pullOut = [&](std::vector<simcam::Packet>& packets) {
    const size_t at = 1 + random() % (packets.size() - 1);
    std::vector<simcam::Packet> before(packets.begin(), packets.begin() + static_cast<std::ptrdiff_t>(at));
    simcam::DamagePackets(before, options.packetFaults, random, report->injected.packets);
    usbcamd_testing::DeliverPackets(s.device, before);
    {
      std::lock_guard<std::recursive_mutex> guard(s.camera.lock);
      s.camera.faults.unplugged = true;
    }
    for (size_t i = at; i < packets.size() && i < at + kPacketsAfterUnplug; ++i) {
      simcam::Packet p = packets[i];
      p.status = USBD_STATUS_DEV_NOT_RESPONDING;
      usbcamd_testing::DeliverPacket(s.device, p);
    }
    unplugged = true;
    report->injected.unplugged = true;
  };

  // The frame `index`: a read for it, its packets (and a still's, when the camera was asked for
  // one), the faults on the way. The client takes the frames asked for; while it then waits for
  // its last hand-shake the camera streams on, and the library drops those frames unread.
  const int total = options.frames;
  int index = 0;
  bool streamingOn = false;
  auto nextFrame = [&](int frame) {
    const SceneFrame& f = sceneFrame(frame);
    video.frames = {f.cameraFrame};
    video.next = 0;
    unsigned requested;
    {
      std::lock_guard<std::recursive_mutex> guard(s.camera.lock);
      requested = s.camera.stillRequests;
    }
    const bool stillComing = requested > video.stillsSent;
    bool lengthFault = false;
    if (stillComing) {
      video.stillImage = NumberedStillImage(++stillIds);
      video.stillDataPackets = -1;
      if (draw(random) < options.stillFaults) {
        const long right = static_cast<long>((simcam::kStillImageSize + 15) / (packetSize - 1u));
        const long change = 1 + static_cast<long>(random() % 40);
        lengthFault = true;
        if (random() % 2 == 0) {
          video.stillDataPackets = right - change;
          report->injected.stillsTruncated += 1;
        } else {
          video.stillDataPackets = right + change;
          report->injected.stillsOverlong += 1;
        }
      }
    }
    Read* read = frame < total ? &s.QueueRead(sampleSize, frame) : nullptr;
    auto packets = simcam::NextPackets(s.camera, video);
    std::vector<simcam::Packet> still(packets.begin() + static_cast<std::ptrdiff_t>(f.packets), packets.end());
    packets.resize(f.packets);
    if (frame == cutFrame && options.unplug == Unplug::midFrame) {
      pullOut(packets);
      return;
    }
    const bool spoiled = simcam::DamagePackets(packets, options.packetFaults, random, report->injected.packets);
    if (read != nullptr) {
      read->spoiled = spoiled;
      report->framesSent += 1;
      if (spoiled) report->framesSpoiled += 1;
    } else {
      report->framesUnread += 1;
    }
    usbcamd_testing::DeliverPackets(s.device, packets);
    if (still.empty()) return;
    if (options.unplug == Unplug::midSnapshot && frame >= cutFrame) {
      pullOut(still);
      return;
    }
    const simcam::PacketFaultCounts before = report->injected.packets;
    simcam::DamagePackets(still, options.packetFaults, random, report->injected.packets);
    const auto& after = report->injected.packets;
    const bool stillBad = lengthFault || after.errored != before.errored || after.shortPacket != before.shortPacket;
    usbcamd_testing::DeliverPackets(s.device, still);
    report->stillsSent += 1;
    if (stillBad) {
      report->stillsBad += 1;
      badStillsInARow += 1;
    } else {
      goodStills.insert(stillIds);
      badStillsInARow = 0;
    }
  };

  // The poll worker and the camera share the virtual clock, as the worker thread and the
  // transfer completions share real time: the worker wakes once a second on the delayed work
  // queue, and while it sleeps (or a property request waits) the camera sends the frames that
  // fall into that time, one every frame interval. So the worker's passes fall between packets,
  // at the pace of the clock.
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
      while ((index < total || streamingOn) && !unplugged && nextFrameAt <= end) {
        if (nextFrameAt > kernel_testing::Now()) kernel_testing::AdvanceClock(nextFrameAt - kernel_testing::Now());
        nextFrame(index++);
        checkCompleted();
        nextFrameAt += frameInterval;
        if (options.progress && index <= total) options.progress(index, total);
      }
      delivering = false;
    }
    if (end > kernel_testing::Now()) kernel_testing::AdvanceClock(end - kernel_testing::Now());
  });

  // Another program asks for raw snapshots, one after another: "SnapShot" = 0, then
  // "SnapShoot" = 1, and it waits for "SnapShot" to turn 1 (the file is there) or 2.
  SnapshotRequest request;
  const std::string snapshotFile = kernel_testing::HostPath(kSnapshotFolder + "\\snapraw.dat");
  auto finishSnapshot = [&](uint32_t result) {
    const bool fileTrouble = request.refused || request.writeFails;
    if (result == 1) {
      std::ifstream in(snapshotFile, std::ios::binary);
      std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      uint32_t id = 0;
      if (file.size() == kSnapRawLength) std::memcpy(&id, file.data() + 1024, 4);
      // A whole good still, sent for this request (or, while the driver's registry writes
      // failed, for one it could not see finished).
      const bool fresh = id >= (request.registryTrouble ? 1 : request.firstStill);
      const bool whole = file.size() == kSnapRawLength && file[0] == 1 && file[1] == 1 && goodStills.count(id) &&
                         std::memcmp(file.data() + 1024, NumberedStillImage(id).data(), simcam::kStillImageSize) == 0;
      if (whole && fresh && !fileTrouble) {
        report->snapshotsWritten += 1;
      } else {
        report->snapshotErrors += 1;
      }
    } else {
      report->snapshotsFailed += 1;
      // Failure is right when the file could not be written or ten bad stills came in a row.
      if (!fileTrouble && badStillsInARow < 10) report->snapshotErrors += 1;
    }
    request.pending = false;
    kernel_testing::FailFileCreation(false);
    kernel_testing::FailFileWrites(false);
  };
  auto snapshotProgram = [&] {
    if (request.pending) {
      const uint32_t result = snapShot();
      if (result != 0) {
        finishSnapshot(result);
      } else if (++request.passesWaited > kSnapshotPatience) {
        report->snapshotsUnfinished += 1;
        // A hand-shake may hang only when the driver could not write its answer.
        if (!request.registryTrouble) report->snapshotErrors += 1;
        request.pending = false;
      }
    }
    if (!request.pending && report->snapshotsAsked < registrySnapshots && !unplugged) {
      request = SnapshotRequest{};
      request.pending = true;
      request.firstStill = stillIds + 1;
      if (options.refuseSnapshotFile) {
        switch (random() % 3) {
          case 0: request.refused = true; report->injected.snapshotFilesRefused += 1; break;
          case 1: request.writeFails = true; report->injected.snapshotWritesFailed += 1; break;
          default: break;
        }
        kernel_testing::FailFileCreation(request.refused);
        kernel_testing::FailFileWrites(request.writeFails);
      }
      kernel_testing::SetRegistryDword(kKey, "SnapShot", 0);
      kernel_testing::SetRegistryDword(kKey, "SnapShoot", 1);
      report->snapshotsAsked += 1;
    }
  };
  bool registryFailing = false;
  auto workerPass = [&] {
    if (options.failRegistryWrites) {
      registryFailing = random() % 3 == 0;
      kernel_testing::FailRegistryWrites(registryFailing);
    }
    if (registryFailing) request.registryTrouble = true;
    const bool ran = kernel_testing::RunQueuedWorkItems() > 0;
    if (registryFailing) kernel_testing::FailRegistryWrites(false);
    if (ran) report->workerPasses += 1;
    snapshotProgram();
    return ran;
  };

  snapshotProgram();
  while (index < total && !unplugged) {
    if (propertyAtFrame >= 0 && index >= propertyAtFrame && !report->snapshotPropertyAsked) {
      report->snapshotPropertyAsked = true;
      report->snapshotPropertyAddress = s.SnapshotProperty();
      continue;
    }
    if (!workerPass()) break;
  }
  // The camera streams on, unread, until the last hand-shake has finished.
  streamingOn = true;
  for (int extra = 0; extra <= kSnapshotPatience && request.pending && !unplugged; ++extra) workerPass();
  if (unplugged) {
    // The Stream class tells the driver the camera is gone; the worker sees it and ends.
    s.Send(SRB_SURPRISE_REMOVAL);
    workerPass();
  } else {
    std::vector<simcam::Packet> closing = simcam::FramePackets(std::vector<uint8_t>(15, 0), packetSize);
    usbcamd_testing::DeliverPacket(s.device, closing[0]);
  }
  kernel_testing::SetDelayHook(nullptr);
  kernel_testing::FailRegistryWrites(false);
  checkCompleted();

  report->psnrMean = report->goodFrames ? psnrSum / report->goodFrames : 0;
  if (report->goodFrames == 0) report->psnrMin = 0;
  report->snapShot = snapShot();
  std::error_code ec;
  report->snapshotFileSize = std::filesystem::exists(snapshotFile, ec) ? std::filesystem::file_size(snapshotFile, ec) : 0;
  if (report->snapshotFileSize > 0) {
    writeOutput("snapraw.dat", [&](const std::string& path, std::string* message) {
      std::error_code copyError;
      std::filesystem::copy_file(snapshotFile, path, std::filesystem::copy_options::overwrite_existing, copyError);
      if (copyError) *message = "cannot write " + (out / "snapraw.dat").string() + ": " + copyError.message();
      return !copyError;
    });
  }

  s.SetState(KSSTATE_STOP);
  srb = HW_STREAM_REQUEST_BLOCK{};
  srb.Command = SRB_CLOSE_STREAM;
  srb.StreamObject = &s.stream;
  usbcamd_testing::SendDeviceSrb(s.device, srb);
  checkCompleted();  // the read of a frame cut off is cancelled
  const usbcamd_testing::FrameStatistics statistics = usbcamd_testing::Frames(s.device);
  report->framesDropped = statistics.dropped;
  report->framesMarkedBad = statistics.markedBad;
  report->emptyPacketsSkipped = statistics.emptySkipped;
  report->stillRetriesRequested = statistics.stillRequests;
  cleanup();
  for (const std::string& name : kernel_testing::RegistryValueNames(kKey)) {
    report->registry.emplace_back(name, kernel_testing::RegistryDword(kKey, name).value_or(0));
  }
  report->injected.registryWritesFailed = kernel_testing::FailedRegistryWrites();
  report->poolBlocksOutstanding = kernel_testing::LivePoolBlocks();
  report->poolErrors = kernel_testing::PoolErrors().size();
  report->openFileHandles = kernel_testing::OpenFileHandles();
  usbcamd_testing::Reset();
  if (!writeError.empty()) {
    // A failed run leaves none of its files behind.
    for (const std::string& name : report->files) std::filesystem::remove(out / name, ec);
    report->files.clear();
    return Fail(error, writeError);
  }
  return true;
}
