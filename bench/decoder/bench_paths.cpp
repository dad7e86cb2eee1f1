#include "bench/decoder/bench_paths.h"

#include <turbojpeg.h>
#include <windows.h>
#include <vfw.h>

#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

#include "decoder/decode_frame.h"
#include "decoder/frame_format.h"
#include "tools/framesource/camera_frame_source.h"
#include "tools/framesource/picture.h"
#include "win32/testing.h"

namespace {

// The generated scene at width x height coded with quantisation set 3 (the capture driver's),
// made once per size.
const EncodedFrame* Frame(int width, int height, std::string* error) {
  static std::map<std::pair<int, int>, EncodedFrame> frames;
  const auto found = frames.find({width, height});
  if (found != frames.end()) return &found->second;
  EncodedFrame f;
  if (!EncodeCameraFrame(MakeScene(width, height), 3, &f, error)) return nullptr;
  return &frames.emplace(std::make_pair(width, height), std::move(f)).first->second;
}

// A decoder allocator over the C heap that counts its allocations.
struct CountingHeap {
  long allocations = 0;
  static void* Allocate(void* context, size_t bytes) {
    ++static_cast<CountingHeap*>(context)->allocations;
    return std::malloc(bytes);
  }
  static void Release(void*, void* block) { std::free(block); }
  DecoderAllocator Get() { return {&Allocate, &Release, this}; }
};

// The capture driver's decoder: DecodeFrame, or (rgb24-planes) the planar decoder and the
// conversion DecodeFrame runs after it.
class DriverJob : public BenchJob {
 public:
  DriverJob(const BenchCase& c, const EncodedFrame& frame) : c_(c), frame_(frame.cameraFrame) {
    state_ = CreateDecoderState(kDriverVariant, heap_.Get());
    ready_ = state_ != nullptr && AllocDecoderBuffers(*state_);
    out_.resize(static_cast<size_t>(c.outputWidth) * c.outputHeight * 3);
  }
  ~DriverJob() override {
    if (state_ != nullptr) {
      FreeDecoderBuffers(*state_);
      DestroyDecoderState(state_);
    }
  }
  bool ready() const { return ready_; }

  bool Decode() override {
    if (c_.path == "rgb24-planes") {
      if (!SelectQuantSet(*state_, CameraFrameSelector(frame_.data())) ||
          !SetDecodeGeometry(*state_, c_.width, c_.height, kPlanarLayout) ||
          !RunDecoder(*state_, frame_.data() + kCameraFrameStreamOffset, CameraFrameStreamLength(frame_.data()),
                      static_cast<uint32_t>(frame_.size()) - kCameraFrameStreamOffset, state_->scratchA,
                      kPlanarDecoderKind))
        return false;
      ConvertPlanarToRgb24(state_->planarToRgb, state_->scratchA, out_.data(), c_.width, c_.height);
      return true;
    }
    const bool planar = c_.path == "i420" || c_.path == "i420-scaled";
    uint32_t written = 0;
    return DecodeFrame(*state_, DecodeSettings{}, frame_.data(), static_cast<uint32_t>(frame_.size()), out_.data(),
                       &written, c_.width, c_.height, c_.outputWidth, c_.outputHeight,
                       planar ? kFourCcI420 : kFourCcRgb24) &&
           written != 0;
  }
  long Allocations() const override { return heap_.allocations; }

