// The decode entry: both output paths with every conversion chain, the direct RGB case, the
// caches and every failure rule, on real camera frames made by libjpeg-turbo.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "decoder/decode_frame.h"
#include "decoder/defect_fix.h"
#include "decoder/scaling.h"
#include "tests/decoder/counting_allocator.h"
#include "tools/framesource/camera_frame_source.h"

namespace {

constexpr uint8_t kStale = 0x5A;
constexpr uint32_t kUnwritten = 0xDEADBEEF;
constexpr int kGuard = 64;

const EncodedFrame& Frame(int width, int height) {
  static EncodedFrame frames[3];
  const int i = width == 160 ? 0 : width == 320 ? 1 : 2;
  if (frames[i].cameraFrame.empty()) {
    EXPECT_TRUE(EncodeCameraFrame(MakeScene(width, height, 5), 3, &frames[i]));
  }
  return frames[i];
}

// A defect list with one median entry and one ring entry, given in 640 x 480 coordinates.
DecodeSettings SettingsWith(uint8_t gamma, bool defects) {
  DecodeSettings s{};
  s.gammaLevel = gamma;
  if (defects) {
    const uint16_t words[] = {130, static_cast<uint16_t>(kDefectFlagEnable | 2), 640, 480, 0,
                              200, 150, static_cast<uint16_t>(420 | kDefectMethodRing), 300};
    for (size_t i = 0; i < std::size(words); ++i) {
      s.defectList[2 * i] = static_cast<uint8_t>(words[i]);
      s.defectList[2 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
    }
  }
  return s;
}

struct DecodeFixture : testing::Test {
  CountingAllocator memory;
  DecoderState* state = nullptr;
  void SetUp() override {
    state = CreateDecoderState(kDriverVariant, memory.Get());
    ASSERT_NE(state, nullptr);
    ASSERT_TRUE(AllocDecoderBuffers(*state));
  }
  void TearDown() override {
    FreeDecoderBuffers(*state);
    DestroyDecoderState(state);
    EXPECT_EQ(memory.live, 0);
  }
  void UseGamma(const DecodeSettings& settings) {
    DecodeSettings scratch{};
    if (settings.gammaLevel != 0) SetGammaLevel(state->gamma, scratch, settings.gammaLevel);
  }
  // Decodes into a buffer of `size` bytes plus a guard, all stale beforehand.
  bool Decode(const DecodeSettings& settings, const std::vector<uint8_t>& frame, int sw, int sh, int dw,
              int dh, uint32_t fourCc, std::vector<uint8_t>* out, uint32_t* written, size_t size) {
    out->assign(size + kGuard, kStale);
    *written = kUnwritten;
    return DecodeFrame(*state, settings, frame.data(), static_cast<uint32_t>(frame.size()), out->data(),
                       written, sw, sh, dw, dh, fourCc);
  }
  // The decoder's planes of a frame at its own size, decoded on their own.
  std::vector<uint8_t> Planes(const EncodedFrame& f) {
    std::vector<uint8_t> planes(f.width * f.height * 3 / 2);
    EXPECT_TRUE(SelectQuantSet(*state, f.quantSet));
    EXPECT_TRUE(SetDecodeGeometry(*state, f.width, f.height, kPlanarLayout));
    EXPECT_TRUE(RunDecoder(*state, f.cameraFrame.data() + 15, static_cast<uint32_t>(f.cameraFrame.size()),
                           static_cast<uint32_t>(f.cameraFrame.size() - 15), planes.data(), kPlanarDecoderKind));
    return planes;
  }
  std::vector<uint8_t> DirectRgb(const EncodedFrame& f) {
    std::vector<uint8_t> rgb(f.width * f.height * 3);
    EXPECT_TRUE(SelectQuantSet(*state, f.quantSet));
    EXPECT_TRUE(SetDecodeGeometry(*state, f.width, f.height, kRgbLayout));
    EXPECT_TRUE(RunDecoder(*state, f.cameraFrame.data() + 15, static_cast<uint32_t>(f.cameraFrame.size()),
                           static_cast<uint32_t>(f.cameraFrame.size() - 15), rgb.data(), kRgbDecoderKind));
    return rgb;
  }
};

// The picture each output size is made into, from the decoder's planes at the camera's size:
// defect repair, the size's scaling chain, gamma on the luma.
std::vector<uint8_t> ExpectedPlanes(std::vector<uint8_t> planes, const OutputSize& size,
                                    const DecodeSettings& settings, const DecoderState& state) {
  if (DefectListIsActive(settings.defectList)) {
    FixDefectPixels(settings.defectList, planes.data(), size.sourceWidth, size.sourceHeight, nullptr);
  }
  std::vector<uint8_t> between(160 * 120 * 3 / 2), out(size.width * size.height * 3 / 2);
  switch (size.width) {
    case 128:
      StretchPlanar(planes.data(), between.data(), 160, 112, 160, 120);
      ShrinkPlanar(between.data(), out.data(), 160, 120, 128, 96);
      break;
    case 176:
      ShrinkPlanar(planes.data(), between.data(), 320, 240, 160, 120);
      StretchPlanar(between.data(), out.data(), 160, 120, 176, 144);
      break;
    case 160:
    case 240:
      ShrinkPlanar(planes.data(), out.data(), 320, 240, size.width, size.height);
      break;
    case 352:
      StretchPlanar(planes.data(), out.data(), 320, 240, 352, 288);
      break;
    default:
      out = planes;
  }
  if (settings.gammaLevel != 0) ApplyGammaToLuma(state.gamma.appliedTable, out.data(), size.width, size.height);
  return out;
}

TEST_F(DecodeFixture, EveryOutputSizeAndFormatFollowsItsChain) {
  const DecodeSettings variants[] = {SettingsWith(0, false), SettingsWith(3, false), SettingsWith(0, true),
                                     SettingsWith(7, true)};
  const int allocations = memory.allocations;
  for (const DecodeSettings& settings : variants) {
    UseGamma(settings);
    for (const OutputSize& size : kOutputSizes) {
      SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << " gamma " << int(settings.gammaLevel)
                                      << " defects " << DefectListIsActive(settings.defectList));
      const EncodedFrame& f = Frame(size.sourceWidth, size.sourceHeight);
      const std::vector<uint8_t> planes = ExpectedPlanes(Planes(f), size, settings, *state);
      const size_t planarBytes = size.width * size.height * 3 / 2, rgbBytes = size.width * size.height * 3;

      std::vector<uint8_t> i420, iyuv, rgb;
      uint32_t written = 0;
      ASSERT_TRUE(Decode(settings, f.cameraFrame, size.sourceWidth, size.sourceHeight, size.width, size.height,
                         kFourCcI420, &i420, &written, planarBytes));
      EXPECT_EQ(written, planarBytes);
      EXPECT_TRUE(std::equal(planes.begin(), planes.end(), i420.begin())) << "I420 planes";
      EXPECT_EQ(std::vector<uint8_t>(i420.begin() + planarBytes, i420.end()), std::vector<uint8_t>(kGuard, kStale));
      ASSERT_TRUE(Decode(settings, f.cameraFrame, size.sourceWidth, size.sourceHeight, size.width, size.height,
                         kFourCcIyuv, &iyuv, &written, planarBytes));
      EXPECT_EQ(iyuv, i420) << "IYUV is I420";

      ASSERT_TRUE(Decode(settings, f.cameraFrame, size.sourceWidth, size.sourceHeight, size.width, size.height,
                         kFourCcRgb24, &rgb, &written, rgbBytes));
      EXPECT_EQ(written, rgbBytes);
      std::vector<uint8_t> expected(rgbBytes);
      const bool direct = size.width == size.sourceWidth && settings.gammaLevel == 0 &&
                          !DefectListIsActive(settings.defectList);
      if (direct) {
        expected = DirectRgb(f);
      } else {
        ConvertPlanarToRgb24(state->planarToRgb, planes.data(), expected.data(), size.width, size.height);
      }
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), rgb.begin())) << "RGB24, direct " << direct;
      if (!direct) {
        // Converted from scratch A; for 128 x 96 and 176 x 144 the client's buffer held the
        // 160 x 120 intermediate before the conversion overwrote it.
        EXPECT_TRUE(std::equal(planes.begin(), planes.end(), state->scratchA)) << "planes in scratch A";
      }
      EXPECT_EQ(std::vector<uint8_t>(rgb.begin() + rgbBytes, rgb.end()), std::vector<uint8_t>(kGuard, kStale));
    }
  }
  EXPECT_EQ(memory.allocations, allocations) << "no path allocates per frame";
}

