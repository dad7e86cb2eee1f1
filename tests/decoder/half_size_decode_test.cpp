// The decode straight to half size against the decode of the whole planes and their shrink by 2
// both ways (ShrinkPlanar), on camera frames made by libjpeg-turbo of generated pictures (and of
// the photographs in the folder ZR_TEST_PHOTOGRAPHS names, when it is set), at every quantisation
// set: whole frames, frames whose stream ends early and damaged frames.
//   - The block decoder (RunHalfSizeBlockDecoder) through every form and loop the processor
//     runs: the same outcome, the shrink of what the planar decoder placed (also before a
//     failure), nothing written to the odd rows' entries or past the half-size planes, and the bit
//     reader and the predictors where the planar decoder left them.
//   - The decode entry's RGB24 outputs that start by halving (160 x 120 and 176 x 144 from
//     320 x 240), with gamma and the defect list on and off: frame after frame, good and failed
//     ones and outputs of a size the scaler does not know in between, a state that decodes to half
//     size gives the outcome, byte count, client's buffer and scratch A of a state that decodes the
//     whole planes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <vector>

#include "decoder/block_decoder.h"
#include "decoder/cpu_features.h"
#include "decoder/decode_frame.h"
#include "decoder/defect_fix.h"
#include "decoder/frame_format.h"
#include "decoder/gamma.h"
#include "decoder/kernels.h"
#include "decoder/scaling.h"
#include "decoder/simd/simd_forms.h"
#include "tests/decoder/counting_allocator.h"
#include "tests/decoder/decode_fixture.h"
#include "tools/framesource/camera_frame_source.h"

namespace {

constexpr uint8_t kFill = 0xCD;
constexpr size_t kGuard = 64;

// --- The pictures --------------------------------------------------------------------------------

struct Source {
  std::string name;
  Picture picture;  // 320 x 240
};

// The middle of the picture at 4:3, averaged down to 320 x 240 (box filter over the source
// pixels each output pixel covers).
Picture To320x240(const Picture& p) {
  int w = p.width, h = p.height;
  if (w * 3 > h * 4) w = h * 4 / 3; else h = w * 3 / 4;
  const int x0 = (p.width - w) / 2, y0 = (p.height - h) / 2;
  Picture out;
  out.width = 320;
  out.height = 240;
  out.rgb.resize(320 * 240 * 3);
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 320; ++x) {
      const int xa = x0 + x * w / 320, xb = std::max(xa + 1, x0 + (x + 1) * w / 320);
      const int ya = y0 + y * h / 240, yb = std::max(ya + 1, y0 + (y + 1) * h / 240);
      for (int c = 0; c < 3; ++c) {
        int sum = 0;
        for (int sy = ya; sy < yb; ++sy) {
          for (int sx = xa; sx < xb; ++sx) sum += p.rgb[(static_cast<size_t>(sy) * p.width + sx) * 3 + c];
        }
        out.rgb[(static_cast<size_t>(y) * 320 + x) * 3 + c] = static_cast<uint8_t>(sum / ((xb - xa) * (yb - ya)));
      }
    }
  }
  return out;
}

const std::vector<Source>& Sources() {
  static const std::vector<Source> sources = [] {
    std::vector<Source> s;
    for (const char* name : {"scene", "noise", "edges", "gradient"}) s.push_back({name, MakeNamedPicture(name, 320, 240)});
    if (const char* folder = std::getenv("ZR_TEST_PHOTOGRAPHS")) {
      if (DIR* dir = opendir(folder)) {
        while (const dirent* entry = readdir(dir)) {
          const std::string file = entry->d_name;
          if (file.size() < 4 || file.substr(file.size() - 4) != ".png") continue;
          const Picture p = LoadPicture(std::string(folder) + "/" + file);
          if (p.width >= 320 && p.height >= 240) s.push_back({file, To320x240(p)});
        }
        closedir(dir);
      }
      EXPECT_GT(s.size(), 4u) << "no photographs in " << folder;
    }
    return s;
  }();
  return sources;
}

// The frame's stream, and stream lengths that end it early: the shortest that decodes (the last
// macroblocks then reach the end rule), one byte less, 40 bytes less and half; and the stream with
// eight bytes of one-bits a third of the way in (no code begins with sixteen of them).
struct Streams {
  std::vector<uint8_t> whole, damaged;
  std::vector<uint32_t> shorter;
};

