/*
 * Builds the frames, cases and jobs that compare this decoder with libjpeg-turbo. A picture goes
 * through PictureAtSize and EncodeBenchFrame to become an EncodedFrame, and MakeBenchJob wraps
 * that frame in a DriverJob, CodecJob or PeerJob. Each constructor does the whole set-up, Ready
 * turns a job away if that failed, and Decode then repeats the same decode into a buffer the job
 * keeps. DriverJob and PeerJob refer to the caller's frame, while CodecJob builds its own sample
 * from it.
 */
#include "bench/decoder/bench_paths.h"

#include <turbojpeg.h>
#include <windows.h>
#include <vfw.h>

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "decoder/decode_frame.h"
#include "decoder/defect_fix.h"
#include "decoder/fourcc.h"
#include "decoder/frame_format.h"
#include "tools/framesource/camera_frame_source.h"
#include "tools/framesource/picture.h"
#include "win32/testing.h"

namespace {

// A decoder allocator over the C heap that counts its allocations.
struct CountingHeap {
  long allocations = 0;
  static void* Allocate(void* context, size_t bytes) {
    ++static_cast<CountingHeap*>(context)->allocations;
    return std::malloc(bytes);
  }
  static void Release(void*, void* block) { std::free(block); }
  // The context is this object's address, so the heap must stay where it is as long as a decoder
  // uses the allocator.
  DecoderAllocator Get() { return {&Allocate, &Release, this}; }
};

// Settings that make DecodeFrame take its route through planes at the camera's size (the one it
// takes when gamma or the defect filter is on) without filter work: a defect list that is
// enabled but has no entries and no reference size, which repairs nothing.
DecodeSettings PlanesWithoutFilterWork() {
  DecodeSettings settings{};
  settings.defectList[kDefectListSizeOffset] = static_cast<uint8_t>(kDefectListSize);
  // Only the upper eight bits of the enable flag are stored, in the second byte of the flags
  // field, so that field is read low byte first.
  settings.defectList[kDefectListFlagsOffset + 1] = static_cast<uint8_t>(kDefectFlagEnable >> 8);
  return settings;
}

// The capture driver's decoder: DecodeFrame (for rgb24-planes with the settings above).
class DriverJob : public BenchJob {
 public:
  DriverJob(const BenchCase& c, const EncodedFrame& frame) : c_(c), frame_(frame.cameraFrame) {
    // The allocator points into heap_, a member that already exists when the constructor body
    // runs. Buffers are requested only once there is a state to hold them.
    state_ = CreateDecoderState(kDriverVariant, heap_.Get());
    ready_ = state_ != nullptr && AllocDecoderBuffers(*state_);
    // Three bytes a pixel fit RGB24 exactly and leave room for I420, which needs half as much:
    // 921600 against 460800 bytes at 640 x 480.
    out_.resize(static_cast<size_t>(c.outputWidth) * c.outputHeight * 3);
    if (c.path == "rgb24-planes") settings_ = PlanesWithoutFilterWork();
  }
  ~DriverJob() override {
    if (state_ != nullptr) {
      // The buffers are released first, while the state that holds them still exists.
      FreeDecoderBuffers(*state_);
      DestroyDecoderState(state_);
    }
  }
  bool ready() const { return ready_; }

  bool Decode() override {
    const bool planar = c_.path == "i420" || c_.path == "i420-scaled";
    uint32_t written = 0;
    // A decode that reports success but writes no bytes also counts as a failure.
    return DecodeFrame(*state_, settings_, frame_.data(), static_cast<uint32_t>(frame_.size()), out_.data(),
                       &written, c_.width, c_.height, c_.outputWidth, c_.outputHeight,
                       planar ? kFourCcI420 : kFourCcRgb24) &&
           written != 0;
  }
  long Allocations() const override { return heap_.allocations; }