// Independently of the chains: the RGB24 output at the camera's size, direct and through planes,
// against libjpeg-turbo's decode of the same JPEG (chroma replicated, as here), turned into
// bottom-up BGR.
TEST_F(DecodeFixture, Rgb24MatchesLibjpegTurbo) {
  for (const auto& [width, height] : {std::pair{160, 112}, std::pair{320, 240}, std::pair{640, 480}}) {
    const EncodedFrame& f = Frame(width, height);
    Picture reference;
    ASSERT_TRUE(DecodeJpegToRgb(f.jpeg, &reference));
    std::vector<uint8_t> bgr(reference.rgb.size());
    for (int y = 0; y < f.height; ++y) {
      for (int x = 0; x < f.width; ++x) {
        for (int c = 0; c < 3; ++c) {
          bgr[((f.height - 1 - y) * f.width + x) * 3 + c] = reference.rgb[(y * f.width + x) * 3 + 2 - c];
        }
      }
    }
    for (bool planar : {false, true}) {
      DecodeSettings settings{};
      if (planar) SetGammaLevel(state->gamma, settings, -1);  // the identity curve, but the planar path
      std::vector<uint8_t> out;
      uint32_t written = 0;
      ASSERT_TRUE(Decode(settings, f.cameraFrame, f.width, f.height, f.width, f.height, kFourCcRgb24, &out, &written,
                         bgr.size()));
      const double psnr = Psnr(out.data(), bgr.data(), bgr.size());
      std::printf("RGB24 %dx%d %s: %.1f dB against libjpeg-turbo\n", f.width, f.height, planar ? "planar" : "direct",
                  psnr);
      EXPECT_GT(psnr, 38.0) << f.width << (planar ? " planar" : " direct");
    }
  }
}