Streams StreamsOf(const EncodedFrame& frame, int set) {
  Streams s;
  s.whole.assign(frame.cameraFrame.begin() + kCameraFrameStreamOffset, frame.cameraFrame.end());
  const uint32_t size = static_cast<uint32_t>(s.whole.size());
  uint32_t shortest = size;
  for (uint32_t step = size / 2; step > 0; step /= 2) {
    TestDecoder d;
    d.SetGeometry(320, 240, kPlanarLayout);
    if (shortest > step && d.Decode(s.whole.data(), shortest - step, shortest - step, kPlanarDecoderKind, set)) {
      shortest -= step;
      step *= 2;
    }
  }
  s.shorter = {shortest, shortest - 1, shortest - 40, size / 2};
  s.damaged = s.whole;
  std::memset(s.damaged.data() + size / 3, 0xFF, 8);
  return s;
}

// --- The block decoder ---------------------------------------------------------------------------

struct HalfForm {
  std::string name;
  DecoderKernels kernels;
};

// Every form of the even samples through the generic loop, and every loop built over one.
std::vector<HalfForm> HalfForms() {
  std::vector<HalfForm> forms;
  forms.push_back({"chosen", ChooseDecoderKernels()});
  forms.push_back({"scalar", ScalarDecoderKernels()});
#if defined(ZR_HAVE_SSE2_FORMS)
  DecoderKernels sse2 = ScalarDecoderKernels();
  sse2.inverseDctEvenPairToRows = InverseDctEvenPairToRowsSse2;
  forms.push_back({"SSE2, generic loop", sse2});
  sse2.halfSizeLoop = {RunHalfSizeBlockDecoderSse2, InverseDctEvenPairToRowsSse2};
  forms.push_back({"SSE2 loop", sse2});
#endif
#if defined(ZR_HAVE_SSE41_FORMS)
  if (CpuHasSse41()) {
    DecoderKernels sse41 = ScalarDecoderKernels();
    sse41.inverseDctEvenPairToRows = InverseDctEvenPairToRowsSse41;
    forms.push_back({"SSE4.1, generic loop", sse41});
    sse41.halfSizeLoop = {RunHalfSizeBlockDecoderSse41, InverseDctEvenPairToRowsSse41};
    forms.push_back({"SSE4.1 loop", sse41});
    if (CpuHasBmi2()) {
      sse41.halfSizeLoop.run = RunHalfSizeBlockDecoderSse41Bmi2;
      forms.push_back({"SSE4.1 and BMI2 loop", sse41});
    }
  }
#endif
  return forms;
}

// One stream through the planar decoder (scalar forms, the whole planes, shrunk afterwards) and
// through the form's decode to half size, each into planes filled with kFill. Returns whether
// the planar decoder decoded it.
bool ExpectHalfOfTheWholeDecode(const HalfForm& form, const std::vector<uint8_t>& stream, uint32_t length, int set) {
  constexpr int w = 320, h = 240;
  TestDecoder whole;
  whole.SetGeometry(w, h, kPlanarLayout, kFill);
  const bool ok = whole.Decode(stream.data(), length, length, kPlanarDecoderKind, set);
  const size_t halfBytes = static_cast<size_t>(w / 2) * (h / 2) * 3 / 2;
  std::vector<uint8_t> expected(halfBytes + kGuard, kFill);
  ShrinkPlanar(whole.frame.data(), expected.data(), w, h, w / 2, h / 2);

  // The entry of even row y at half-size row y / 2, the odd rows' in a trap buffer.
  TestDecoder half;
  half.state->kernels = form.kernels;
  half.SetGeometry(w, h, kPlanarLayout);
  std::vector<uint8_t> planes(halfBytes + kGuard, kFill), trap(w * 4, kFill);
  uint8_t* const cb = planes.data() + (w / 2) * (h / 2);
  uint8_t* const cr = cb + (w / 4) * (h / 4);
  for (int r = 0; r < h; ++r) {
    half.state->lineTable[r] = r % 2 ? trap.data() : planes.data() + (r / 2) * (w / 2);
  }
  for (int r = 0; r < h / 2; ++r) {
    half.state->lineTable[h + r] = r % 2 ? trap.data() + w : cb + (r / 2) * (w / 4);
    half.state->lineTable[h * 3 / 2 + r] = r % 2 ? trap.data() + 2 * w : cr + (r / 2) * (w / 4);
  }
  EXPECT_TRUE(LoadQuantSetMultipliers(*half.state, set));
  SetDecoderInput(*half.state, stream.data(), length, length);
  EXPECT_EQ(RunHalfSizeBlockDecoder(*half.state), ok);
  EXPECT_TRUE(planes == expected) << "the half-size planes (and the bytes after them)";
  EXPECT_TRUE(trap == std::vector<uint8_t>(w * 4, kFill)) << "nothing written through the odd rows' entries";
  ExpectSameReaderAndPredictors(*half.state, *whole.state);
  return ok;
}

