// The block decoder's frame loops built over the lane forms (decoder/kernels.h, BlockDecoderLoop)
// against the generic loop over the same kernels, on camera frames made by libjpeg-turbo: whole
// frames, frames whose stream ends early (inside the loop's last macroblocks, and halfway) and
// frames damaged in the middle; and which loop a kernel table runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "decoder/block_decoder.h"
#include "decoder/cpu_features.h"
#include "decoder/frame_format.h"
#include "decoder/inverse_dct.h"
#include "decoder/kernels.h"
#include "decoder/simd/simd_forms.h"
#include "tests/decoder/decode_fixture.h"
#include "tools/framesource/camera_frame_source.h"

namespace {

struct LoopForm {
  std::string name;
  int32_t kind;
  DecoderKernels kernels;  // the loop with the kernels it is built for
};

// Every loop the build has that the processor runs, and the chosen table's.
std::vector<LoopForm> LoopForms() {
  std::vector<LoopForm> forms;
  const DecoderKernels chosen = ChooseDecoderKernels();
  if (chosen.planarLoop.run != nullptr) forms.push_back({"chosen planar", kPlanarDecoderKind, chosen});
  if (chosen.rgbLoop.run != nullptr) forms.push_back({"chosen RGB", kRgbDecoderKind, chosen});
#if defined(ZR_HAVE_SSE2_FORMS)
  DecoderKernels sse2 = ScalarDecoderKernels();
  sse2.inverseDctToRows = InverseDctBlockToRowsSse2;
  sse2.planarLoop = {RunPlanarBlockDecoderSse2, InverseDctBlockToRowsSse2};
  forms.push_back({"SSE2 planar", kPlanarDecoderKind, sse2});
#endif
#if defined(ZR_HAVE_SSE41_FORMS)
  if (CpuHasSse41()) {
    DecoderKernels sse41 = ScalarDecoderKernels();
    sse41.inverseDctToRows = InverseDctBlockToRowsSse41;
    sse41.planarLoop = {RunPlanarBlockDecoderSse41, InverseDctBlockToRowsSse41};
    forms.push_back({"SSE4.1 planar", kPlanarDecoderKind, sse41});
    if (CpuHasBmi2()) {
      sse41.planarLoop.run = RunPlanarBlockDecoderSse41Bmi2;
      forms.push_back({"SSE4.1 and BMI2 planar", kPlanarDecoderKind, sse41});
    }
  }
  if (CpuHasSse41() && CpuHasSsse3()) {
    DecoderKernels sse41 = ScalarDecoderKernels();
    sse41.inverseDct = InverseDctBlockSse41;
    sse41.macroblockToRgb = ConvertMacroblockInDecoderSse41;
    sse41.rgbLoop = {RunRgbBlockDecoderSse41, InverseDctBlockSse41, ConvertMacroblockInDecoderSse41};
    forms.push_back({"SSE4.1 RGB", kRgbDecoderKind, sse41});
    if (CpuHasBmi2()) {
      sse41.rgbLoop.run = RunRgbBlockDecoderSse41Bmi2;
      forms.push_back({"SSE4.1 and BMI2 RGB", kRgbDecoderKind, sse41});
    }
  }
#endif
  return forms;
}

// The same kernels without their loops: the generic loop calls them.
DecoderKernels WithoutLoops(DecoderKernels k) {
  k.planarLoop = {};
  k.rgbLoop = {};
  return k;
}

// One decode of a stream by both loops: the same outcome, the same bytes in the frame (also
// where a failed decode left the fill), the reader and the predictors where the generic loop
// left them. Returns whether the generic loop decoded the frame.
bool ExpectSameDecode(const LoopForm& form, int width, int height, const std::vector<uint8_t>& stream,
                      uint32_t length, int set) {
  TestDecoder loop, generic;
  loop.state->kernels = form.kernels;
  generic.state->kernels = WithoutLoops(form.kernels);
  const int32_t layout = form.kind == kPlanarDecoderKind ? kPlanarLayout : kRgbLayout;
  loop.SetGeometry(width, height, layout);
  generic.SetGeometry(width, height, layout);
  const bool ok = generic.Decode(stream.data(), length, length, form.kind, set);
  EXPECT_EQ(loop.Decode(stream.data(), length, length, form.kind, set), ok);
  EXPECT_TRUE(loop.frame == generic.frame);
  ExpectSameReaderAndPredictors(*loop.state, *generic.state);
  return ok;
}

TEST(BlockDecoderLoops, EveryLoopGivesTheGenericLoopsBytesOnRealFrames) {
  struct Picture {
    const char* name;
    int width, height, set;
  };
  const Picture pictures[] = {{"scene", 320, 240, 3}, {"noise", 320, 240, 0}, {"edges", 320, 240, 1},
                              {"gradient", 160, 112, 2}, {"noise", 640, 480, 0}};
  const std::vector<LoopForm> forms = LoopForms();
  ASSERT_FALSE(forms.empty());
  for (const Picture& p : pictures) {
    EncodedFrame frame;
    std::string error;
    ASSERT_TRUE(EncodeCameraFrame(MakeNamedPicture(p.name, p.width, p.height), p.set, &frame, &error)) << error;
    const std::vector<uint8_t> stream(frame.cameraFrame.begin() + kCameraFrameStreamOffset, frame.cameraFrame.end());
    const uint32_t size = static_cast<uint32_t>(stream.size());
    // The shortest stream length that decodes (every longer one does too): the last macroblocks
    // then reach the end rule.
    uint32_t shortest = size;
    for (uint32_t step = size / 2; step > 0; step /= 2) {
      TestDecoder d;
      d.SetGeometry(p.width, p.height, kPlanarLayout);
      if (shortest > step && d.Decode(stream.data(), shortest - step, shortest - step, kPlanarDecoderKind, p.set)) {
        shortest -= step;
        step *= 2;
      }
    }
    // Bytes of one-bits a third of the way in: no code begins with sixteen of them.
    std::vector<uint8_t> damaged = stream;
    std::memset(damaged.data() + size / 3, 0xFF, 8);
    for (const LoopForm& form : forms) {
      SCOPED_TRACE(testing::Message() << form.name << ", " << p.name << " " << p.width << "x" << p.height << " set "
                                      << p.set);
      EXPECT_TRUE(ExpectSameDecode(form, p.width, p.height, stream, size, p.set));
      for (uint32_t length : {shortest, shortest - 1, shortest - 40, size / 2}) {
        SCOPED_TRACE(testing::Message() << "stream length " << length << " of " << size);
        EXPECT_EQ(ExpectSameDecode(form, p.width, p.height, stream, length, p.set), length == shortest);
      }
      SCOPED_TRACE("damaged");
      EXPECT_FALSE(ExpectSameDecode(form, p.width, p.height, damaged, size, p.set));
    }
  }
}

// What each table runs, seen through counting stand-ins: a loop that only counts, and kernels
// that count their calls and give the scalar bytes.
int loopRuns = 0, kernelCalls = 0;

bool CountingLoop(DecoderState&) {
  ++loopRuns;
  return true;
}

void CountingToRows(const int16_t* coefficients, const int16_t* multipliers, uint8_t* const* rows, int column) {
  ++kernelCalls;
  InverseDctBlockToRowsScalar(coefficients, multipliers, rows, column);
}

void CountingPairToRows(const int16_t* first, const int16_t* second, const int16_t* multipliers,
                        uint8_t* const* firstRows, int firstColumn, uint8_t* const* secondRows, int secondColumn) {
  ++kernelCalls;
  InverseDctBlockToRowsScalar(first, multipliers, firstRows, firstColumn);
  InverseDctBlockToRowsScalar(second, multipliers, secondRows, secondColumn);
}

void CountingToSamples(const int16_t* coefficients, const int16_t* multipliers, uint8_t* samples) {
  ++kernelCalls;
  InverseDctBlockScalar(coefficients, multipliers, samples);
}

void CountingToRgb(const RgbDecodeTables& tables, const uint8_t samples[6][64], uint8_t* const* rows,
                   int32_t offset) {
  ++kernelCalls;
  ConvertMacroblockInDecoderScalar(tables, samples, rows, offset);
}

// A loop runs only from a table that holds the kernels it is built for; a table whose entries were
// replaced one by one (as the tests of single forms replace them) runs the generic loop, which
// calls those entries.
TEST(BlockDecoderLoops, ATableRunsItsLoopOnlyWithTheKernelsItIsBuiltFor) {
  DecoderKernels planar = ScalarDecoderKernels();
  planar.inverseDctToRows = CountingToRows;
  planar.planarLoop = {CountingLoop, CountingToRows};
  DecoderKernels rgb = ScalarDecoderKernels();
  rgb.inverseDct = CountingToSamples;
  rgb.macroblockToRgb = CountingToRgb;
  rgb.rgbLoop = {CountingLoop, CountingToSamples, CountingToRgb};
  // The same tables with one entry the loop is not built for.
  DecoderKernels planarOtherTransform = planar;
  planarOtherTransform.planarLoop.inverseDctToRows = InverseDctBlockToRowsScalar;
  DecoderKernels planarPairs = planar;
  planarPairs.inverseDctPairToRows = CountingPairToRows;
  DecoderKernels rgbOtherConversion = rgb;
  rgbOtherConversion.macroblockToRgb = ConvertMacroblockInDecoderScalar;
  DecoderKernels rgbOtherTransform = rgb;
  rgbOtherTransform.inverseDct = InverseDctBlockScalar;
  constexpr int kMacroblocks = 4 * 3;  // 64 x 48
  const struct {
    const char* what;
    int32_t kind;
    const DecoderKernels& kernels;
    int loopRuns, kernelCalls;
  } cases[] = {
      {"planar: the loop's kernels", kPlanarDecoderKind, planar, 1, 0},
      {"planar: the loop built for another transform", kPlanarDecoderKind, planarOtherTransform, 0, 6 * kMacroblocks},
      {"planar: a pair form added", kPlanarDecoderKind, planarPairs, 0, 3 * kMacroblocks},
      {"planar kind, a table with only an RGB loop", kPlanarDecoderKind, rgb, 0, 0},
      {"RGB: the loop's kernels", kRgbDecoderKind, rgb, 1, 0},
      {"RGB: another conversion (the transform's calls)", kRgbDecoderKind, rgbOtherConversion, 0, 6 * kMacroblocks},
      {"RGB: another transform (the conversion's calls)", kRgbDecoderKind, rgbOtherTransform, 0, kMacroblocks},
  };

  EncodedFrame frame;
  std::string error;
  ASSERT_TRUE(EncodeCameraFrame(MakeNamedPicture("scene", 64, 48), 3, &frame, &error)) << error;
  const uint8_t* stream = frame.cameraFrame.data() + kCameraFrameStreamOffset;
  const uint32_t size = static_cast<uint32_t>(frame.cameraFrame.size() - kCameraFrameStreamOffset);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestDecoder d;
    d.state->kernels = c.kernels;
    d.SetGeometry(64, 48, c.kind == kPlanarDecoderKind ? kPlanarLayout : kRgbLayout);
    loopRuns = kernelCalls = 0;
    EXPECT_TRUE(d.Decode(stream, size, size, c.kind, 3));
    EXPECT_EQ(loopRuns, c.loopRuns);
    EXPECT_EQ(kernelCalls, c.kernelCalls);
  }
}

}  // namespace