TEST_F(DecodeFixture, ByteCountsOfTheOutputSizes) {
  struct Count {
    int width, height;
    uint32_t planar, rgb;
  };
  const Count counts[] = {{128, 96, 18432, 36864}, {160, 120, 28800, 57600},   {176, 144, 38016, 76032},
                          {240, 180, 64800, 129600}, {320, 240, 115200, 230400}, {352, 288, 152064, 304128},
                          {640, 480, 460800, 921600}};
  for (const Count& c : counts) {
    const OutputSize* size = FindOutputSize(c.width, c.height);
    ASSERT_NE(size, nullptr);
    const EncodedFrame& f = Frame(size->sourceWidth, size->sourceHeight);
    std::vector<uint8_t> out;
    uint32_t written = 0;
    ASSERT_TRUE(Decode({}, f.cameraFrame, size->sourceWidth, size->sourceHeight, c.width, c.height, kFourCcI420,
                       &out, &written, c.planar));
    EXPECT_EQ(written, c.planar) << c.width;
    ASSERT_TRUE(Decode({}, f.cameraFrame, size->sourceWidth, size->sourceHeight, c.width, c.height, kFourCcRgb24,
                       &out, &written, c.rgb));
    EXPECT_EQ(written, c.rgb) << c.width;
  }
}

// Gamma switches the same 320 x 240 RGB24 stream between the direct case and the planar chain;
// the two conversions differ visibly (the planar converter's green constants are one lower).
TEST_F(DecodeFixture, GammaSwitchesBetweenDirectAndPlanar) {
  const EncodedFrame& f = Frame(320, 240);
  std::vector<uint8_t> first, lifted, again, identity;
  uint32_t written = 0;
  DecodeSettings settings{};
  ASSERT_TRUE(Decode(settings, f.cameraFrame, 320, 240, 320, 240, kFourCcRgb24, &first, &written, 230400));
  EXPECT_EQ(state->currentLayout, kRgbLayout);
  SetGammaLevel(state->gamma, settings, 1);
  ASSERT_TRUE(Decode(settings, f.cameraFrame, 320, 240, 320, 240, kFourCcRgb24, &lifted, &written, 230400));
  EXPECT_EQ(state->currentLayout, kPlanarLayout);
  EXPECT_NE(lifted, first);
  SetGammaLevel(state->gamma, settings, 0);
  ASSERT_TRUE(Decode(settings, f.cameraFrame, 320, 240, 320, 240, kFourCcRgb24, &again, &written, 230400));
  EXPECT_EQ(state->currentLayout, kRgbLayout);
  EXPECT_EQ(again, first);
  // Level -1 loads curve 0, the identity, but the stage is on: planar conversion of the same planes.
  SetGammaLevel(state->gamma, settings, -1);
  ASSERT_TRUE(Decode(settings, f.cameraFrame, 320, 240, 320, 240, kFourCcRgb24, &identity, &written, 230400));
  EXPECT_EQ(state->currentLayout, kPlanarLayout);
  EXPECT_NE(identity, first) << "the planar converter's rounding differs from the in-decoder one";
  int differing = 0, largest = 0;
  for (size_t i = 0; i < 230400; ++i) {
    const int d = std::abs(identity[i] - first[i]);
    differing += d != 0;
    largest = std::max(largest, d);
  }
  EXPECT_LE(largest, 3);
  EXPECT_GT(differing, 1000);
}