TEST(HalfSizeDecode, EveryFormGivesTheShrinkOfTheWholeDecode) {
  const std::vector<HalfForm> forms = HalfForms();
  for (const Source& source : Sources()) {
    for (int set = 0; set < 4; ++set) {
      EncodedFrame frame;
      std::string error;
      ASSERT_TRUE(EncodeCameraFrame(source.picture, set, &frame, &error)) << error;
      const Streams streams = StreamsOf(frame, set);
      const uint32_t size = static_cast<uint32_t>(streams.whole.size());
      for (const HalfForm& form : forms) {
        SCOPED_TRACE(testing::Message() << form.name << ", " << source.name << " set " << set);
        EXPECT_TRUE(ExpectHalfOfTheWholeDecode(form, streams.whole, size, set));
        for (uint32_t length : streams.shorter) {
          SCOPED_TRACE(testing::Message() << "stream length " << length << " of " << size);
          EXPECT_EQ(ExpectHalfOfTheWholeDecode(form, streams.whole, length, set), length == streams.shorter[0]);
        }
        SCOPED_TRACE("damaged");
        EXPECT_FALSE(ExpectHalfOfTheWholeDecode(form, streams.damaged, size, set));
        if (HasFatalFailure()) return;
      }
    }
  }
}

// A table without a form of the even samples has no decode to half size.
TEST(HalfSizeDecode, ATableWithoutTheFormRefusesWithoutWriting) {
  EncodedFrame frame;
  ASSERT_TRUE(EncodeCameraFrame(MakeScene(320, 240), 2, &frame));
  TestDecoder d;
  d.state->kernels.inverseDctEvenPairToRows = nullptr;
  d.SetGeometry(320, 240, kPlanarLayout, kFill);
  ASSERT_TRUE(LoadQuantSetMultipliers(*d.state, 2));
  SetDecoderInput(*d.state, frame.cameraFrame.data() + kCameraFrameStreamOffset,
                  CameraFrameStreamLength(frame.cameraFrame.data()),
                  static_cast<uint32_t>(frame.cameraFrame.size()) - kCameraFrameStreamOffset);
  EXPECT_FALSE(RunHalfSizeBlockDecoder(*d.state));
  EXPECT_TRUE(d.frame == std::vector<uint8_t>(d.frame.size(), kFill));
}

// --- The decode entry ----------------------------------------------------------------------------

struct Decoder {
  CountingAllocator memory;
  DecoderState* state = nullptr;
  explicit Decoder(bool halving) {
    state = CreateDecoderState(kDriverVariant, memory.Get());
    EXPECT_TRUE(state != nullptr && AllocDecoderBuffers(*state));
    if (!halving) state->kernels.inverseDctEvenPairToRows = nullptr;  // the whole planes decoded
    std::memset(state->scratchA, 0x3C, kScratchSize);
    std::memset(state->scratchB, 0x5A, kScratchSize);
  }
  ~Decoder() {
    FreeDecoderBuffers(*state);
    DestroyDecoderState(state);
    EXPECT_EQ(memory.live, 0);
  }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;
};

