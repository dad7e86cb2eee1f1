// Decompression through the manager: every size, the refusals, gamma and defect settings from
// the header, the decode context's life and the guards on the application's buffers.
#include <cmath>
#include <cstring>
#include <atomic>
#include <thread>

#include "decoder/defect_fix.h"
#include "tests/codec/codec_fixture.h"
#include "tests/codec/driver_stream.h"
#include "tests/codec/sample_source.h"

namespace {

constexpr uint8_t kUntouched = 0xEE;

struct Size {
  int width, height;
};
constexpr Size kSizes[] = {{128, 96}, {160, 120}, {176, 144}, {240, 180}, {320, 240}, {352, 288}, {640, 480}};

Picture CodedPicture(int width, const char* name = "scene", uint32_t seed = 1) {
  int w = 0, h = 0;
  CodedSizeFor(width, &w, &h);
  return MakeNamedPicture(name, w, h, seed);
}

class DecompressTest : public CodecTest {
 protected:
  // The sample as the application holds it: biSizeImage is the sample's size.
  static BITMAPINFOHEADER InputFor(int width, int height, const std::vector<uint8_t>& sample) {
    BITMAPINFOHEADER in = Kwj6Format(width, height);
    in.biSizeImage = static_cast<DWORD>(sample.size());
    return in;
  }

  // ICDecompress into a picture buffer with room to spare, filled with kUntouched first.
  LRESULT Decompress(HIC hic, BITMAPINFOHEADER in, std::vector<uint8_t>& sample, BITMAPINFOHEADER out,
                     std::vector<uint8_t>* picture) {
    picture->assign(static_cast<size_t>(out.biWidth) * std::abs(out.biHeight) * 3 + 64, kUntouched);
    return static_cast<LONG>(ICDecompress(hic, 0, &in, sample.data(), &out, picture->data()));
  }

  LRESULT Decompress(BITMAPINFOHEADER in, std::vector<uint8_t>& sample, std::vector<uint8_t>* picture) {
    BITMAPINFOHEADER out{};
    EXPECT_EQ(ICDecompressGetFormat(hic_, &in, &out), ICERR_OK);
    return Decompress(hic_, in, sample, out, picture);
  }

  static bool Untouched(const std::vector<uint8_t>& picture) {
    for (uint8_t b : picture)
      if (b != kUntouched) return false;
    return true;
  }

  const CodecInstance* Instance() const {
    return reinterpret_cast<const CodecInstance*>(vfw_testing::DriverIdOf(hic_));
  }
};

// An application negotiates each size on a fresh handle and decodes a real sample: the bytes
// equal those of the decoder library's decompressor variant, and exactly w × h × 3 are written.
TEST_F(DecompressTest, EverySizeThroughTheManagerMatchesTheDecoderVariant) {
  const char* pictures[] = {"scene", "gradient", "edges"};
  int n = 0;
  for (const Size& size : kSizes) {
    const char* name = pictures[n++ % 3];
    Sample sample = MakeSample(CodedPicture(size.width, name), 3, 0);
    ASSERT_FALSE(sample.bytes.empty());
    HIC hic = ICOpen(ICTYPE_VIDEO, kFourCcKwj6, ICMODE_DECOMPRESS);
    ASSERT_NE(hic, nullptr);
    BITMAPINFOHEADER in = InputFor(size.width, size.height, sample.bytes);
    BITMAPINFOHEADER out{};
    ASSERT_EQ(ICDecompressGetFormatSize(hic, &in), 40);
    ASSERT_EQ(ICDecompressGetFormat(hic, &in, &out), ICERR_OK);
    ASSERT_EQ(ICDecompressQuery(hic, &in, &out), ICERR_OK) << size.width;
    ASSERT_EQ(ICDecompressBegin(hic, &in, &out), ICERR_OK) << size.width;
    std::vector<uint8_t> picture;
    EXPECT_EQ(Decompress(hic, in, sample.bytes, out, &picture), ICERR_OK) << size.width;
    // The first frame made the decode context; a further frame allocates nothing.
    const size_t local = win32_testing::LocalAllocations(), global = win32_testing::GlobalAllocations();
    EXPECT_EQ(Decompress(hic, in, sample.bytes, out, &picture), ICERR_OK) << size.width;
    EXPECT_EQ(win32_testing::LocalAllocations(), local) << size.width;
    EXPECT_EQ(win32_testing::GlobalAllocations(), global) << size.width;
    EXPECT_EQ(ICDecompressEnd(hic), ICERR_OK);
    ICClose(hic);

    const size_t bytes = static_cast<size_t>(size.width * size.height * 3);
    const std::vector<uint8_t> expected = ReferenceDecode(sample.bytes, size.width, size.height);
    ASSERT_EQ(expected.size(), bytes);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), picture.begin())) << size.width << " " << name;
    for (size_t i = bytes; i < picture.size(); ++i) ASSERT_EQ(picture[i], kUntouched) << size.width;

    // At the coded size the picture is libjpeg-turbo's too, up to the codec's rounding.
    if (size.width == 320 || size.width == 640) {
      Picture jpeg;
      ASSERT_TRUE(DecodeJpegToRgb(sample.jpeg, &jpeg));
      std::vector<uint8_t> bottomUpBgr(bytes);
      for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
          for (int c = 0; c < 3; ++c)
            bottomUpBgr[(static_cast<size_t>(size.height - 1 - y) * size.width + x) * 3 + c] =
                jpeg.rgb[(static_cast<size_t>(y) * size.width + x) * 3 + (2 - c)];
      const double psnr = Psnr(bottomUpBgr.data(), picture.data(), bytes);
      std::printf("%dx%d %s: PSNR against libjpeg-turbo %.1f dB\n", size.width, size.height, name, psnr);
      EXPECT_GT(psnr, 35.0);
    }
  }
}