TEST_F(DecodeFixture, FailureRules) {
  const EncodedFrame& f = Frame(320, 240);
  const int allocations = memory.allocations;
  std::vector<uint8_t> out;
  uint32_t written = 0;
  // Unknown FourCC: true, nothing written.
  EXPECT_TRUE(Decode({}, f.cameraFrame, 320, 240, 320, 240, MakeFourCc('Y', 'U', 'Y', '2'), &out, &written, 1000));
  EXPECT_EQ(written, kUnwritten);
  EXPECT_EQ(out, std::vector<uint8_t>(1000 + kGuard, kStale));
  // Selector above 3: false before any decoding, byte count unwritten.
  std::vector<uint8_t> bad = f.cameraFrame;
  for (uint8_t selector : {4, 255}) {
    bad[7] = selector;
    for (uint32_t fourCc : {kFourCcI420, kFourCcRgb24}) {
      EXPECT_FALSE(Decode({}, bad, 320, 240, 160, 120, fourCc, &out, &written, 57600));
      EXPECT_EQ(written, kUnwritten);
      EXPECT_EQ(out, std::vector<uint8_t>(57600 + kGuard, kStale));
    }
  }
  // A stream cut short, a rejected geometry, an output size too large for the planar detour:
  // false with a byte count of 0, and the output as it was.
  std::vector<uint8_t> cut(f.cameraFrame.begin(), f.cameraFrame.begin() + f.cameraFrame.size() / 2);
  for (int i = 0; i < 4; ++i) cut[11 + i] = static_cast<uint8_t>(cut.size() >> (8 * i));
  struct Failing {
    const std::vector<uint8_t>* frame;
    int sw, sh, dw, dh;
    uint32_t fourCc;
  };
  const Failing failing[] = {{&cut, 320, 240, 320, 240, kFourCcRgb24}, {&cut, 320, 240, 320, 240, kFourCcI420},
                             {&cut, 320, 240, 160, 120, kFourCcRgb24}, {&cut, 320, 240, 352, 288, kFourCcI420},
                             {&f.cameraFrame, 176, 144, 176, 144, kFourCcI420},
                             {&f.cameraFrame, 320, 200, 160, 120, kFourCcRgb24},
                             {&f.cameraFrame, 320, 240, 1024, 768, kFourCcRgb24},
                             {&f.cameraFrame, 320, 240, 161, 120, kFourCcRgb24},
                             {&f.cameraFrame, 320, 240, 0, 120, kFourCcI420}};
  for (const Failing& c : failing) {
    const size_t bytes = c.dw * c.dh * 3;
    EXPECT_FALSE(Decode({}, *c.frame, c.sw, c.sh, c.dw, c.dh, c.fourCc, &out, &written, bytes)) << c.sw << "->" << c.dw;
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(out, std::vector<uint8_t>(bytes + kGuard, kStale)) << c.sw << "->" << c.dw;
  }
  // A frame too short for its own head.
  const std::vector<uint8_t> stub(10, 0);
  EXPECT_FALSE(Decode({}, stub, 320, 240, 320, 240, kFourCcRgb24, &out, &written, 100));
  EXPECT_EQ(written, kUnwritten);
  EXPECT_EQ(memory.allocations, allocations) << "no failing path allocates";
}

