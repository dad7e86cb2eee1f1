// Decodes camera frames made by libjpeg-turbo from real-looking pictures and compares the result
// with libjpeg-turbo's own decode of the same JPEG.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "decoder/bit_reader.h"
#include "decoder/cpu_features.h"
#include "decoder/simd/simd_forms.h"
#include "decoder/entropy_decoder.h"
#include "decoder/frame_format.h"
#include "tests/decoder/decode_fixture.h"
#include "tools/framesource/camera_frame_source.h"

namespace {

EncodedFrame Encode(const std::string& picture, int width, int height, int set) {
  EncodedFrame frame;
  std::string error;
  EXPECT_TRUE(EncodeCameraFrame(MakeNamedPicture(picture, width, height), set, &frame, &error)) << error;
  return frame;
}

// Decodes the camera frame as the driver does: stream at byte 15, the stored length as bound, the
// frame's own buffer as the readable extent.
bool DecodeCameraFrame(TestDecoder& d, const EncodedFrame& frame, int32_t kind) {
  d.SetGeometry(frame.width, frame.height, kind);
  const uint8_t* f = frame.cameraFrame.data();
  const uint32_t readable = static_cast<uint32_t>(frame.cameraFrame.size()) - kCameraFrameStreamOffset;
  return d.Decode(f + kCameraFrameStreamOffset, CameraFrameStreamLength(f), readable, kind,
                  CameraFrameSelector(f));
}

struct PlanePsnr {
  double y, cb, cr;
};

PlanePsnr ComparePlanes(const TestDecoder& d, const std::vector<uint8_t>& reference, int w, int h) {
  const size_t luma = static_cast<size_t>(w) * h, chroma = luma / 4;
  return {Psnr(d.Y(), reference.data(), luma), Psnr(d.Cb(), reference.data() + luma, chroma),
          Psnr(d.Cr(), reference.data() + luma + chroma, chroma)};
}

// Our planar decode against libjpeg-turbo's decode of the same JPEG (its accurate integer inverse
// DCT, chroma at half resolution without any upsampling) of pictures of different character.
TEST(RealFrames, PlanarDecodeMatchesLibjpegTurbo) {
  struct Case {
    const char* picture;
    int set;
    double minimum;  // dB, every plane
  };
  const Case cases[] = {
      {"scene", 3, 40}, {"gradient", 3, 40}, {"edges", 3, 40}, {"noise", 3, 40},
      {"scene", 0, 40}, {"scene", 1, 40},    {"scene", 2, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.picture << " set " << c.set);
    const EncodedFrame frame = Encode(c.picture, 320, 240, c.set);
    std::vector<uint8_t> reference;
    int w = 0, h = 0;
    ASSERT_TRUE(DecodeJpegToPlanes(frame.jpeg, &reference, &w, &h));
    for (DecoderVariant variant : {kDriverVariant, kCodecVariant}) {
      TestDecoder d(variant);
      const int allocations = d.memory.allocations;
      ASSERT_TRUE(DecodeCameraFrame(d, frame, kPlanarDecoderKind));
      EXPECT_EQ(d.memory.allocations, allocations);  // decoding allocates nothing
      const PlanePsnr p = ComparePlanes(d, reference, w, h);
      std::printf("%-8s set %d %-6s PSNR vs libjpeg-turbo: Y %.2f dB, Cb %.2f dB, Cr %.2f dB\n", c.picture,
                  c.set, variant == kDriverVariant ? "driver" : "codec", p.y, p.cb, p.cr);
      EXPECT_GT(p.y, c.minimum);
      EXPECT_GT(p.cb, c.minimum);
      EXPECT_GT(p.cr, c.minimum);
    }
  }
}

// The RGB decoder's output is, pixel by pixel, the in-decoder conversion of the planar decoder's
// samples; and it is close to libjpeg-turbo's RGB decode without fancy upsampling.
// Each form of the macroblock conversion: the scalar one, and each lane form the processor runs.
TEST(RealFrames, RgbDecodeIsThePlanarDecodeConverted) {
  std::vector<std::pair<const char*, MacroblockToRgbKernel>> forms = {{"scalar", ConvertMacroblockInDecoderScalar}};
#if defined(ZR_HAVE_SSE2_FORMS)
  forms.push_back({"SSE2", ConvertMacroblockInDecoderSse2});
#endif
#if defined(ZR_HAVE_SSSE3_FORMS)
  if (CpuHasSsse3()) forms.push_back({"SSSE3", ConvertMacroblockInDecoderSsse3});
#endif
  for (const auto& [name, form] : forms)
  for (const char* picture : {"scene", "edges"}) {
    SCOPED_TRACE(name);
    const EncodedFrame frame = Encode(picture, 320, 240, 3);
    TestDecoder planar, rgb;
    rgb.state->kernels.macroblockToRgb = form;
    ASSERT_TRUE(DecodeCameraFrame(planar, frame, kPlanarDecoderKind));
    ASSERT_TRUE(DecodeCameraFrame(rgb, frame, kRgbDecoderKind));
    const RgbDecodeTables& t = *rgb.state->rgbTables;
    std::vector<uint8_t> topDown(320 * 240 * 3);
    for (int y = 0; y < 240; ++y) {
      for (int x = 0; x < 320; ++x) {
        uint8_t expected[3];
        ConvertPixelInDecoder(t, planar.Y()[y * 320 + x], planar.Cb()[(y / 2) * 160 + x / 2],
                              planar.Cr()[(y / 2) * 160 + x / 2], expected);
        const uint8_t* got = &rgb.frame[static_cast<size_t>(239 - y) * 960 + 3 * x];
        ASSERT_EQ(0, std::memcmp(got, expected, 3)) << picture << " " << x << "," << y;
        uint8_t* out = &topDown[(static_cast<size_t>(y) * 320 + x) * 3];
        out[0] = got[2], out[1] = got[1], out[2] = got[0];
      }
    }
    Picture reference;
    ASSERT_TRUE(DecodeJpegToRgb(frame.jpeg, &reference));
    const double psnr = Psnr(topDown.data(), reference.rgb.data(), topDown.size());
    std::printf("%-8s set 3 RGB decoder PSNR vs libjpeg-turbo RGB: %.2f dB\n", picture, psnr);
    EXPECT_GT(psnr, 36.0);
  }
}

// Safe reads: the frame's data ends exactly at the end of its allocation while the stored length
// (which counts the 15-byte head) lets the reader fetch up to 19 bytes beyond it. Those bytes read
// as zero (the sanitizer build proves nothing beyond is touched) and the picture is the same as
// from a generously padded buffer.
TEST(RealFrames, DataEndingAtTheEndOfItsAllocationDecodes) {
  for (const char* picture : {"scene", "noise"}) {
    const EncodedFrame frame = Encode(picture, 160, 112, 3);
    const size_t streamSize = frame.cameraFrame.size() - kCameraFrameStreamOffset;
    std::unique_ptr<uint8_t[]> exact(new uint8_t[streamSize]);
    std::memcpy(exact.get(), frame.cameraFrame.data() + kCameraFrameStreamOffset, streamSize);
    std::vector<uint8_t> padded(exact.get(), exact.get() + streamSize);
    padded.resize(streamSize + 64, 0xAA);
    const uint32_t stored = CameraFrameStreamLength(frame.cameraFrame.data());
    TestDecoder a, b;
    a.SetGeometry(160, 112, kPlanarLayout);
    b.SetGeometry(160, 112, kPlanarLayout);
    ASSERT_TRUE(a.Decode(exact.get(), stored, static_cast<uint32_t>(streamSize), kPlanarDecoderKind, 3)) << picture;
    ASSERT_TRUE(b.Decode(padded.data(), stored, static_cast<uint32_t>(padded.size()), kPlanarDecoderKind, 3)) << picture;
    EXPECT_EQ(a.frame, b.frame) << picture;
    // A stream length equal to the coded data succeeds too.
    TestDecoder c;
    c.SetGeometry(160, 112, kPlanarLayout);
    ASSERT_TRUE(c.Decode(exact.get(), static_cast<uint32_t>(streamSize), static_cast<uint32_t>(streamSize),
                         kPlanarDecoderKind, 3)) << picture;
    EXPECT_EQ(a.frame, c.frame) << picture;
  }
}

// Shortening the stream length: every length from some point on succeeds and every shorter one
// fails; the point lies within the last few bytes of the coded data, because the reader may run
// up to four bytes ahead of what it has consumed.
TEST(RealFrames, TruncatedLengthsFailBelowAThreshold) {
  const EncodedFrame frame = Encode("scene", 64, 48, 2);
  const uint8_t* stream = frame.cameraFrame.data() + kCameraFrameStreamOffset;
  const uint32_t size = static_cast<uint32_t>(frame.cameraFrame.size() - kCameraFrameStreamOffset);
  auto decodes = [&](uint32_t length) {
    TestDecoder d;
    d.SetGeometry(64, 48, kPlanarLayout);
    return d.Decode(stream, length, size, kPlanarDecoderKind, 2);
  };
  for (uint32_t length : {0u, 1u, 2u, size / 3, size / 2, size - 40}) EXPECT_FALSE(decodes(length)) << length;
  int threshold = -1;
  for (uint32_t length = size - 39; length <= size + 8; ++length) {
    const bool ok = decodes(length);
    if (ok && threshold < 0) threshold = static_cast<int>(length);
    if (threshold >= 0) {
      ASSERT_TRUE(ok) << "length " << length << " after success at " << threshold;
    }
  }
  ASSERT_GE(threshold, 0);
  EXPECT_GE(threshold, static_cast<int>(size) - 6);
  EXPECT_LE(threshold, static_cast<int>(size));
}

// Trailing data after the last macroblock is ignored: a 160 x 112 frame decodes its 70
// macroblocks and nothing more.
TEST(RealFrames, BytesAfterTheLastMacroblockAreIgnored) {
  const EncodedFrame frame = Encode("edges", 160, 112, 1);
  std::vector<uint8_t> stream(frame.cameraFrame.begin() + kCameraFrameStreamOffset, frame.cameraFrame.end());
  TestDecoder a, b;
  a.SetGeometry(160, 112, kPlanarLayout);
  b.SetGeometry(160, 112, kPlanarLayout);
  ASSERT_TRUE(a.Decode(stream.data(), static_cast<uint32_t>(stream.size()), static_cast<uint32_t>(stream.size()),
                       kPlanarDecoderKind, 1));
  const size_t original = stream.size();
  for (int i = 0; i < 3000; ++i) stream.push_back(static_cast<uint8_t>(i * 91 + 7));
  ASSERT_TRUE(b.Decode(stream.data(), static_cast<uint32_t>(stream.size()), static_cast<uint32_t>(stream.size()),
                       kPlanarDecoderKind, 1));
  EXPECT_EQ(a.frame, b.frame);
  EXPECT_LE(b.state->reader.fetched, original + 4);  // it stopped where the picture ended
}

// Far from the end of the stream the decoder skips the end-rule tests; the coefficients are the
// same as with the tests at every read, macroblock by macroblock.
TEST(RealFrames, FastAndCheckedEntropyDecodingAgree) {
  const EncodedFrame frame = Encode("noise", 320, 240, 0);
  const uint8_t* stream = frame.cameraFrame.data() + kCameraFrameStreamOffset;
  const uint32_t size = static_cast<uint32_t>(frame.cameraFrame.size() - kCameraFrameStreamOffset);
  TestDecoder fast, checked;
  for (TestDecoder* d : {&fast, &checked}) {
    SetDecoderInput(*d->state, stream, size, size);
    PrimeBitReader(*d->state);
  }
  int fastMacroblocks = 0;
  for (int n = 0; n < 300; ++n) {
    const bool wasFast = fast.state->reader.fetched + kMacroblockFetchBound <= size;
    fastMacroblocks += wasFast;
    ASSERT_TRUE(DecodeMacroblockCoefficients(*fast.state)) << n;
    ASSERT_TRUE(DecodeMacroblockCoefficientsChecked(*checked.state)) << n;
    ASSERT_EQ(0, std::memcmp(fast.state->coefficients, checked.state->coefficients, sizeof fast.state->coefficients)) << n;
    ASSERT_EQ(fast.state->reader.fetched, checked.state->reader.fetched) << n;
    ASSERT_EQ(fast.state->reader.validBits, checked.state->reader.validBits) << n;
    ASSERT_EQ(fast.state->reader.window, checked.state->reader.window) << n;
    ASSERT_EQ(0, std::memcmp(fast.state->predictors, checked.state->predictors, sizeof fast.state->predictors)) << n;
  }
  EXPECT_GT(fastMacroblocks, 250);  // most of the frame took the fast path
  EXPECT_LT(fastMacroblocks, 300);  // and its end the checked one
}

}  // namespace