 private:
  BenchCase c_;
  const std::vector<uint8_t>& frame_;
  CountingHeap heap_;
  DecodeSettings settings_{};
  DecoderState* state_ = nullptr;
  bool ready_ = false;
  std::vector<uint8_t> out_;
};


// The height is passed on as it is; a positive biHeight in an RGB format means the rows run
// bottom-up.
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
    // The sample is built from a copy, so the frame shared with the other jobs stays untouched.
    std::vector<uint8_t> cameraFrame = frame.cameraFrame;
    sample_.resize(kFrameHeaderSize + cameraFrame.size());
    DeliverCompressedFrame(cameraFrame.data(), static_cast<uint32_t>(cameraFrame.size()), 0, 0, sample_.data(),
                           static_cast<uint32_t>(sample_.size()));
    // For the compressed side the image size is the length of the whole sample, FrameHeader
    // included.
    in_ = BitmapFormat(c.width, c.height, 16, kFourCcKwj6, static_cast<DWORD>(sample_.size()));
    // The picture size has no row padding. DIB rows are aligned to four bytes, so this fits widths
    // that are multiples of four, such as 640 with 640 * 3 = 1920 bytes a row.
    out_ = BitmapFormat(c.width, c.height, 24, BI_RGB, static_cast<DWORD>(c.width * c.height * 3));
    picture_.resize(out_.biSizeImage);
    if (ICInstall(ICTYPE_VIDEO, kFourCcKwj6, reinterpret_cast<LPARAM>(ZR415DEC_PATH), nullptr, ICINSTALL_DRIVER))
      hic_ = ICOpen(ICTYPE_VIDEO, kFourCcKwj6, ICMODE_DECOMPRESS);
    // A handle that cannot begin is closed and cleared here. A non-null hic_ therefore means that
    // decompression has begun, which both ready and the destructor rely on.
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
  // These totals are not kept per job and include whatever was allocated during set-up, so only
  // the difference between two readings tells what the decodes in between allocated.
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
    // Both dimensions must be exactly half. 320 x 240 to 160 x 120 passes; 320 x 240 to 352 x 288
    // does not, and is decoded at 320 x 240.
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
      // The planes lie one after another in out_: luma takes w * h bytes and each chroma plane a
      // quarter of that. At 160 x 120 they start at 0, 19200 and 24000 and end at 28800.
      unsigned char* planes[3] = {out_.data(), out_.data() + w_ * h_, out_.data() + w_ * h_ * 5 / 4};
      int strides[3] = {w_, w_ / 2, w_ / 2};
      return tjDecompressToYUVPlanes(handle_, jpeg_.data(), size, planes, w_, strides, h_, flags) == 0;
    }
    // A pitch of 0 means tightly packed rows. TurboJPEG derives the scaling from the width and
    // height passed here, so w_ and h_ are what select 1/2.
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

// ready belongs to the concrete job classes and not to BenchJob, hence the template. A job that is
// not ready is destroyed on return, so the destructors must cope with a partial set-up.
template <typename Job>
std::unique_ptr<BenchJob> Ready(std::unique_ptr<Job> job, std::string* error) {
  if (job->ready()) return job;
  *error = "set-up failed";
  return nullptr;
}

// One dimension of an area resampling: n source samples (stride apart, from `from` on) onto m,
// each output the mean of the source interval it covers, partly covered samples weighted by the
// share they cover (so it averages when shrinking and interpolates when enlarging).
void ResampleLine(const double* from, int n, int stride, int m, double* to, int toStride) {
  // Source samples per output sample. With n = 3 and m = 2 it is 1.5: output 0 covers 0 to 1.5, so
  // it takes sample 0 whole and half of sample 1, and the sum is divided by 1.5.
  const double scale = static_cast<double>(n) / m;
  for (int i = 0; i < m; ++i) {
    const double a = i * scale, b = (i + 1) * scale;
    double sum = 0;
    // The test against n keeps the read inside the line when rounding pushes b slightly past the
    // last sample.
    for (int j = static_cast<int>(a); j < n && j < b; ++j) {
      const double w = std::min<double>(b, j + 1) - std::max<double>(a, j);
      sum += w * from[static_cast<size_t>(j) * stride];
    }
    to[static_cast<size_t>(i) * toStride] = sum / scale;
  }
}

// The region (x0, y0, w, h) of the source resampled onto the whole of dst, channel by channel.
void AverageInto(const Picture& src, int x0, int y0, int w, int h, Picture* dst) {
  const int dw = dst->width, dh = dst->height;
  // The work is done in two passes: each of the h source rows is resampled to dw samples, then
  // each of the dw columns to dh. The buffers are overwritten for each channel.
  std::vector<double> region(static_cast<size_t>(w) * h), rows(static_cast<size_t>(dw) * h),
      out(static_cast<size_t>(dw) * dh);
  for (int ch = 0; ch < 3; ++ch) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        region[static_cast<size_t>(y) * w + x] = src.rgb[(static_cast<size_t>(y0 + y) * src.width + x0 + x) * 3 + ch];
    for (int y = 0; y < h; ++y) ResampleLine(&region[static_cast<size_t>(y) * w], w, 1, dw, &rows[static_cast<size_t>(y) * dw], 1);
    for (int x = 0; x < dw; ++x) ResampleLine(&rows[x], h, dw, dh, &out[x], dw);
    // Adding 0.5 makes the cast round to nearest, and clamping before the cast keeps 255.5 from
    // leaving the byte range.
    for (size_t i = 0; i < out.size(); ++i)
      dst->rgb[i * 3 + ch] = static_cast<uint8_t>(std::clamp(out[i] + 0.5, 0.0, 255.0));
  }
}

bool HasPictureExtension(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ext = name.substr(dot + 1);
  // Only ASCII capitals are lowered, so "PHOTO.PNG" is accepted whatever the locale.
  for (char& ch : ext) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
  return ext == "png" || ext == "ppm";
}

}  // namespace