// The defect filter runs over the decoder's destination once the geometry is accepted, also when
// the stream then fails; a list of 30 entries is not active and leaves the RGB24 path direct.
TEST_F(DecodeFixture, DefectFilterRunsAfterAFailedRunAndOnlyForActiveLists) {
  const EncodedFrame& f = Frame(320, 240);
  std::vector<uint8_t> cut(f.cameraFrame.begin(), f.cameraFrame.begin() + 500);
  for (int i = 0; i < 4; ++i) cut[11 + i] = static_cast<uint8_t>(cut.size() >> (8 * i));
  const DecodeSettings settings = SettingsWith(0, true);  // a median entry at (100, 75) of 320 x 240
  std::vector<uint8_t> out(115200, 100);
  out[75 * 320 + 100] = 250;
  uint32_t written = kUnwritten;
  EXPECT_FALSE(DecodeFrame(*state, settings, cut.data(), static_cast<uint32_t>(cut.size()), out.data(), &written, 320,
                           240, 320, 240, kFourCcI420));
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(out[75 * 320 + 100], 100) << "repaired in the client's buffer although the run failed";

  DecodeSettings thirty = settings;
  thirty.defectList[2] = 30;  // first count 30, enabled
  std::vector<uint8_t> rgb;
  ASSERT_TRUE(Decode(thirty, f.cameraFrame, 320, 240, 320, 240, kFourCcRgb24, &rgb, &written, 230400));
  EXPECT_EQ(state->currentLayout, kRgbLayout) << "no active list: direct";
  ASSERT_TRUE(Decode(settings, f.cameraFrame, 320, 240, 320, 240, kFourCcRgb24, &rgb, &written, 230400));
  EXPECT_EQ(state->currentLayout, kPlanarLayout) << "an active list: through planes";
}

// A size pair the scaler does not know writes nothing: the path succeeds with the output size's
// byte count, and a planar output keeps what it held.
TEST_F(DecodeFixture, UnknownOutputSizeLeavesThePlanarOutput) {
  struct Unknown {
    int sw, sh, dw, dh;
  };
  // Planar output never passes through a scratch buffer at the output size, so odd sizes and
  // sizes larger than a scratch buffer are unknown pairs like any other.
  const Unknown unknown[] = {{640, 480, 320, 240}, {320, 240, 161, 120}, {640, 480, 642, 480}};
  for (const Unknown& u : unknown) {
    const EncodedFrame& f = Frame(u.sw, u.sh);
    const size_t bytes = static_cast<size_t>(u.dw) * u.dh * 3 / 2;
    std::vector<uint8_t> out;
    uint32_t written = 0;
    ASSERT_TRUE(Decode({}, f.cameraFrame, u.sw, u.sh, u.dw, u.dh, kFourCcI420, &out, &written, bytes)) << u.dw;
    EXPECT_EQ(written, bytes) << u.dw;
    EXPECT_EQ(out, std::vector<uint8_t>(bytes + kGuard, kStale)) << u.dw;
  }
}

// The geometry cache answers for the width and layout it holds only when the height is the one
// it holds too: a frame of the cached width with another height is refused instead of being
// decoded at the cached height into a client buffer made for its own.
TEST_F(DecodeFixture, CachedGeometryDoesNotAnswerForAnotherHeight) {
  const EncodedFrame& f = Frame(320, 240);
  std::vector<uint8_t> out;
  uint32_t written = 0;
  for (uint32_t fourCc : {kFourCcI420, kFourCcRgb24}) {
    const size_t perPixel2 = fourCc == kFourCcI420 ? 3 : 6;  // bytes per two pixels
    ASSERT_TRUE(Decode({}, f.cameraFrame, 320, 240, 320, 240, fourCc, &out, &written, 320 * 240 * perPixel2 / 2));
    const size_t bytes = 320 * 200 * perPixel2 / 2;
    EXPECT_FALSE(Decode({}, f.cameraFrame, 320, 200, 320, 200, fourCc, &out, &written, bytes));
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(out, std::vector<uint8_t>(bytes + kGuard, kStale));
    EXPECT_EQ(state->currentLayout, kNoLayout);
  }
}

// The 128- and 176-wide RGB24 chains keep their 160 x 120 intermediate in the client's buffer;
// a height the second step does not know never makes that intermediate, so a buffer smaller
// than 160 x 120 planes is not overrun.
TEST_F(DecodeFixture, UnknownHeightOfTheTwoStepChainsStaysInTheClientBuffer) {
  struct Small {
    int sw, sh, dw, dh;
  };
  for (const Small& c : {Small{160, 112, 128, 48}, Small{320, 240, 176, 32}}) {
    const EncodedFrame& f = Frame(c.sw, c.sh);
    const size_t bytes = static_cast<size_t>(c.dw) * c.dh * 3;
    ASSERT_LT(bytes, 160u * 120 * 3 / 2);
    std::vector<uint8_t> out;
    uint32_t written = 0;
    ASSERT_TRUE(Decode({}, f.cameraFrame, c.sw, c.sh, c.dw, c.dh, kFourCcRgb24, &out, &written, bytes)) << c.dw;
    EXPECT_EQ(written, bytes) << c.dw;
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + bytes, out.end()), std::vector<uint8_t>(kGuard, kStale)) << c.dw;
  }
}