// Samples from the capture driver's own "KWJ6" stream at each of its six sizes, handed over as
// an application holds them: the driver's format and the whole client buffer.
TEST_F(DecompressTest, SamplesFromTheDriversStreamAtEverySize) {
  for (const Size& size : kSizes) {
    if (size.width == 128) continue;  // the driver does not offer 128 × 96
    EncodedFrame frame;
    ASSERT_TRUE(EncodeCameraFrame(CodedPicture(size.width, "scene", 3), 2, &frame));
    DriverKwj6Sample captured = CaptureKwj6Sample(size.width, size.height, frame.cameraFrame);
    ASSERT_GT(captured.dataUsed, 187u) << size.width;
    ASSERT_EQ(captured.compression, kFourCcKwj6);
    BITMAPINFOHEADER in = Kwj6Format(size.width, size.height, captured.bitCount);
    in.biSizeImage = captured.formatImageSize;
    BITMAPINFOHEADER out{};
    ASSERT_EQ(ICDecompressGetFormat(hic_, &in, &out), ICERR_OK);
    ASSERT_EQ(ICDecompressQuery(hic_, &in, &out), ICERR_OK) << size.width;
    // A fresh handle for each size: an open discards the context of the size before.
    HIC hic = ICOpen(ICTYPE_VIDEO, kFourCcKwj6, ICMODE_DECOMPRESS);
    ASSERT_NE(hic, nullptr);
    ASSERT_EQ(ICDecompressBegin(hic, &in, &out), ICERR_OK);
    std::vector<uint8_t> picture;
    EXPECT_EQ(Decompress(hic, in, captured.clientBuffer, out, &picture), ICERR_OK) << size.width;
    ICDecompressEnd(hic);
    ICClose(hic);
    const std::vector<uint8_t> delivered(captured.clientBuffer.begin(), captured.clientBuffer.begin() + captured.dataUsed);
    const std::vector<uint8_t> expected = ReferenceDecode(delivered, size.width, size.height);
    ASSERT_EQ(expected.size(), static_cast<size_t>(size.width * size.height * 3));
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), picture.begin())) << size.width;
  }
}