 private:
  BenchCase c_;
  const std::vector<uint8_t>& frame_;
  CountingHeap heap_;
  DecoderState* state_ = nullptr;
  bool ready_ = false;
  std::vector<uint8_t> out_;
};

constexpr FOURCC kKwj6 = mmioFOURCC('K', 'W', 'J', '6');

BITMAPINFOHEADER BitmapFormat(LONG width, LONG height, WORD bitCount, DWORD compression, DWORD sizeImage) {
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

// The decompressor as an application meets it: a "KWJ6" sample (FrameHeader and camera frame, as
// the capture driver delivers it) decompressed to RGB24 through the video compression manager.
// Its memory comes from LocalAlloc and GlobalAlloc, which the stand-in counts.
class CodecJob : public BenchJob {
 public:
  CodecJob(const BenchCase& c, const EncodedFrame& frame) {
    std::vector<uint8_t> cameraFrame = frame.cameraFrame;
    sample_.resize(kFrameHeaderSize + cameraFrame.size());
    DeliverCompressedFrame(cameraFrame.data(), static_cast<uint32_t>(cameraFrame.size()), 0, 0, sample_.data(),
                           static_cast<uint32_t>(sample_.size()));
    in_ = BitmapFormat(c.width, c.height, 16, kKwj6, static_cast<DWORD>(sample_.size()));
    out_ = BitmapFormat(c.width, c.height, 24, BI_RGB, static_cast<DWORD>(c.width * c.height * 3));
    picture_.resize(out_.biSizeImage);
    if (ICInstall(ICTYPE_VIDEO, kKwj6, reinterpret_cast<LPARAM>(ZR415DEC_PATH), nullptr, ICINSTALL_DRIVER))
      hic_ = ICOpen(ICTYPE_VIDEO, kKwj6, ICMODE_DECOMPRESS);
    if (hic_ != nullptr && ICDecompressBegin(hic_, &in_, &out_) != ICERR_OK) {
      ICClose(hic_);
      hic_ = nullptr;
    }
  }
  ~CodecJob() override {
    if (hic_ != nullptr) {
      ICDecompressEnd(hic_);
      ICClose(hic_);
    }
  }
  bool ready() const { return hic_ != nullptr; }

  bool Decode() override {
    return ICDecompress(hic_, 0, &in_, sample_.data(), &out_, picture_.data()) == ICERR_OK;
  }
  long Allocations() const override {
    return static_cast<long>(win32_testing::LocalAllocations() + win32_testing::GlobalAllocations());
  }

 private:
  std::vector<uint8_t> sample_;
  BITMAPINFOHEADER in_{}, out_{};
  std::vector<uint8_t> picture_;
  HIC hic_ = nullptr;
};

// libjpeg-turbo decoding the JPEG to bottom-up BGR or to planes, at the output size where its
// 1/2 scaling reaches it and at the coded size otherwise.
class PeerJob : public BenchJob {
 public:
  PeerJob(const BenchCase& c, const EncodedFrame& frame) : jpeg_(frame.jpeg) {
    const bool halved = c.outputWidth * 2 == c.width && c.outputHeight * 2 == c.height;
    w_ = halved ? c.outputWidth : c.width;
    h_ = halved ? c.outputHeight : c.height;
    planar_ = c.path == "i420" || c.path == "i420-scaled";
    out_.resize(static_cast<size_t>(w_) * h_ * 3);
    handle_ = tjInitDecompress();
  }
  ~PeerJob() override {
    if (handle_ != nullptr) tjDestroy(handle_);
  }
  bool ready() const { return handle_ != nullptr; }

  bool Decode() override {
    const int flags = TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE;
    const auto size = static_cast<unsigned long>(jpeg_.size());
    if (planar_) {
      unsigned char* planes[3] = {out_.data(), out_.data() + w_ * h_, out_.data() + w_ * h_ * 5 / 4};
      int strides[3] = {w_, w_ / 2, w_ / 2};
      return tjDecompressToYUVPlanes(handle_, jpeg_.data(), size, planes, w_, strides, h_, flags) == 0;
    }
    return tjDecompress2(handle_, jpeg_.data(), size, out_.data(), w_, 0, h_, TJPF_BGR, flags | TJFLAG_BOTTOMUP) ==
           0;
  }
  long Allocations() const override { return -1; }

 private:
  const std::vector<uint8_t>& jpeg_;
  int w_ = 0, h_ = 0;
  bool planar_ = false;
  std::vector<uint8_t> out_;
  tjhandle handle_ = nullptr;
};

const BenchCase kCases[] = {
    {"rgb24-direct", 640, 480, 640, 480}, {"rgb24-planes", 640, 480, 640, 480}, {"i420", 640, 480, 640, 480},
    {"codec", 640, 480, 640, 480},        {"rgb24-direct", 320, 240, 320, 240}, {"rgb24-planes", 320, 240, 320, 240},
    {"i420", 320, 240, 320, 240},         {"codec", 320, 240, 320, 240},        {"rgb24-scaled", 320, 240, 352, 288},
    {"i420-scaled", 320, 240, 352, 288},  {"rgb24-scaled", 320, 240, 160, 120}, {"i420-scaled", 320, 240, 160, 120},
};

template <typename Job>
std::unique_ptr<BenchJob> Ready(std::unique_ptr<Job> job, std::string* error) {
  if (job->ready()) return job;
  *error = "set-up failed";
  return nullptr;
}

}  // namespace

std::unique_ptr<BenchJob> MakeBenchJob(const BenchCase& c, BenchSide side, std::string* error) {
  const EncodedFrame* frame = Frame(c.width, c.height, error);
  if (frame == nullptr) return nullptr;
  if (side == BenchSide::peer) return Ready(std::make_unique<PeerJob>(c, *frame), error);
  if (c.path == "codec") return Ready(std::make_unique<CodecJob>(c, *frame), error);
  return Ready(std::make_unique<DriverJob>(c, *frame), error);
}

const BenchCase* BenchCases(int* count) {
  *count = static_cast<int>(sizeof kCases / sizeof kCases[0]);
  return kCases;
}

std::string BenchSizeName(const BenchCase& c) {
  std::string name = std::to_string(c.width) + "x" + std::to_string(c.height);
  if (c.outputWidth != c.width || c.outputHeight != c.height)
    name += "->" + std::to_string(c.outputWidth) + "x" + std::to_string(c.outputHeight);
  return name;
}

const BenchCase* FindBenchCase(const std::string& path, const std::string& size) {
  for (const BenchCase& c : kCases)
    if (c.path == path && BenchSizeName(c) == size) return &c;
  return nullptr;
}

uint32_t BenchStreamBytes(int width, int height) {
  std::string error;
  const EncodedFrame* frame = Frame(width, height, &error);
  return frame == nullptr ? 0 : CameraFrameStreamLength(frame->cameraFrame.data());
}