TEST_F(DecodeFixture, AbsentBuffersRefuseEveryFrame) {
  const EncodedFrame& f = Frame(320, 240);
  FreeDecoderBuffers(*state);
  std::vector<uint8_t> out;
  uint32_t written = 0;
  EXPECT_FALSE(Decode({}, f.cameraFrame, 320, 240, 320, 240, kFourCcRgb24, &out, &written, 230400));
  EXPECT_FALSE(Decode({}, f.cameraFrame, 320, 240, 160, 120, kFourCcI420, &out, &written, 28800));
  EXPECT_EQ(written, kUnwritten);
  ASSERT_TRUE(AllocDecoderBuffers(*state));
  EXPECT_TRUE(Decode({}, f.cameraFrame, 320, 240, 160, 120, kFourCcI420, &out, &written, 28800));
}

// Frames of one size and set reuse the line table; a frame of another size rebuilds it.
TEST_F(DecodeFixture, GeometryIsReusedAndRebuilt) {
  const EncodedFrame& big = Frame(320, 240);
  const EncodedFrame& small = Frame(160, 112);
  std::vector<uint8_t> reference, out;
  uint32_t written = 0;
  ASSERT_TRUE(Decode({}, big.cameraFrame, 320, 240, 320, 240, kFourCcI420, &reference, &written, 115200));
  // Redirect the first luma row: the next frame of the same size writes it there.
  uint8_t* const elsewhere = state->workingFrame + 1000000;
  state->lineTable[0] = elsewhere;
  ASSERT_TRUE(Decode({}, big.cameraFrame, 320, 240, 320, 240, kFourCcI420, &out, &written, 115200));
  EXPECT_TRUE(std::equal(reference.begin(), reference.begin() + 320, elsewhere)) << "line table reused";
  for (int frame = 0; frame < 4; ++frame) {
    const EncodedFrame& f = frame % 2 ? big : small;
    ASSERT_TRUE(Decode({}, f.cameraFrame, f.width, f.height, f.width, f.height, kFourCcI420, &out, &written,
                       f.width * f.height * 3 / 2));
    EXPECT_EQ(state->currentWidth, f.width);
    EXPECT_EQ(state->lineTable[0], state->workingFrame) << "rebuilt for frame " << frame;
  }
  EXPECT_TRUE(std::equal(reference.begin(), reference.begin() + 115200, out.begin()));
}

std::string* g_trace = nullptr;

uint32_t RecordTrace(const char* format, ...) {
  if (g_trace) *g_trace += format;
  return 0;
}

// The defect stage's trace goes to the state's debug-print function, when there is one.
TEST_F(DecodeFixture, DefectTraceGoesToTheDebugPrint) {
  const EncodedFrame& f = Frame(320, 240);
  std::vector<uint8_t> quiet, traced;
  uint32_t written = 0;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(Decode(SettingsWith(0, true), f.cameraFrame, 320, 240, 160, 120, kFourCcI420, &quiet, &written, 28800));
  std::string trace;
  g_trace = &trace;
  state->debugPrint = RecordTrace;
  ASSERT_TRUE(Decode(SettingsWith(0, true), f.cameraFrame, 320, 240, 160, 120, kFourCcI420, &traced, &written, 28800));
  state->debugPrint = nullptr;
  g_trace = nullptr;
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(traced, quiet);
  EXPECT_NE(trace.find("median"), std::string::npos);
  EXPECT_NE(trace.find("ring"), std::string::npos);
}

// The decompressor's state has no scratch buffers and no RGB decoder: DecodeFrame refuses.
TEST(DecodeFrameVariants, DecompressorStateDoesNotRunDecodeFrame) {
  CountingAllocator memory;
  DecoderState* codec = CreateDecoderState(kCodecVariant, memory.Get());
  ASSERT_TRUE(AllocDecoderBuffers(*codec));
  const EncodedFrame& f = Frame(320, 240);
  std::vector<uint8_t> out(230400);
  uint32_t written = kUnwritten;
  EXPECT_FALSE(DecodeFrame(*codec, {}, f.cameraFrame.data(), static_cast<uint32_t>(f.cameraFrame.size()), out.data(),
                           &written, 320, 240, 320, 240, kFourCcRgb24));
  FreeDecoderBuffers(*codec);
  DestroyDecoderState(codec);
  EXPECT_EQ(memory.live, 0);
}

}  // namespace
