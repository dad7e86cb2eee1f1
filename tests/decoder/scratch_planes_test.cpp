// The decode entry's scratch buffers as a caller sees them: after a good run through planes
// scratch A holds the planes the output was made from, after a failed run scratch A and the
// output hold what they held before (with the defect filter on, the old planes repaired once
// more), and frame after frame the state keeps the same two buffers and allocates nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <tuple>
#include <vector>

#include "decoder/decode_frame.h"
#include "decoder/defect_fix.h"
#include "decoder/frame_format.h"
#include "tests/decoder/counting_allocator.h"
#include "tools/framesource/camera_frame_source.h"

namespace {

constexpr uint8_t kFill = 0xA7;

// A frame of the scene drawn with `seed`, and the same frame cut in half (its stored length
// says so), whose stream fails after the macroblocks of its first half.
struct FramePair {
  EncodedFrame whole;
  std::vector<uint8_t> cut;
};

const FramePair& Frames(int width, int height, uint32_t seed) {
  static std::map<std::tuple<int, int, uint32_t>, FramePair> frames;
  FramePair& f = frames[{width, height, seed}];
  if (f.cut.empty()) {
    EXPECT_TRUE(EncodeCameraFrame(MakeScene(width, height, seed), 2, &f.whole));
    f.cut.assign(f.whole.cameraFrame.begin(), f.whole.cameraFrame.begin() + f.whole.cameraFrame.size() / 2);
    for (int i = 0; i < 4; ++i) f.cut[11 + i] = static_cast<uint8_t>(f.cut.size() >> (8 * i));
  }
  return f;
}

// One median entry near the centre and one ring entry, in 640 x 480 coordinates.
DecodeSettings Settings(uint8_t gamma, bool defects) {
  DecodeSettings s{};
  s.gammaLevel = gamma;
  if (defects) {
    const uint16_t words[] = {130, static_cast<uint16_t>(kDefectFlagEnable | 2), 640, 480, 0,
                              330, 250, static_cast<uint16_t>(120 | kDefectMethodRing), 90};
    for (size_t i = 0; i < std::size(words); ++i) {
      s.defectList[2 * i] = static_cast<uint8_t>(words[i]);
      s.defectList[2 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
    }
  }
  return s;
}

// The outputs that go through scratch A: "I420" made by scaling, RGB24 at the camera's size with
// a filter on (the planes decoded into scratch A) and scaled RGB24 (the scaled planes there).
struct Route {
  int sw, sh, dw, dh;
  uint32_t fourCc;
  uint8_t gamma;
  bool defects;

  bool rgb() const { return fourCc == kFourCcRgb24; }
  bool scaled() const { return sw != dw || sh != dh; }
  size_t outputBytes() const { return static_cast<size_t>(dw) * dh * (rgb() ? 6 : 3) / 2; }
  size_t planeBytes() const { return rgb() ? static_cast<size_t>(dw) * dh * 3 / 2 : static_cast<size_t>(sw) * sh * 3 / 2; }
  // Whether the defect filter runs over scratch A: it runs over the decoder's destination, which
  // is scratch A everywhere here but on the scaled RGB24 outputs.
  bool repairsScratchA() const { return defects && !(rgb() && scaled()); }
};

const Route kRoutes[] = {
    {320, 240, 160, 120, kFourCcI420, 0, false}, {320, 240, 352, 288, kFourCcI420, 4, true},
    {320, 240, 176, 144, kFourCcI420, 0, true},  {160, 112, 128, 96, kFourCcIyuv, 2, false},
    {320, 240, 240, 180, kFourCcI420, 0, true},  {320, 240, 320, 240, kFourCcRgb24, 3, false},
    {640, 480, 640, 480, kFourCcRgb24, 0, true}, {160, 112, 160, 112, kFourCcRgb24, 6, true},
    {320, 240, 352, 288, kFourCcRgb24, 0, true}, {320, 240, 176, 144, kFourCcRgb24, 5, false},
};

testing::Message Describe(const Route& r) {
  return testing::Message() << r.sw << "x" << r.sh << " -> " << r.dw << "x" << r.dh << (r.rgb() ? " rgb24" : " planar")
                            << " gamma " << int(r.gamma) << " defects " << r.defects;
}

struct Decoder {
  CountingAllocator memory;
  DecoderState* state = nullptr;
  Decoder() {
    state = CreateDecoderState(kDriverVariant, memory.Get());
    EXPECT_TRUE(state != nullptr && AllocDecoderBuffers(*state));
  }
  ~Decoder() {
    FreeDecoderBuffers(*state);
    DestroyDecoderState(state);
    EXPECT_EQ(memory.live, 0);
  }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  bool Decode(const Route& r, const std::vector<uint8_t>& frame, std::vector<uint8_t>* out, uint32_t* written) {
    const DecodeSettings settings = Settings(r.gamma, r.defects);
    DecodeSettings device{};
    if (r.gamma != 0) SetGammaLevel(state->gamma, device, r.gamma);
    return DecodeFrame(*state, settings, frame.data(), static_cast<uint32_t>(frame.size()), out->data(), written, r.sw,
                       r.sh, r.dw, r.dh, r.fourCc);
  }
  std::vector<uint8_t> ScratchA(const Route& r) const {
    return std::vector<uint8_t>(state->scratchA, state->scratchA + r.planeBytes());
  }
};

// What a state that has decoded nothing else makes of a whole frame: the output and scratch A.
struct Reference {
  std::vector<uint8_t> output, scratchA;
};

const Reference& ReferenceOf(const Route& r, uint32_t seed) {
  static std::map<std::tuple<int, int, int, int, uint32_t, int, bool, uint32_t>, Reference> cache;
  Reference& ref = cache[{r.sw, r.sh, r.dw, r.dh, r.fourCc, r.gamma, r.defects, seed}];
  if (ref.output.empty()) {
    Decoder fresh;
    ref.output.assign(r.outputBytes(), kFill);
    uint32_t written = 0;
    EXPECT_TRUE(fresh.Decode(r, Frames(r.sw, r.sh, seed).whole.cameraFrame, &ref.output, &written));
    ref.scratchA = fresh.ScratchA(r);
  }
  return ref;
}

// The planes of a frame at the camera's size as the planar decoder makes them, repaired by the
// defect filter when the settings have it on.
std::vector<uint8_t> CameraPlanes(const EncodedFrame& f, const DecodeSettings& settings) {
  Decoder d;
  std::vector<uint8_t> planes(static_cast<size_t>(f.width) * f.height * 3 / 2);
  EXPECT_TRUE(SelectQuantSet(*d.state, f.quantSet));
  EXPECT_TRUE(SetDecodeGeometry(*d.state, f.width, f.height, kPlanarLayout));
  EXPECT_TRUE(RunDecoder(*d.state, f.cameraFrame.data() + kCameraFrameStreamOffset,
                         CameraFrameStreamLength(f.cameraFrame.data()),
                         static_cast<uint32_t>(f.cameraFrame.size() - kCameraFrameStreamOffset), planes.data(),
                         kPlanarDecoderKind));
  if (DefectListIsActive(settings.defectList)) {
    FixDefectPixels(settings.defectList, planes.data(), f.width, f.height, nullptr);
  }
  return planes;
}

// A good frame, then a failed one of another picture, on each route from a fresh state.
TEST(ScratchPlanes, GoodRunLeavesItsPlanesInScratchAAndAFailedRunLeavesThemThere) {
  for (const Route& r : kRoutes) {
    SCOPED_TRACE(Describe(r));
    const DecodeSettings settings = Settings(r.gamma, r.defects);
    Decoder d;
    std::vector<uint8_t> out(r.outputBytes(), kFill);
    uint32_t written = 0;
    ASSERT_TRUE(d.Decode(r, Frames(r.sw, r.sh, 5).whole.cameraFrame, &out, &written));
    EXPECT_EQ(written, r.outputBytes());
    const std::vector<uint8_t> planes = d.ScratchA(r);
    if (r.rgb()) {
      // The output is the conversion of what scratch A holds.
      std::vector<uint8_t> converted(r.outputBytes());
      ConvertPlanarToRgb24(d.state->planarToRgb, planes.data(), converted.data(), r.dw, r.dh);
      EXPECT_EQ(converted, out) << "RGB24 converted from scratch A";
      if (!r.scaled()) {
        std::vector<uint8_t> lifted = CameraPlanes(Frames(r.sw, r.sh, 5).whole, settings);
        if (r.gamma != 0) ApplyGammaToLuma(d.state->gamma.appliedTable, lifted.data(), r.dw, r.dh);
        EXPECT_EQ(planes, lifted) << "the camera's planes, repaired and lifted, in scratch A";
      }
    } else {
      EXPECT_EQ(planes, CameraPlanes(Frames(r.sw, r.sh, 5).whole, settings)) << "the camera's planes in scratch A";
    }
    EXPECT_EQ(out, ReferenceOf(r, 5).output);

    // The failed run leaves the output as it was and scratch A with the planes of the good one.
    // A pixel planted at the median entry's place shows whether the filter repairs them again.
    const int width = r.rgb() ? r.dw : r.sw, height = r.rgb() ? r.dh : r.sh;  // of the planes in scratch A
    const size_t planted = static_cast<size_t>(250 * height / 480) * width + 330 * width / 640;
    d.state->scratchA[planted] = static_cast<uint8_t>(planes[planted] + 128);
    std::vector<uint8_t> expectedA = d.ScratchA(r);
    if (r.repairsScratchA()) {
      FixDefectPixels(settings.defectList, expectedA.data(), r.sw, r.sh, nullptr);
      EXPECT_NE(expectedA[planted], d.state->scratchA[planted]) << "the planted pixel needs repair";
    }
    const std::vector<uint8_t> before = out;
    written = kFill;
    EXPECT_FALSE(d.Decode(r, Frames(r.sw, r.sh, 11).cut, &out, &written));
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(out, before) << "output after the failed run";
    EXPECT_EQ(d.ScratchA(r), expectedA) << "scratch A after the failed run";
  }
}

// Frames of two pictures, whole and cut, across every route in turn: each good frame gives what
// a state that decoded nothing else gives, each failed one changes neither the output nor scratch
// A (bar the defect repair), and the state keeps its two scratch buffers and allocates nothing.
TEST(ScratchPlanes, AlternatingGoodAndFailedFramesAcrossRoutesKeepTheTwoBuffers) {
  Decoder d;
  const uint8_t* const first = d.state->scratchA;
  const uint8_t* const second = d.state->scratchB;
  const uint8_t* const working = d.state->workingFrame;
  const int allocations = d.memory.allocations;
  for (int round = 0; round < 3; ++round) {
    for (size_t i = 0; i < std::size(kRoutes); ++i) {
      const Route& r = kRoutes[(i * 7 + round * 3) % std::size(kRoutes)];
      SCOPED_TRACE(Describe(r) << " round " << round);
      const uint32_t seed = (round + i) % 2 ? 5 : 11;
      std::vector<uint8_t> out(r.outputBytes(), kFill);
      uint32_t written = 0;
      ASSERT_TRUE(d.Decode(r, Frames(r.sw, r.sh, seed).whole.cameraFrame, &out, &written));
      const Reference& ref = ReferenceOf(r, seed);
      EXPECT_EQ(out, ref.output);
      const std::vector<uint8_t> planes = d.ScratchA(r);
      EXPECT_EQ(planes, ref.scratchA);

      for (int failures = 0; failures < 1 + round % 2; ++failures) {
        std::vector<uint8_t> expectedA = d.ScratchA(r);
        if (r.repairsScratchA()) {
          FixDefectPixels(Settings(r.gamma, r.defects).defectList, expectedA.data(), r.sw, r.sh, nullptr);
        }
        EXPECT_FALSE(d.Decode(r, Frames(r.sw, r.sh, seed == 5 ? 11 : 5).cut, &out, &written));
        EXPECT_EQ(out, ref.output) << "output after failure " << failures;
        EXPECT_EQ(d.ScratchA(r), expectedA) << "scratch A after failure " << failures;
      }
      const bool same = d.state->scratchA == first && d.state->scratchB == second;
      const bool swapped = d.state->scratchA == second && d.state->scratchB == first;
      EXPECT_TRUE(same || swapped) << "the state's two scratch buffers";
      EXPECT_EQ(d.state->workingFrame, working);
    }
  }
  EXPECT_EQ(d.memory.allocations, allocations) << "no frame allocates";
}

}  // namespace