std::unique_ptr<BenchJob> MakeBenchJob(const BenchCase& c, const EncodedFrame& frame, BenchSide side,
                                       std::string* error) {
  // The side is tested before the path, so the peer of "codec" is a PeerJob making RGB. On our
  // side any path other than "codec" goes to DriverJob.
  if (side == BenchSide::peer) return Ready(std::make_unique<PeerJob>(c, frame), error);
  if (c.path == "codec") return Ready(std::make_unique<CodecJob>(c, frame), error);
  return Ready(std::make_unique<DriverJob>(c, frame), error);
}

std::vector<BenchCase> BenchCasesOf(int width, int height) {
  std::vector<BenchCase> cases;
  for (const char* path : {"rgb24-direct", "rgb24-planes", "i420", "codec"}) cases.push_back({path, width, height, width, height});
  if (width == 320 && height == 240) {
    for (const char* path : {"rgb24-scaled", "i420-scaled"}) cases.push_back({path, 320, 240, 352, 288});
    for (const char* path : {"rgb24-scaled", "i420-scaled"}) cases.push_back({path, 320, 240, 160, 120});
  }
  return cases;
}

// Gives four cases at 640 x 480 and eight at 320 x 240, twelve in all.
std::vector<BenchCase> DefaultBenchCases() {
  std::vector<BenchCase> cases = BenchCasesOf(640, 480);
  for (const BenchCase& c : BenchCasesOf(320, 240)) cases.push_back(c);
  return cases;
}

std::string BenchSizeName(const BenchCase& c) {
  std::string name = std::to_string(c.width) + "x" + std::to_string(c.height);
  if (c.outputWidth != c.width || c.outputHeight != c.height)
    name += "->" + std::to_string(c.outputWidth) + "x" + std::to_string(c.outputHeight);
  return name;
}

bool FindBenchCase(const std::string& path, const std::string& size, BenchCase* found) {
  // 160 x 112 can be found here by name although DefaultBenchCases leaves it out. The result is
  // written only on a match.
  for (const auto& [w, h] : {std::pair{640, 480}, std::pair{320, 240}, std::pair{160, 112}}) {
    for (const BenchCase& c : BenchCasesOf(w, h)) {
      if (c.path == path && BenchSizeName(c) == size) {
        *found = c;
        return true;
      }
    }
  }
  return false;
}

// The empty source has width 0, which PictureAtSize takes as the sign to generate the scene.
BenchPicture SceneBenchPicture() { return {"scene", {}}; }

bool LoadBenchPicture(const std::string& path, BenchPicture* out, std::string* error) {
  out->source = LoadPicture(path, error);
  if (out->source.width < 16 || out->source.height < 16) {
    // A message already left by LoadPicture is kept.
    if (error->empty()) *error = path + ": too small";
    return false;
  }
  const size_t slash = path.rfind('/');
  out->name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  // Only the last extension goes: "photos/a.b.png" becomes "a.b". A name without a dot stays
  // whole.
  out->name = out->name.substr(0, out->name.rfind('.'));
  return true;
}

std::vector<std::string> PictureFilesOf(const std::string& path) {
  DIR* dir = opendir(path.c_str());
  // Whatever cannot be opened as a folder is returned as a file name, even if nothing exists
  // there; loading it then reports the error.
  if (dir == nullptr) return {path};
  std::vector<std::string> files;
  while (const dirent* e = readdir(dir)) {
    if (HasPictureExtension(e->d_name)) files.push_back(path + "/" + e->d_name);
  }
  closedir(dir);
  // readdir gives no particular order, so sorting keeps the sequence of pictures the same from run
  // to run.
  std::sort(files.begin(), files.end());
  return files;
}

Picture PictureAtSize(const BenchPicture& picture, int width, int height) {
  if (picture.source.width == 0) return MakeScene(width, height);
  const Picture& src = picture.source;
  // The largest centred region of the output's aspect ratio.
  int w = src.width, h = src.height;
  // The aspect ratios are compared by cross-multiplying in 64 bits, without division. For 4000 x
  // 3000 cut to 352 x 288, 1152000 exceeds 1056000, so the width becomes 3000 * 352 / 288 = 3666
  // and the region starts at x = 167.
  if (static_cast<int64_t>(w) * height > static_cast<int64_t>(h) * width) {
    w = static_cast<int>(static_cast<int64_t>(h) * width / height);
  } else {
    h = static_cast<int>(static_cast<int64_t>(w) * height / width);
  }
  Picture out;
  out.width = width;
  out.height = height;
  out.rgb.resize(static_cast<size_t>(width) * height * 3);
  AverageInto(src, (src.width - w) / 2, (src.height - h) / 2, w, h, &out);
  return out;
}

bool EncodeBenchFrame(const BenchPicture& picture, int width, int height, int quantSet, EncodedFrame* out,
                      std::string* error) {
  return EncodeCameraFrame(PictureAtSize(picture, width, height), quantSet, out, error);
}

// The vector is taken by value, so sorting leaves the caller's order alone. Seven values give the
// one at index 3.
double MedianOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}
