// Codec information, the state block and the negotiation of formats.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "tests/codec/codec_fixture.h"

namespace {

std::u16string Wide(const WCHAR* s) { return std::u16string(reinterpret_cast<const char16_t*>(s)); }

TEST_F(CodecTest, GetInfoFillsEverythingButTheDriverName) {
  ICINFO info;
  std::memset(&info, 0xAB, sizeof(info));
  info.szDriver[0] = 'X';
  info.szDriver[1] = 0;
  EXPECT_EQ(ICSendMessage(hic_, ICM_GETINFO, reinterpret_cast<DWORD_PTR>(&info), sizeof(info)), 568);
  EXPECT_EQ(info.dwSize, 568u);
  EXPECT_EQ(info.fccType, ICTYPE_VIDEO);
  EXPECT_EQ(info.fccHandler, kFourCcKwj6);
  EXPECT_EQ(info.dwFlags, 0u);
  EXPECT_EQ(info.dwVersion, 0x10000u);
  EXPECT_EQ(info.dwVersionICM, static_cast<DWORD>(ICVERSION));
  EXPECT_EQ(Wide(info.szName), u"ZA-Zaruv");
  EXPECT_EQ(Wide(info.szDescription), u"KWJ6 CODEC driver");
  EXPECT_EQ(Wide(info.szDriver), u"X");

  // Too small a buffer: nothing written.
  ICINFO small;
  std::memset(&small, 0x5A, sizeof(small));
  EXPECT_EQ(ICSendMessage(hic_, ICM_GETINFO, reinterpret_cast<DWORD_PTR>(&small), 567), 0);
  EXPECT_EQ(small.dwSize, 0x5A5A5A5Au);

  // Through ICGetInfo, the manager names the driver file the codec leaves empty.
  ICINFO viaManager{};
  EXPECT_EQ(ICGetInfo(hic_, &viaManager, sizeof(viaManager)), 568);
  EXPECT_NE(Wide(viaManager.szDriver).find(u"zr415dec"), std::u16string::npos);
}

TEST_F(CodecTest, StateBlockRoundTrip) {
  const CodecState defaults = State();
  EXPECT_EQ(defaults.stateTag, kFourCcKwj6);
  EXPECT_EQ(defaults.dropRatio, 2);
  EXPECT_EQ(defaults.dropBits, 0);

  EXPECT_EQ(ICGetStateSize(hic_), 8u);
  CodecState small{};
  EXPECT_EQ(ICGetState(hic_, &small, 7), 0);
  EXPECT_EQ(small.stateTag, 0u);

  const CodecState saved = {kFourCcKwj6, 9, 3};
  EXPECT_EQ(ICSetState(hic_, &saved, sizeof(saved)), 8);
  CodecState read = State();
  EXPECT_EQ(std::memcmp(&read, &saved, 8), 0);

  // A block of another codec, or a short one, changes nothing.
  const CodecState foreign = {mmioFOURCC('M', 'J', 'P', 'G'), 1, 1};
  EXPECT_EQ(ICSetState(hic_, &foreign, sizeof(foreign)), 0);
  const CodecState shortBlock = {kFourCcKwj6, 4, 4};
  EXPECT_EQ(ICSetState(hic_, &shortBlock, 7), 0);
  read = State();
  EXPECT_EQ(read.dropRatio, 9);
  EXPECT_EQ(read.dropBits, 3);

  // A null block restores the defaults; a second instance has its own state.
  EXPECT_EQ(ICSetState(hic_, nullptr, 0), 8);
  read = State();
  EXPECT_EQ(read.dropRatio, 2);
  EXPECT_EQ(read.dropBits, 0);
  HIC second = ICOpen(ICTYPE_VIDEO, kFourCcKwj6, ICMODE_DECOMPRESS);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(ICSetState(second, &saved, sizeof(saved)), 8);
  EXPECT_EQ(State().dropRatio, 2);
  ICClose(second);
}

TEST_F(CodecTest, GetFormatAnswersRgb24OfTheInputSize) {
  BITMAPINFOHEADER in = Kwj6Format(200, 100);
  in.biClrUsed = 3;
  EXPECT_EQ(ICDecompressGetFormatSize(hic_, &in), 40 + 12);
  BITMAPINFOHEADER out;
  std::memset(&out, 0xCD, sizeof(out));
  EXPECT_EQ(ICDecompressGetFormat(hic_, &in, &out), ICERR_OK);
  EXPECT_EQ(out.biSize, 40u);
  EXPECT_EQ(out.biWidth, 200);
  EXPECT_EQ(out.biHeight, 100);
  EXPECT_EQ(out.biPlanes, 1);
  EXPECT_EQ(out.biBitCount, 24);
  EXPECT_EQ(out.biCompression, static_cast<DWORD>(BI_RGB));
  EXPECT_EQ(out.biSizeImage, 200u * 100u * 3u);
  EXPECT_EQ(out.biXPelsPerMeter, 0);
  EXPECT_EQ(out.biYPelsPerMeter, 0);
  EXPECT_EQ(out.biClrUsed, 0u);
  EXPECT_EQ(out.biClrImportant, 0u);
  // ...which the query refuses: 200 × 100 is not a size the codec decodes.
  EXPECT_EQ(ICDecompressQuery(hic_, &in, &out), ICERR_BADFORMAT);

  // The height keeps its sign.
  BITMAPINFOHEADER topDown = Kwj6Format(160, -120);
  EXPECT_EQ(ICDecompressGetFormat(hic_, &topDown, &out), ICERR_OK);
  EXPECT_EQ(out.biHeight, -120);
}

TEST_F(CodecTest, InputCheckRefusesOtherFormatsInEveryNegotiationMessage) {
  BITMAPINFOHEADER rgb = Kwj6Format(160, 120);
  rgb.biBitCount = 24;
  BITMAPINFOHEADER mjpg = Kwj6Format(160, 120);
  mjpg.biCompression = mmioFOURCC('M', 'J', 'P', 'G');
  BITMAPINFOHEADER longHeader = Kwj6Format(160, 120);
  longHeader.biSize = 44;
  BITMAPINFOHEADER out = Rgb24Format(160, 120, 57600);
  BITMAPINFOHEADER* inputs[] = {&rgb, &mjpg, &longHeader, nullptr};
  for (BITMAPINFOHEADER* in : inputs) {
    EXPECT_EQ(ICDecompressGetFormat(hic_, in, &out), ICERR_BADFORMAT);
    EXPECT_EQ(ICDecompressGetFormatSize(hic_, in), ICERR_BADFORMAT);
    EXPECT_EQ(ICDecompressGetPalette(hic_, in, &out), ICERR_BADFORMAT);
    EXPECT_EQ(ICDecompressQuery(hic_, in, &out), ICERR_BADFORMAT);
    EXPECT_EQ(ICDecompressBegin(hic_, in, &out), ICERR_BADFORMAT);
    EXPECT_EQ(ICDecompressExQuery(hic_, 0, in, nullptr, 0, 0, 160, 120, &out, nullptr, 0, 0, 160, 120),
              ICERR_BADFORMAT);
  }
  // 9, 12 and 16 bits pass the input check.
  for (WORD bits : {9, 12, 16}) {
    BITMAPINFOHEADER in = Kwj6Format(160, 120, bits);
    EXPECT_EQ(ICDecompressQuery(hic_, &in, nullptr), ICERR_OK) << bits;
  }
}

// A header is read only as far as its biSize says it reaches. A 12-byte BITMAPCOREHEADER, in
// an allocation of exactly its size (a read past it is a fault the address sanitizer reports),
// and a 40-byte header that says it is 12 bytes long are no formats the codec takes, whatever
// the bytes after the 12th hold.
TEST_F(CodecTest, HeadersShorterThanABitmapInfoHeaderAreRefusedWithoutReadingPastThem) {
  struct CoreHeader {
    DWORD bcSize;
    WORD bcWidth, bcHeight, bcPlanes, bcBitCount;
  };
  static_assert(sizeof(CoreHeader) == 12);
  auto coreBlock = std::make_unique<CoreHeader>(CoreHeader{12, 160, 120, 1, 24});
  auto* core = reinterpret_cast<BITMAPINFOHEADER*>(coreBlock.get());
  BITMAPINFOHEADER in = Kwj6Format(160, 120);
  BITMAPINFOHEADER out = Rgb24Format(160, 120, 57600);
  BITMAPINFOHEADER saysShort = out;  // rule b would take its fields
  saysShort.biSize = 12;
  BITMAPINFOHEADER formatOut{};
  const auto lp = [](const void* p) { return reinterpret_cast<DWORD_PTR>(p); };
  const struct {
    const char* name;
    LRESULT answer;
    LRESULT expected;
  } cases[] = {
      {"query, core input", ICDecompressQuery(hic_, core, &out), ICERR_BADFORMAT},
      {"get format, core input", ICDecompressGetFormat(hic_, core, &formatOut), ICERR_BADFORMAT},
      {"get palette, core input", ICDecompressGetPalette(hic_, core, &out), ICERR_BADFORMAT},
      {"query, core output", ICDecompressQuery(hic_, &in, core), ICERR_BADFORMAT},
      {"query, output saying 12 bytes", ICDecompressQuery(hic_, &in, &saysShort), ICERR_BADFORMAT},
      {"begin, output saying 12 bytes", ICDecompressBegin(hic_, &in, &saysShort), ICERR_BADFORMAT},
      {"get palette, core output", ICDecompressGetPalette(hic_, &in, core), ICERR_BADFORMAT},
      {"compress size, core input", ICSendMessage(hic_, ICM_COMPRESS_GET_SIZE, lp(core), lp(&out)), 0},
      {"compress size, core output", ICSendMessage(hic_, ICM_COMPRESS_GET_SIZE, lp(&in), lp(core)), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.answer, c.expected) << c.name;
  EXPECT_EQ(formatOut.biSize, 0u);  // nothing written for a refused input
  // After a begin, a frame's own output is held to the same.
  ASSERT_EQ(ICDecompressBegin(hic_, &in, &out), ICERR_OK);
  std::vector<uint8_t> sample(1000, 0);
  std::vector<uint8_t> picture(57600, 0x5A);
  EXPECT_EQ(ICDecompress(hic_, 0, &in, sample.data(), &saysShort, picture.data()), static_cast<DWORD>(ICERR_BADFORMAT));
  EXPECT_EQ(ICDecompressEnd(hic_), ICERR_OK);
}

struct QueryCase {
  const char* name;
  LONG inWidth, inHeight;
  WORD inBits;
  DWORD inSizeImage;
  LONG outWidth, outHeight;
  WORD outBits;
  DWORD outCompression;
  DWORD outSizeImage;
  LRESULT answer;
};

TEST_F(CodecTest, QueryAcceptanceRules) {
  const DWORD rgb = BI_RGB;
  const DWORD other = mmioFOURCC('Y', 'U', 'Y', '2');
  const QueryCase cases[] = {
      // Rule a: BI_RGB, at least 24 bits, both image sizes as expected.
      {"a: 16-bit input, RGB24 57600", 160, 120, 16, 38400, 160, 120, 24, rgb, 57600, ICERR_OK},
      {"a: 32 bits with the 24-bit size", 160, 120, 16, 38400, 160, 120, 32, rgb, 57600, ICERR_OK},
      {"a: 9-bit input size", 160, 120, 9, 21600, 160, 120, 32, rgb, 57600, ICERR_OK},
      {"a: 12-bit input size", 320, 240, 12, 115200, 320, 240, 32, rgb, 230400, ICERR_OK},
      {"a: wrong input size", 160, 120, 16, 38401, 160, 120, 32, rgb, 57600, ICERR_BADFORMAT},
      // Rule b: exactly 24 bits and a row of the size table, either image size.
      {"b: second image size", 160, 120, 16, 38400, 160, 120, 24, rgb, 7200, ICERR_OK},
      {"b: any compression", 160, 120, 16, 0, 160, 120, 24, other, 57600, ICERR_OK},
      {"b: 9-bit input", 640, 480, 9, 0, 640, 480, 24, rgb, 115200, ICERR_OK},
      {"b: not a table size", 160, 120, 16, 0, 160, 120, 24, rgb, 57599, ICERR_BADFORMAT},
      {"b: 32 bits", 160, 120, 16, 0, 160, 120, 32, rgb, 7200, ICERR_BADFORMAT},
      {"b: not for 12-bit input", 176, 144, 12, 0, 176, 144, 24, rgb, 76032, ICERR_BADFORMAT},
      // Rule c: 12-bit input.
      {"c: 176x144 declaring 9504", 176, 144, 12, 0, 176, 144, 24, rgb, 9504, ICERR_OK},
      {"c: 176x144 declaring 9792", 176, 144, 12, 0, 176, 144, 24, rgb, 9792, ICERR_OK},
      {"c: 240x180 declaring 16560", 240, 180, 12, 0, 240, 180, 24, rgb, 16560, ICERR_OK},
      {"c: 160x120 declaring 7200", 160, 120, 12, 0, 160, 120, 24, rgb, 7200, ICERR_OK},
      {"c: 160x120 declaring 57600", 160, 120, 12, 0, 160, 120, 24, rgb, 57600, ICERR_BADFORMAT},
      // Sizes: only the seven, output exactly the source size, bottom-up only.
      {"128x96 accepted", 128, 96, 16, 24576, 128, 96, 24, rgb, 36864, ICERR_OK},
      {"352x288 accepted", 352, 288, 16, 0, 352, 288, 24, rgb, 304128, ICERR_OK},
      {"larger output", 160, 120, 16, 38400, 320, 240, 24, rgb, 230400, ICERR_BADFORMAT},
      {"top-down output", 160, 120, 16, 38400, 160, -120, 24, rgb, 57600, ICERR_BADFORMAT},
      {"output of the most negative height", 160, 120, 16, 38400, 160, INT32_MIN, 24, rgb, 0, ICERR_BADFORMAT},
      {"size outside the table", 200, 100, 16, 40000, 200, 100, 24, rgb, 60000, ICERR_BADFORMAT},
  };
  for (const QueryCase& c : cases) {
    BITMAPINFOHEADER in = Kwj6Format(c.inWidth, c.inHeight, c.inBits);
    in.biSizeImage = c.inSizeImage;
    BITMAPINFOHEADER out = Rgb24Format(c.outWidth, c.outHeight, c.outSizeImage);
    out.biBitCount = c.outBits;
    out.biCompression = c.outCompression;
    EXPECT_EQ(ICDecompressQuery(hic_, &in, &out), c.answer) << c.name;
    // The begin runs the same query; an accepted begin needs its end.
    EXPECT_EQ(ICDecompressBegin(hic_, &in, &out), c.answer) << c.name;
    EXPECT_EQ(ICDecompressEnd(hic_), c.answer == ICERR_OK ? ICERR_OK : ICERR_ERROR) << c.name;
  }
}

TEST_F(CodecTest, ExQueryTakesTheRectanglesIntoAccount) {
  BITMAPINFOHEADER in = Kwj6Format(160, 120);
  BITMAPINFOHEADER out = Rgb24Format(160, 120, 57600);
  struct Case {
    const char* name;
    int xSrc, ySrc, dxSrc, dySrc, dxDst, dyDst;
    LRESULT answer;
  };
  const Case cases[] = {
      {"whole image", 0, 0, 160, 120, 160, 120, ICERR_OK},
      {"-1 extents", 0, 0, -1, -1, -1, -1, ICERR_OK},
      {"xSrc 8", 8, 0, 152, 120, 160, 120, ICERR_BADPARAM},
      {"ySrc 8", 0, 8, 160, 112, 160, 120, ICERR_BADPARAM},
      {"partial width", 0, 0, 80, 120, 160, 120, ICERR_BADPARAM},
      {"destination rectangle other than the output size", 0, 0, 160, 120, 80, 60, ICERR_OK},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ICDecompressExQuery(hic_, 0, &in, nullptr, c.xSrc, c.ySrc, c.dxSrc, c.dySrc, &out, nullptr, 5, 5,
                                  c.dxDst, c.dyDst),
              c.answer)
        << c.name;
  }
  // A destination rectangle whose size matches the declared image size under rule a only.
  BITMAPINFOHEADER declared = Rgb24Format(160, 120, 80 * 60 * 3);
  declared.biBitCount = 32;
  EXPECT_EQ(ICDecompressExQuery(hic_, 0, &in, nullptr, 0, 0, 160, 120, &declared, nullptr, 0, 0, 80, 60), ICERR_OK);
  EXPECT_EQ(ICDecompressExQuery(hic_, 0, &in, nullptr, 0, 0, 160, 120, &declared, nullptr, 0, 0, -1, -1),
            ICERR_BADFORMAT);
}

TEST_F(CodecTest, BeginAndEnd) {
  BITMAPINFOHEADER in = Kwj6Format(320, 240);
  BITMAPINFOHEADER out = Rgb24Format(320, 240, 230400);
  const auto* instance = reinterpret_cast<const CodecInstance*>(vfw_testing::DriverIdOf(hic_));
  EXPECT_EQ(ICDecompressBegin(hic_, &in, &out), ICERR_OK);
  EXPECT_EQ(instance->decompressActive, 1u);
  EXPECT_EQ(ICDecompressBegin(hic_, &in, &out), ICERR_OK);  // a second begin is fine too
  EXPECT_EQ(ICDecompressEnd(hic_), ICERR_OK);
  EXPECT_EQ(instance->decompressActive, 0u);
  EXPECT_EQ(ICDecompressEnd(hic_), ICERR_ERROR);

  // The ex forms share the flag.
  EXPECT_EQ(ICDecompressExBegin(hic_, 0, &in, nullptr, 0, 0, -1, -1, &out, nullptr, 0, 0, -1, -1), ICERR_OK);
  EXPECT_EQ(ICDecompressEnd(hic_), ICERR_OK);
  EXPECT_EQ(ICDecompressExEnd(hic_), ICERR_ERROR);

  // A failed begin leaves the instance idle; so does a begin without an output format, which
  // has nothing to decompress into.
  BITMAPINFOHEADER wrong = Rgb24Format(160, 120, 57600);
  EXPECT_EQ(ICDecompressBegin(hic_, &in, &wrong), ICERR_BADFORMAT);
  EXPECT_EQ(instance->decompressActive, 0u);
  EXPECT_EQ(ICDecompressQuery(hic_, &in, nullptr), ICERR_OK);
  EXPECT_EQ(ICDecompressBegin(hic_, &in, nullptr), ICERR_BADFORMAT);
  EXPECT_EQ(instance->decompressActive, 0u);

  // Closing an instance that is still decompressing ends it.
  EXPECT_EQ(ICDecompressBegin(hic_, &in, &out), ICERR_OK);
}

}  // namespace
