// DecodeFrame on arbitrary camera frames, at every camera and output size and format, with
// arbitrary gamma levels and defect lists. One decoder state serves the whole run, as one serves
// the driver; its caches (geometry, gamma) are emptied at the start of each input, so an input
// decodes the same way whatever ran before it, and the decodes of one input share them. Frame and output are heap blocks of exactly their size, so a read
// or write beyond either is caught by ASan. Beyond memory safety it checks what every caller
// relies on: the byte count of a decoded picture, and that a frame that is not decoded leaves
// the client's picture alone.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "decoder/decode_frame.h"
#include "decoder/defect_fix.h"
#include "decoder/frame_format.h"
#include "decoder/gamma.h"
#include "fuzz/decode_frame/decode_frame_input.h"
#include "fuzz/fuzz_input.h"

namespace {

using namespace fuzz_decode;

void* Allocate(void*, size_t bytes) { return std::malloc(bytes); }
void Release(void*, void* block) { std::free(block); }

DecoderState& TheState() {
  static DecoderState* state = [] {
    DecoderState* s = CreateDecoderState(kDriverVariant, DecoderAllocator{Allocate, Release, nullptr});
    FUZZ_CHECK(s != nullptr && AllocDecoderBuffers(*s));
    return s;
  }();
  return *state;
}

template <typename T, size_t N>
const T& Pick(const T (&table)[N], uint8_t index) {
  return table[index % N];
}

uint64_t PictureBytes(Size size, uint32_t fourCc) {
  if (size.width <= 0 || size.height <= 0) return 0;
  const uint64_t pixels = static_cast<uint64_t>(size.width) * static_cast<uint64_t>(size.height);
  return fourCc == kFourCcRgb24 ? pixels * 3 : pixels * 3 / 2;
}

constexpr uint32_t kUnwritten = 0xDEADBEEF;
constexpr uint8_t kClientFill = 0xA5;

// A client picture as it was before the decode: the largest picture of the fill byte.
const uint8_t* Untouched() {
  static const uint8_t* fill = [] {
    auto* block = new uint8_t[1024 * 768 * 3];
    std::memset(block, kClientFill, 1024 * 768 * 3);
    return block;
  }();
  return fill;
}

void DecodeOnce(DecoderState& state, const DecodeParameters& p, const uint8_t* defectList, const uint8_t* frame,
                uint32_t frameSize) {
  const Size source = Pick(kFuzzSourceSizes, p.source);
  const Size output = Pick(kFuzzOutputSizes, p.output);
  const uint32_t fourCc = Pick(kFourCcs, p.fourCc);
  DecodeSettings settings{};
  SetGammaLevel(state.gamma, settings, p.gammaLevel);
  if (p.flags & kUseDefectList) std::memcpy(settings.defectList, defectList, kDefectListSize);

  const size_t bytes = static_cast<size_t>(PictureBytes(output, fourCc));
  std::unique_ptr<uint8_t[]> client(new uint8_t[bytes == 0 ? 1 : bytes]);
  std::memset(client.get(), kClientFill, bytes);
  uint32_t written = kUnwritten;
  const bool decoded = DecodeFrame(state, settings, frame, frameSize, client.get(), &written, source.width,
                                   source.height, output.width, output.height, fourCc);

  const bool planar = fourCc == kFourCcI420 || fourCc == kFourCcIyuv;
  if (fourCc != kFourCcRgb24 && !planar) {
    FUZZ_CHECK(decoded && written == kUnwritten);
  } else if (decoded) {
    FUZZ_CHECK(written == bytes);
  } else {
    FUZZ_CHECK(written == kUnwritten || written == 0);
  }
  // Only the planar picture at the camera's size is the decoder's own destination, which the
  // defect stage repairs even after a failed run; every other failure leaves it as it was.
  const bool filteredInPlace = planar && source.width == output.width && source.height == output.height &&
                               DefectListIsActive(settings.defectList);
  if (!decoded && !filteredInPlace) FUZZ_CHECK(std::memcmp(client.get(), Untouched(), bytes) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in{data, size};
  const int decodes = 1 + in.Byte() % 3;
  DecodeParameters parameters[3];
  for (int i = 0; i < decodes; ++i) {
    DecodeParameters& p = parameters[i];
    p = {in.Byte(), in.Byte(), in.Byte(), in.Byte(), in.Byte()};
  }
  uint8_t defectList[kDefectListSize] = {};
  in.Bytes(defectList, sizeof defectList);
  const uint32_t frameSize = static_cast<uint32_t>(in.Left());
  std::unique_ptr<uint8_t[]> frame(new uint8_t[frameSize == 0 ? 1 : frameSize]);
  if (frameSize > 0) std::memcpy(frame.get(), in.Rest(), frameSize);

  DecoderState& state = TheState();
  SetDecodeGeometry(state, 0, 0, kNoLayout);  // refused: no current geometry
  ResetGammaState(state.gamma);
  for (int i = 0; i < decodes; ++i) {
    if ((parameters[i].flags & kStoreFrameLength) && frameSize >= kCameraFrameHeadSize)
      SetCameraFrameStreamLength(frame.get(), frameSize);
    DecodeOnce(state, parameters[i], defectList, frame.get(), frameSize);
  }
  return 0;
}