// One median entry and one ring entry, in 640 x 480 coordinates.
DecodeSettings Settings(Decoder& d, uint8_t gamma, bool defects) {
  DecodeSettings s{};
  if (gamma != 0) SetGammaLevel(d.state->gamma, s, gamma);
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

struct Output {
  int dw, dh;
  uint32_t fourCc;
};

// The outputs that start by halving, and between them outputs of other routes: a size the scaler
// does not know (scratch A converted as it stands), a planar one and one at the camera size.
const Output kHalving[] = {{160, 120, kFourCcRgb24}, {176, 144, kFourCcRgb24}};
const Output kOthers[] = {{200, 150, kFourCcRgb24}, {160, 120, kFourCcI420}, {320, 240, kFourCcRgb24}};

// The same call on both states: outcome, byte count, client's buffer (and the bytes after it) and
// all of scratch A alike.
void ExpectSameCall(Decoder& halving, Decoder& whole, uint8_t gamma, bool defects, const std::vector<uint8_t>& frame,
                    const Output& o, std::vector<uint8_t>& halvingOut, std::vector<uint8_t>& wholeOut) {
  const size_t bytes = static_cast<size_t>(o.dw) * o.dh * (o.fourCc == kFourCcRgb24 ? 6 : 3) / 2;
  halvingOut.resize(bytes + kGuard, kFill);
  wholeOut.resize(bytes + kGuard, kFill);
  uint32_t halvingWritten = 7, wholeWritten = 7;
  const DecodeSettings hs = Settings(halving, gamma, defects), ws = Settings(whole, gamma, defects);
  const uint32_t size = static_cast<uint32_t>(frame.size());
  const bool ok = DecodeFrame(*whole.state, ws, frame.data(), size, wholeOut.data(), &wholeWritten, 320, 240, o.dw,
                              o.dh, o.fourCc);
  EXPECT_EQ(DecodeFrame(*halving.state, hs, frame.data(), size, halvingOut.data(), &halvingWritten, 320, 240, o.dw,
                        o.dh, o.fourCc),
            ok);
  EXPECT_EQ(halvingWritten, wholeWritten);
  EXPECT_TRUE(halvingOut == wholeOut) << "the client's buffer";
  EXPECT_EQ(0, std::memcmp(halving.state->scratchA, whole.state->scratchA, kScratchSize)) << "scratch A";
}

TEST(HalfSizeDecode, TheDecodeEntryGivesWhatTheWholePlanesGive) {
  for (const Source& source : Sources()) {
    for (int set = 0; set < 4; ++set) {
      EncodedFrame encoded;
      std::string error;
      ASSERT_TRUE(EncodeCameraFrame(source.picture, set, &encoded, &error)) << error;
      const Streams streams = StreamsOf(encoded, set);
      // The frames: whole, cut short (the stored length says so) and damaged.
      std::vector<std::vector<uint8_t>> frames = {encoded.cameraFrame};
      for (uint32_t length : streams.shorter) {
        std::vector<uint8_t> cut(encoded.cameraFrame.begin(), encoded.cameraFrame.begin() + kCameraFrameStreamOffset + length);
        SetCameraFrameStreamLength(cut.data(), length);
        frames.push_back(cut);
      }
      std::vector<uint8_t> damaged = encoded.cameraFrame;
      std::memcpy(damaged.data() + kCameraFrameStreamOffset, streams.damaged.data(), streams.damaged.size());
      frames.push_back(damaged);

      for (const auto& [gamma, defects] : {std::pair<uint8_t, bool>{0, false}, {5, false}, {0, true}, {9, true}}) {
        SCOPED_TRACE(testing::Message() << source.name << " set " << set << " gamma " << int(gamma) << " defects "
                                        << defects);
        Decoder halving(true), whole(false);
        std::vector<uint8_t> halvingOut, wholeOut;
        for (size_t f = 0; f < frames.size(); ++f) {
          for (size_t h = 0; h < std::size(kHalving); ++h) {
            SCOPED_TRACE(testing::Message() << "frame " << f << " to " << kHalving[h].dw << "x" << kHalving[h].dh);
            ExpectSameCall(halving, whole, gamma, defects, frames[f], kHalving[h], halvingOut, wholeOut);
            // Once more over the other output, then a failed frame over a good one and the
            // reverse, and now and then another route in between.
            ExpectSameCall(halving, whole, gamma, defects, frames[(f + 1) % frames.size()], kHalving[h], halvingOut,
                           wholeOut);
            const Output& other = kOthers[(f + h) % std::size(kOthers)];
            std::vector<uint8_t> a, b;
            ExpectSameCall(halving, whole, gamma, defects, frames[0], other, a, b);
            if (HasFatalFailure()) return;
          }
        }
      }
    }
  }
}

}  // namespace