TEST_F(DecompressTest, ExFormDecodesTheSameBytes) {
  Sample sample = MakeSample(CodedPicture(352), 2, 0);
  BITMAPINFOHEADER in = InputFor(352, 288, sample.bytes);
  std::vector<uint8_t> viaPlain;
  ASSERT_EQ(Decompress(in, sample.bytes, &viaPlain), ICERR_OK);
  BITMAPINFOHEADER out = Rgb24Format(352, 288, 304128);
  std::vector<uint8_t> viaEx(viaPlain.size(), kUntouched);
  EXPECT_EQ(ICDecompressEx(hic_, ICDECOMPRESS_HURRYUP, &in, sample.bytes.data(), 0, 0, 352, 288, &out, viaEx.data(),
                           7, 3, 352, 288),
            ICERR_OK);
  EXPECT_EQ(viaEx, viaPlain);
  EXPECT_EQ(ICDecompressEx(hic_, 0, &in, sample.bytes.data(), 8, 0, 344, 288, &out, viaEx.data(), 0, 0, 352, 288),
            ICERR_BADPARAM);
}

// Samples the codec must refuse: ICERR_DONTDRAW and the output as it was.
TEST_F(DecompressTest, RefusedSamplesLeaveTheOutputUntouched) {
  const Sample good = MakeSample(CodedPicture(320), 3, 0);
  struct Case {
    const char* name;
    void (*spoil)(std::vector<uint8_t>& sample, BITMAPINFOHEADER& in);
  };
  const Case cases[] = {
      {"empty-frame marker", [](std::vector<uint8_t>& s, BITMAPINFOHEADER&) {
         for (uint8_t i = 0; i < 7; ++i) s[i] = i;
       }},
      {"version 255", [](std::vector<uint8_t>& s, BITMAPINFOHEADER&) { s[4] = 0xFF, s[5] = 0; }},
      {"version 256, other magic", [](std::vector<uint8_t>& s, BITMAPINFOHEADER&) { s[3] = '7'; }},
      {"selector 4", [](std::vector<uint8_t>& s, BITMAPINFOHEADER&) { s[179] = 4; }},
      {"stored length past the sample", [](std::vector<uint8_t>& s, BITMAPINFOHEADER&) {
         const uint32_t length = static_cast<uint32_t>(s.size() - 172 + 1);
         std::memcpy(&s[183], &length, 4);
       }},
      {"sample size says less than the frame", [](std::vector<uint8_t>&, BITMAPINFOHEADER& in) { in.biSizeImage -= 1; }},
      {"sample size 0", [](std::vector<uint8_t>&, BITMAPINFOHEADER& in) { in.biSizeImage = 0; }},
      {"sample shorter than the header", [](std::vector<uint8_t>&, BITMAPINFOHEADER& in) { in.biSizeImage = 180; }},
      {"stream cut short", [](std::vector<uint8_t>& s, BITMAPINFOHEADER& in) {
         const uint32_t length = 15 + 200;
         std::memcpy(&s[183], &length, 4);
         s.resize(172 + length);
         in.biSizeImage = static_cast<DWORD>(s.size());
       }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> sample = good.bytes;
    BITMAPINFOHEADER in = InputFor(320, 240, sample);
    c.spoil(sample, in);
    std::vector<uint8_t> picture;
    EXPECT_EQ(Decompress(in, sample, &picture), ICERR_DONTDRAW) << c.name;
    EXPECT_TRUE(Untouched(picture)) << c.name;
    EXPECT_EQ(Instance()->decompressActive, 0u) << c.name;
  }
  // Null data.
  BITMAPINFOHEADER in = InputFor(320, 240, good.bytes);
  BITMAPINFOHEADER out = Rgb24Format(320, 240, 230400);
  std::vector<uint8_t> picture(230400, kUntouched);
  EXPECT_EQ(static_cast<LONG>(ICDecompress(hic_, 0, &in, nullptr, &out, picture.data())), ICERR_DONTDRAW);
  EXPECT_TRUE(Untouched(picture));
  // The unspoilt sample decodes: version 256 with "KWJ6".
  std::vector<uint8_t> sample = good.bytes;
  EXPECT_EQ(Decompress(in, sample, &picture), ICERR_OK);
  EXPECT_FALSE(Untouched(picture));
}

// A sample that ends exactly where its allocation ends: no read goes past it (the sanitizer
// build sees every byte beyond), however far the stream's stored length would let the reader go.
TEST_F(DecompressTest, SampleEndingAtItsAllocationIsReadInsideIt) {
  const Sample good = MakeSample(CodedPicture(640, "noise", 7), 0, 0);
  auto exact = std::make_unique<uint8_t[]>(good.bytes.size());
  std::memcpy(exact.get(), good.bytes.data(), good.bytes.size());
  BITMAPINFOHEADER in = Kwj6Format(640, 480);
  in.biSizeImage = static_cast<DWORD>(good.bytes.size());
  BITMAPINFOHEADER out = Rgb24Format(640, 480, 921600);
  std::vector<uint8_t> picture(921600);
  EXPECT_EQ(static_cast<LONG>(ICDecompress(hic_, 0, &in, exact.get(), &out, picture.data())), ICERR_OK);
  EXPECT_EQ(picture, ReferenceDecode(good.bytes, 640, 480));
}

// Every level: the frame's gamma level picks the library's curve table
// (levels above 9 use curve 9), and a lift brightens the picture.
TEST_F(DecompressTest, GammaLevelFromTheHeader) {
  const Picture picture = CodedPicture(320, "gradient");
  std::vector<std::vector<uint8_t>> decoded;
  for (int level = 0; level <= 12; ++level) {
    Sample sample = MakeSample(picture, 3, static_cast<uint8_t>(level));
    BITMAPINFOHEADER in = InputFor(320, 240, sample.bytes);
    std::vector<uint8_t> out;
    ASSERT_EQ(Decompress(in, sample.bytes, &out), ICERR_OK);
    out.resize(230400);
    EXPECT_EQ(out, ReferenceDecode(sample.bytes, 320, 240)) << level;
    decoded.push_back(std::move(out));
  }
  auto brightness = [](const std::vector<uint8_t>& p) {
    long sum = 0;
    for (uint8_t b : p) sum += b;
    return sum;
  };
  for (int level = 1; level <= 9; ++level)
    EXPECT_GT(brightness(decoded[level]), brightness(decoded[level - 1])) << level;
  EXPECT_EQ(decoded[10], decoded[9]);
  EXPECT_EQ(decoded[12], decoded[9]);
}

TEST_F(DecompressTest, DefectListFromTheHeader) {
  const Sample plain = MakeSample(CodedPicture(320, "edges"), 3, 0);
  auto withList = [&](uint16_t size, uint16_t flags) {
    std::vector<uint8_t> s = plain.bytes;
    uint8_t* list = &s[42];
    const uint16_t words[5] = {size, flags, 320, 240, 0};
    std::memcpy(list, words, sizeof(words));
    // Entries at the coded size: a ring repair and median repairs on the stripes.
    const uint16_t entries[][2] = {{static_cast<uint16_t>(40 | kDefectMethodRing), 40}, {101, 17}, {230, 200}, {5, 5}};
    std::memcpy(list + 10, entries, sizeof(entries));
    return s;
  };
  const uint16_t enabled = kDefectFlagEnable | 4;
  std::vector<uint8_t> none;
  std::vector<uint8_t> sample = plain.bytes;
  BITMAPINFOHEADER in = InputFor(160, 120, sample);
  ASSERT_EQ(Decompress(in, sample, &none), ICERR_OK);

  struct Case {
    const char* name;
    uint16_t size, flags;
    bool applied;
  };
  const Case cases[] = {
      {"active list", 130, enabled, true},
      {"size word 0", 0, enabled, false},
      {"30 entries", 130, kDefectFlagEnable | 30, false},
      {"not enabled", 130, 4, false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> s = withList(c.size, c.flags);
    std::vector<uint8_t> picture;
    ASSERT_EQ(Decompress(InputFor(160, 120, s), s, &picture), ICERR_OK) << c.name;
    picture.resize(57600);
    EXPECT_EQ(picture, ReferenceDecode(s, 160, 120)) << c.name;
    std::vector<uint8_t> noneCut(none.begin(), none.begin() + 57600);
    EXPECT_EQ(picture != noneCut, c.applied) << c.name;
  }
}

TEST_F(DecompressTest, DecompressWithoutBeginIsImplicit) {
  Sample sample = MakeSample(CodedPicture(240), 1, 0);
  BITMAPINFOHEADER in = InputFor(240, 180, sample.bytes);
  std::vector<uint8_t> picture;
  EXPECT_EQ(Decompress(in, sample.bytes, &picture), ICERR_OK);
  EXPECT_EQ(Instance()->decompressActive, 0u);
  EXPECT_EQ(ICDecompressEnd(hic_), ICERR_ERROR);
  // An implicit begin that fails answers its error and draws nothing.
  BITMAPINFOHEADER wrong = Rgb24Format(320, 240, 230400);
  EXPECT_EQ(Decompress(hic_, in, sample.bytes, wrong, &picture), ICERR_BADFORMAT);
  EXPECT_TRUE(Untouched(picture));
  EXPECT_EQ(Instance()->decompressActive, 0u);
}

// The context is sized by the first frame after an open: one without scale buffers refuses a
// later frame that needs scaling, until an open discards it.
TEST_F(DecompressTest, ContextWithoutScaleBuffersRefusesALaterScaledFrame) {
  HIC openedBefore = ICOpen(ICTYPE_VIDEO, kFourCcKwj6, ICMODE_DECOMPRESS);
  ASSERT_NE(openedBefore, nullptr);
  Sample big = MakeSample(CodedPicture(320), 3, 0);
  std::vector<uint8_t> picture;
  const size_t blocksBefore = win32_testing::LiveGlobalBlocks();
  ASSERT_EQ(Decompress(InputFor(320, 240, big.bytes), big.bytes, &picture), ICERR_OK);
  EXPECT_GT(win32_testing::LiveGlobalBlocks(), blocksBefore);

  // The same instance after a new begin, and the instance opened before the first frame.
  Sample small = MakeSample(CodedPicture(160), 3, 0);
  BITMAPINFOHEADER in = InputFor(160, 120, small.bytes);
  BITMAPINFOHEADER out = Rgb24Format(160, 120, 57600);
  ASSERT_EQ(ICDecompressBegin(hic_, &in, &out), ICERR_OK);
  EXPECT_EQ(Decompress(hic_, in, small.bytes, out, &picture), ICERR_DONTDRAW);
  EXPECT_TRUE(Untouched(picture));
  EXPECT_EQ(ICDecompressEnd(hic_), ICERR_OK);
  EXPECT_EQ(Decompress(openedBefore, in, small.bytes, out, &picture), ICERR_DONTDRAW);
  // A frame that needs no scaling still decodes.
  EXPECT_EQ(Decompress(InputFor(320, 240, big.bytes), big.bytes, &picture), ICERR_OK);

  // An open discards the context (and its buffers); the next frame rebuilds it with scale buffers.
  HIC reopened = ICOpen(ICTYPE_VIDEO, kFourCcKwj6, ICMODE_DECOMPRESS);
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(win32_testing::LiveGlobalBlocks(), blocksBefore);
  EXPECT_EQ(Decompress(openedBefore, in, small.bytes, out, &picture), ICERR_OK);
  picture.resize(57600);
  EXPECT_EQ(picture, ReferenceDecode(small.bytes, 160, 120));
  ICClose(reopened);
  ICClose(openedBefore);
}

// After a begin, each frame is checked and decoded with its own formats.
TEST_F(DecompressTest, FrameWithOtherFormatsThanTheBegin) {
  Sample vga = MakeSample(CodedPicture(640), 3, 0);
  BITMAPINFOHEADER qvgaIn = Kwj6Format(320, 240);
  BITMAPINFOHEADER qvgaOut = Rgb24Format(320, 240, 230400);
  ASSERT_EQ(ICDecompressBegin(hic_, &qvgaIn, &qvgaOut), ICERR_OK);
  // A valid other format is decoded as it says.
  std::vector<uint8_t> picture;
  BITMAPINFOHEADER vgaIn = InputFor(640, 480, vga.bytes);
  EXPECT_EQ(Decompress(hic_, vgaIn, vga.bytes, Rgb24Format(640, 480, 921600), &picture), ICERR_OK);
  picture.resize(921600);
  EXPECT_EQ(picture, ReferenceDecode(vga.bytes, 640, 480));
  // An output that does not fit the input is refused by the same check a query makes.
  EXPECT_EQ(Decompress(hic_, vgaIn, vga.bytes, qvgaOut, &picture), ICERR_BADFORMAT);
  EXPECT_TRUE(Untouched(picture));
  BITMAPINFOHEADER notKwj6 = vgaIn;
  notKwj6.biCompression = BI_RGB;
  EXPECT_EQ(Decompress(hic_, notKwj6, vga.bytes, Rgb24Format(640, 480, 921600), &picture), ICERR_BADFORMAT);
  EXPECT_TRUE(Untouched(picture));
  BITMAPINFOHEADER sizedOut = Rgb24Format(640, 480, 921600);
  EXPECT_EQ(ICDecompressEx(hic_, 0, &vgaIn, vga.bytes.data(), 0, 8, 640, 472, &sizedOut, picture.data(), 0, 0, -1, -1),
            ICERR_BADPARAM);
  EXPECT_TRUE(Untouched(picture));
  EXPECT_EQ(Instance()->decompressActive, 1u);
  EXPECT_EQ(ICDecompressEnd(hic_), ICERR_OK);
}

// After a begin, each sample states its own size in the input's biSizeImage: an output that
// only rule a accepted (32 bits) keeps being served, though a query with the sample's size
// would no longer accept it.
TEST_F(DecompressTest, SamplesOfTheirOwnSizeAfterABegin) {
  Sample sample = MakeSample(CodedPicture(320), 3, 0);
  BITMAPINFOHEADER announced = Kwj6Format(320, 240);  // biSizeImage 320 × 240 × 2
  BITMAPINFOHEADER out32 = Rgb24Format(320, 240, 230400);
  out32.biBitCount = 32;
  ASSERT_EQ(ICDecompressBegin(hic_, &announced, &out32), ICERR_OK);
  BITMAPINFOHEADER in = InputFor(320, 240, sample.bytes);
  EXPECT_EQ(ICDecompressQuery(hic_, &in, &out32), ICERR_BADFORMAT);
  std::vector<uint8_t> picture;
  EXPECT_EQ(Decompress(hic_, in, sample.bytes, out32, &picture), ICERR_OK);
  picture.resize(230400);  // the codec writes 24-bit pixels whatever the output's bit count
  EXPECT_EQ(picture, ReferenceDecode(sample.bytes, 320, 240));
  EXPECT_EQ(ICDecompressEnd(hic_), ICERR_OK);
  // Without a begin, the implicit one is the whole query, which refuses the pair.
  EXPECT_EQ(Decompress(hic_, in, sample.bytes, out32, &picture), ICERR_BADFORMAT);
  EXPECT_TRUE(Untouched(picture));
}

// The picture is width × height × 3 bytes, whatever the output format declares: an output
// too small for it, or absent, is never written.
TEST_F(DecompressTest, OutputMustHoldThePicture) {
  Sample sample = MakeSample(CodedPicture(160), 3, 0);
  BITMAPINFOHEADER in = InputFor(160, 120, sample.bytes);
  std::vector<uint8_t> picture;
  BITMAPINFOHEADER second = Rgb24Format(160, 120, 7200);  // accepted by the query (rule b)
  EXPECT_EQ(ICDecompressQuery(hic_, &in, &second), ICERR_OK);
  EXPECT_EQ(Decompress(hic_, in, sample.bytes, second, &picture), ICERR_DONTDRAW);
  EXPECT_TRUE(Untouched(picture));
  BITMAPINFOHEADER out = Rgb24Format(160, 120, 57600);
  EXPECT_EQ(static_cast<LONG>(ICDecompress(hic_, 0, &in, sample.bytes.data(), &out, nullptr)), ICERR_DONTDRAW);
  EXPECT_EQ(static_cast<LONG>(ICDecompress(hic_, 0, &in, sample.bytes.data(), nullptr, picture.data())),
            ICERR_BADFORMAT);
  EXPECT_TRUE(Untouched(picture));
  EXPECT_EQ(Decompress(hic_, in, sample.bytes, out, &picture), ICERR_OK);
}

// A context that cannot be made (out of memory at any of its allocations) draws nothing and
// keeps nothing; the next frame with memory to spare makes it.
TEST_F(DecompressTest, ContextCreationOutOfMemory) {
  Sample sample = MakeSample(CodedPicture(176), 3, 0);
  BITMAPINFOHEADER in = InputFor(176, 144, sample.bytes);
  std::vector<uint8_t> picture;
  const size_t blocksBefore = win32_testing::LiveGlobalBlocks();
  for (long successes = 0; successes < 5; ++successes) {
    win32_testing::FailGlobalAllocAfter(successes);
    EXPECT_EQ(Decompress(in, sample.bytes, &picture), ICERR_DONTDRAW) << successes;
    win32_testing::FailGlobalAllocAfter(-1);
    EXPECT_TRUE(Untouched(picture)) << successes;
    EXPECT_EQ(win32_testing::LiveGlobalBlocks(), blocksBefore) << successes;
  }
  EXPECT_EQ(Decompress(in, sample.bytes, &picture), ICERR_OK);
  // Decoder state, working frame, coded image and the two scale buffers; a frame allocates nothing.
  EXPECT_EQ(win32_testing::LiveGlobalBlocks(), blocksBefore + 5);
  EXPECT_EQ(Decompress(in, sample.bytes, &picture), ICERR_OK);
  EXPECT_EQ(win32_testing::LiveGlobalBlocks(), blocksBefore + 5);
}

// A frame sent from another thread while the dialog is open is decoded once the dialog has
// closed, not answered 0 (which reads as drawn) with nothing drawn.
TEST_F(DecompressTest, DecompressFromAnotherThreadWaitsForTheDialogAndDraws) {
  Sample sample = MakeSample(CodedPicture(320), 3, 0);
  BITMAPINFOHEADER in = InputFor(320, 240, sample.bytes);
  BITMAPINFOHEADER out = Rgb24Format(320, 240, 230400);
  std::vector<uint8_t> picture(230400, kUntouched);
  CallFromAnotherThread decode;
  bool back = true;
  win32_testing::SetDialogUser([&](HWND dialog) {
    decode.Start([&] { return static_cast<LONG>(ICDecompress(hic_, 0, &in, sample.bytes.data(), &out, picture.data())); });
    back = decode.BackAfterAWhile();
    win32_testing::PressButton(dialog, IDCANCEL);
  });
  EXPECT_EQ(ICConfigure(hic_, win32_testing::ApplicationWindow()), 0);
  EXPECT_FALSE(back) << "answered while the dialog was open";
  EXPECT_EQ(decode.Answer(), ICERR_OK);
  EXPECT_EQ(picture, ReferenceDecode(sample.bytes, 320, 240));
}

// Two threads of a player decode at once, each on a handle of its own and a picture of its own,
// through the one process-wide decode context: each call waits for the other's, so every frame
// is drawn, and drawn right. (One size: the context is sized by the first frame.)
TEST_F(DecompressTest, TwoThreadsDecodingAtOnceGetEveryFrameDrawn) {
  constexpr int kFrames = 40;
  struct Stream {
    const char* name;
    int width, height;
    Sample sample;
    std::vector<uint8_t> expected;
    HIC hic = nullptr;
    int drawn = 0;
  };
  Stream streams[2] = {{"scene", 320, 240, {}, {}}, {"gradient", 320, 240, {}, {}}};
  for (Stream& s : streams) {
    s.sample = MakeSample(CodedPicture(s.width, s.name), 3, 0);
    s.expected = ReferenceDecode(s.sample.bytes, s.width, s.height);
    ASSERT_FALSE(s.expected.empty());
    s.hic = ICOpen(ICTYPE_VIDEO, kFourCcKwj6, ICMODE_DECOMPRESS);
    ASSERT_NE(s.hic, nullptr);
  }
  std::atomic<int> started{0};
  auto play = [&](Stream& s) {
    BITMAPINFOHEADER in = InputFor(s.width, s.height, s.sample.bytes);
    BITMAPINFOHEADER out = Rgb24Format(s.width, s.height, static_cast<DWORD>(s.width * s.height * 3));
    std::vector<uint8_t> picture(s.expected.size());
    started.fetch_add(1);
    while (started.load() < 2) std::this_thread::yield();
    for (int i = 0; i < kFrames; ++i) {
      std::fill(picture.begin(), picture.end(), kUntouched);
      const LONG answer = static_cast<LONG>(ICDecompress(s.hic, 0, &in, s.sample.bytes.data(), &out, picture.data()));
      if (answer == ICERR_OK && picture == s.expected) s.drawn += 1;
    }
  };
  std::thread first(play, std::ref(streams[0]));
  std::thread second(play, std::ref(streams[1]));
  first.join();
  second.join();
  for (Stream& s : streams) {
    EXPECT_EQ(s.drawn, kFrames) << s.name;
    ICClose(s.hic);
  }
}

}  // namespace
