// The eighteen formats, the data intersection and the record layouts they travel in.
#include <cstddef>

#include "driver/guids.h"
#include "harness.h"

namespace driver_test {
namespace {

// These checks stop the build when a record's size or offsets move. Both sides read the records as
// raw bytes, so a shifted field would otherwise surface only as wrong values at run time.
static_assert(sizeof(KSDATAFORMAT) == 64);
static_assert(sizeof(KS_VIDEO_STREAM_CONFIG_CAPS) == 128);
static_assert(sizeof(KS_BITMAPINFOHEADER) == 40);
static_assert(sizeof(KS_VIDEOINFOHEADER) == 88);
// 64 bytes of data format, 16 bytes of flags, 128 of capabilities and 88 of video header make 296.
// The two offsets below follow from the same sum: 64 + 16 = 80 and 80 + 128 = 208.
static_assert(sizeof(KS_DATARANGE_VIDEO) == 296);
// The format handed back has no flags or capabilities, just the 64-byte data format and the
// 88-byte video header. The 152 in the intersection tests is this size.
static_assert(sizeof(KS_DATAFORMAT_VIDEOINFOHEADER) == 152);
static_assert(offsetof(KS_DATARANGE_VIDEO, ConfigCaps) == 80);
static_assert(offsetof(KS_DATARANGE_VIDEO, VideoInfoHeader) == 208);
// The fields before this one end at byte 100. The 64-bit interval needs eight-byte alignment,
// which leaves a four-byte gap that the table test reads directly.
static_assert(offsetof(KS_VIDEO_STREAM_CONFIG_CAPS, MinFrameInterval) == 104);
static_assert(sizeof(KSPROPERTY) == 24);
static_assert(sizeof(KSPROPERTY_VIDEOPROCAMP_S) == 40);
static_assert(sizeof(KSPROPERTY_CAMERACONTROL_S) == 40);
static_assert(sizeof(KSPROPERTY_VIDEOCONTROL_CAPS_S) == 32);
static_assert(sizeof(KSPROPERTY_VIDEOCONTROL_MODE_S) == 32);
static_assert(sizeof(KSPROPERTY_VIDEOCONTROL_ACTUAL_FRAME_RATE_S) == 56);
static_assert(sizeof(KSPROPERTY_VIDEOCONTROL_FRAME_RATES_S) == 40);
static_assert(sizeof(KSALLOCATOR_FRAMING) == 24);
static_assert(sizeof(KSPROPERTY_DROPPEDFRAMES_CURRENT_S) == 48);
static_assert(sizeof(USBD_ISO_PACKET_DESCRIPTOR) == 12);
// Written in terms of pointer size so that it holds for 32-bit and 64-bit builds alike; with
// eight-byte pointers it comes to 104.
static_assert(sizeof(USBCAMD_DEVICE_DATA) == sizeof(ULONG_PTR) + 12 * sizeof(void*));

struct Row {
  uint32_t compression;
  GUID subtype;
  WORD bits;
  LONG width;
  LONG height;
  ULONG imageSize;
  LONG minBps;
  LONG maxBps;
};

// Paired with kFormatRanges by index, so reordering either one breaks the match. The tests below
// also pick entries 0, 7, 9 and 12 by number. The bit rates are the image size times 8 bits times
// 6 and 30 frames a second: 115200 x 8 x 6 = 5529600 and 115200 x 8 x 30 = 27648000.
const Row kTable[18] = {
    {kFourCcI420, kSubtypeI420, 12, 320, 240, 115200, 5529600, 27648000},
    {kFourCcI420, kSubtypeI420, 12, 160, 120, 28800, 1382400, 6912000},
    {kFourCcI420, kSubtypeI420, 12, 176, 144, 38016, 1824768, 9123840},
    {kFourCcI420, kSubtypeI420, 12, 240, 180, 64800, 3110400, 15552000},
    {kFourCcI420, kSubtypeI420, 12, 352, 288, 152064, 7299072, 36495360},
    {kFourCcI420, kSubtypeI420, 12, 640, 480, 460800, 22118400, 110592000},
    {0, kSubtypeRgb24, 24, 160, 120, 57600, 2764800, 13824000},
    {0, kSubtypeRgb24, 24, 176, 144, 76032, 3649536, 18247680},
    {0, kSubtypeRgb24, 24, 240, 180, 129600, 6220800, 31104000},
    {0, kSubtypeRgb24, 24, 320, 240, 230400, 11059200, 55296000},
    {0, kSubtypeRgb24, 24, 352, 288, 304128, 14598144, 72990720},
    {0, kSubtypeRgb24, 24, 640, 480, 921600, 44236800, 221184000},
    {kFourCcKwj6, kSubtypeKwj6, 16, 160, 120, 38400, 1843200, 9216000},
    {kFourCcKwj6, kSubtypeKwj6, 16, 176, 144, 50688, 2433024, 12165120},
    {kFourCcKwj6, kSubtypeKwj6, 16, 240, 180, 86400, 4147200, 20736000},
    {kFourCcKwj6, kSubtypeKwj6, 16, 320, 240, 153600, 7372800, 36864000},
    {kFourCcKwj6, kSubtypeKwj6, 16, 352, 288, 202752, 9732096, 48660480},
    {kFourCcKwj6, kSubtypeKwj6, 16, 640, 480, 614400, 29491200, 147456000},
};

TEST(FormatTable, EveryEntryHoldsTheValuesOfItsRow) {
  // Spelled out as literals, so the table is held against fixed values and not against constants
  // it may itself be built from.
  const GUID video = {0x73646976, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
  const GUID videoInfo = {0x05589F80, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
  const GUID kwj6 = {0x364A574B, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
  // The KWJ6 rows of kTable use kSubtypeKwj6 themselves, so the constant is pinned to its literal
  // value here first.
  EXPECT_TRUE(GuidEqual(kwj6, kSubtypeKwj6));
  for (int i = 0; i < 18; ++i) {
    SCOPED_TRACE(i);
    const Row& row = kTable[i];
    const KS_DATARANGE_VIDEO& r = kFormatRanges[i];
    EXPECT_EQ(r.DataRange.FormatSize, 296u);
    EXPECT_EQ(r.DataRange.Flags, 0u);
    EXPECT_EQ(r.DataRange.SampleSize, row.imageSize);
    EXPECT_TRUE(GuidEqual(r.DataRange.MajorFormat, video));
    EXPECT_TRUE(GuidEqual(r.DataRange.SubFormat, row.subtype));
    EXPECT_TRUE(GuidEqual(r.DataRange.Specifier, videoInfo));
    EXPECT_EQ(r.bFixedSizeSamples, TRUE);
    EXPECT_EQ(r.bTemporalCompression, TRUE);
    EXPECT_EQ(r.StreamDescriptionFlags, 2u);
    EXPECT_EQ(r.MemoryAllocationFlags, 0u);
    const KS_VIDEO_STREAM_CONFIG_CAPS& c = r.ConfigCaps;
    EXPECT_TRUE(GuidEqual(c.guid, videoInfo));
    EXPECT_EQ(c.VideoStandard, 0u);
    // Input, cropping and output sizes all equal the row's picture, with each minimum equal to its
    // maximum, so an entry offers exactly one size.
    for (const SIZE& s : {c.InputSize, c.MinCroppingSize, c.MaxCroppingSize, c.MinOutputSize, c.MaxOutputSize}) {
      EXPECT_EQ(s.cx, row.width);
      EXPECT_EQ(s.cy, row.height);
    }
    for (int v : {c.CropGranularityX, c.CropGranularityY, c.CropAlignX, c.CropAlignY, c.OutputGranularityX,
                  c.OutputGranularityY}) {
      EXPECT_EQ(v, 1);
    }
    for (int v : {c.StretchTapsX, c.StretchTapsY, c.ShrinkTapsX, c.ShrinkTapsY}) EXPECT_EQ(v, 0);
    // Intervals count 100 ns units: 333333 is about 30 frames a second and 1666667 about 6. The
    // shortest interval therefore goes with the highest bit rate.
    EXPECT_EQ(c.MinFrameInterval, 333333);
    EXPECT_EQ(c.MaxFrameInterval, 1666667);
    EXPECT_EQ(c.MinBitsPerSecond, row.minBps);
    EXPECT_EQ(c.MaxBitsPerSecond, row.maxBps);
    const KS_VIDEOINFOHEADER& v = r.VideoInfoHeader;
    // Joining the fields with OR gives zero only when every one of them is zero, so one check
    // covers the whole rectangle.
    EXPECT_EQ(v.rcSource.left | v.rcSource.top | v.rcSource.right | v.rcSource.bottom, 0);
    EXPECT_EQ(v.rcTarget.left | v.rcTarget.top | v.rcTarget.right | v.rcTarget.bottom, 0);
    EXPECT_EQ(v.dwBitRate, static_cast<DWORD>(row.maxBps));
    EXPECT_EQ(v.dwBitErrorRate, 0u);
    EXPECT_EQ(v.AvgTimePerFrame, 333333);
    EXPECT_EQ(v.bmiHeader.biSize, 40u);
    EXPECT_EQ(v.bmiHeader.biWidth, row.width);
    EXPECT_EQ(v.bmiHeader.biHeight, row.height);
    EXPECT_EQ(v.bmiHeader.biPlanes, 1);
    EXPECT_EQ(v.bmiHeader.biBitCount, row.bits);
    EXPECT_EQ(v.bmiHeader.biCompression, row.compression);
    EXPECT_EQ(v.bmiHeader.biSizeImage, row.imageSize);
    EXPECT_EQ(v.bmiHeader.biXPelsPerMeter | v.bmiHeader.biYPelsPerMeter, 0);
    EXPECT_EQ(v.bmiHeader.biClrUsed | v.bmiHeader.biClrImportant, 0u);
    // The padding inside the capabilities takes part in the byte comparison: it is zero.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&c);
    // Bytes 100 to 103 are the gap in front of MinFrameInterval. They have no field name, hence
    // the byte pointer.
    EXPECT_EQ(bytes[100] | bytes[101] | bytes[102] | bytes[103], 0);
  }
}

class Intersection : public DriverSession {
 protected:
  // Sends one intersection request and returns its status. The range is copied into a member
  // because the request carries just a pointer to its leading DataRange, while the fields behind
  // it matter too. The request block is cleared on each call, so ActualBytesTransferred belongs to
  // the latest one.
  NTSTATUS Intersect(const KS_DATARANGE_VIDEO& range, void* buffer, ULONG size, ULONG stream = 0) {
    client_ = range;
    info_ = STREAM_DATA_INTERSECT_INFO{stream, &client_.DataRange, buffer, size};
    srb_ = HW_STREAM_REQUEST_BLOCK{};
    srb_.Command = SRB_GET_DATA_INTERSECTION;
    srb_.CommandData.IntersectInfo = &info_;
    return SendDevice(srb_);
  }

  KS_DATARANGE_VIDEO client_{};
  STREAM_DATA_INTERSECT_INFO info_{};
  HW_STREAM_REQUEST_BLOCK srb_{};
};

TEST_F(Intersection, SizeQueryAndShortBuffer) {
  ASSERT_EQ(Initialize(), STATUS_SUCCESS);
  // A null buffer of size 0 asks for the length: the status is an overflow, and the needed 152
  // bytes are reported in the request.
  EXPECT_EQ(Intersect(kFormatRanges[9], nullptr, 0), STATUS_BUFFER_OVERFLOW);
  EXPECT_EQ(srb_.ActualBytesTransferred, 152u);
  // One byte short of the 152 needed. The fill pattern shows that a refused request leaves no
  // partial result behind.
  uint8_t buffer[151];
  std::memset(buffer, 0xEE, sizeof buffer);
  EXPECT_EQ(Intersect(kFormatRanges[9], buffer, sizeof buffer), STATUS_BUFFER_TOO_SMALL);
  for (uint8_t b : buffer) ASSERT_EQ(b, 0xEE);
}

TEST_F(Intersection, BuildsTheClientsFormatWithItsImageSize) {
  ASSERT_EQ(Initialize(), STATUS_SUCCESS);
  KS_DATARANGE_VIDEO range = kFormatRanges[7];  // RGB24 176 x 144
  // The interval and both size fields differ from the table entry, yet the range must still match.
  // The interval is carried over, while the sizes 1 and 2 are replaced by the computed (176 x 24 +
  // 31) / 8 = 531, down to 528, times 144 = 76032.
  range.VideoInfoHeader.AvgTimePerFrame = 666666;
  range.VideoInfoHeader.bmiHeader.biSizeImage = 1;
  range.DataRange.SampleSize = 2;
  struct {
    KS_DATAFORMAT_VIDEOINFOHEADER format;
    // Guard bytes: the buffer is larger than the result, and nothing may be written past byte 152.
    uint8_t tail[16];
  } out;
  std::memset(&out, 0xEE, sizeof out);
  ASSERT_EQ(Intersect(range, &out, sizeof out), STATUS_SUCCESS);
  EXPECT_EQ(srb_.ActualBytesTransferred, 152u);
  EXPECT_EQ(out.format.DataFormat.FormatSize, 152u);
  EXPECT_TRUE(GuidEqual(out.format.DataFormat.SubFormat, kSubtypeRgb24));
  EXPECT_EQ(out.format.DataFormat.SampleSize, 76032u);
  EXPECT_EQ(out.format.VideoInfoHeader.bmiHeader.biSizeImage, 76032u);
  EXPECT_EQ(out.format.VideoInfoHeader.AvgTimePerFrame, 666666);  // the client's own
  EXPECT_EQ(out.format.VideoInfoHeader.bmiHeader.biWidth, 176);
  for (uint8_t b : out.tail) ASSERT_EQ(b, 0xEE);
}

TEST_F(Intersection, ImageSizeRoundsRowsToFourBytesAndIgnoresTheHeightsSign) {
  ASSERT_EQ(Initialize(), STATUS_SUCCESS);
  struct Case {
    LONG width;
    WORD bits;
    LONG height;
    ULONG imageSize;
  };
  const Case cases[] = {
      {3, 24, -5, 12u * 5u},  // (3 x 24 + 31) / 8 = 12 bytes a row, 5 rows
      {5, 12, 2, 8u * 2u},    // (5 x 12 + 31) / 8 = 11, down to 8 bytes a row
      {0, 24, 240, 0},        // no columns: (0 + 31) / 8 = 3, down to 0 bytes a row
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "x" + std::to_string(c.bits));
    // The capabilities stay those of entry 12, so the range still matches although its bitmap
    // header describes another picture; the image size follows the header.
    KS_DATARANGE_VIDEO range = kFormatRanges[12];  // KWJ6 160 x 120
    range.VideoInfoHeader.bmiHeader.biWidth = c.width;
    range.VideoInfoHeader.bmiHeader.biBitCount = c.bits;
    range.VideoInfoHeader.bmiHeader.biHeight = c.height;
    KS_DATAFORMAT_VIDEOINFOHEADER out{};
    // Preset to a nonzero value so that the zero-width case proves a 0 was written, not merely
    // left over from initialization.
    out.DataFormat.SampleSize = 0xEEEEEEEE;
    out.VideoInfoHeader.bmiHeader.biSizeImage = 0xEEEEEEEE;
    ASSERT_EQ(Intersect(range, &out, sizeof out), STATUS_SUCCESS);
    EXPECT_EQ(out.DataFormat.SampleSize, c.imageSize);
    EXPECT_EQ(out.VideoInfoHeader.bmiHeader.biSizeImage, c.imageSize);
  }
}

TEST_F(Intersection, RangesThatMatchNothing) {
  ASSERT_EQ(Initialize(), STATUS_SUCCESS);
  KS_DATAFORMAT_VIDEOINFOHEADER out{};
  struct Case {
    const char* name;
    KS_DATARANGE_VIDEO range;
    ULONG stream;
  };
  std::vector<Case> cases;
  // Each case starts from a fresh copy of entry 0, which would match as it stands, so the
  // rejection comes from the change or the stream number alone.
  auto add = [&](const char* name, auto change, ULONG stream = 0) {
    KS_DATARANGE_VIDEO r = kFormatRanges[0];
    change(r);
    cases.push_back({name, r, stream});
  };
  add("frame interval differs", [](KS_DATARANGE_VIDEO& r) { r.ConfigCaps.MaxFrameInterval = 1000000; });
  add("picture size in the capabilities differs", [](KS_DATARANGE_VIDEO& r) { r.ConfigCaps.InputSize.cx = 300; });
  // Entry 9 is RGB24 at the same 320 x 240, but its capabilities hold other bit rates, so this mix
  // of the two matches neither.
  add("subtype differs", [](KS_DATARANGE_VIDEO& r) { r.DataRange.SubFormat = kSubtypeRgb24; });
  add("range size differs", [](KS_DATARANGE_VIDEO& r) { r.DataRange.FormatSize = 200; });
  add("temporal compression differs", [](KS_DATARANGE_VIDEO& r) { r.bTemporalCompression = FALSE; });
  add("bitmap header larger than the range holds", [](KS_DATARANGE_VIDEO& r) { r.VideoInfoHeader.bmiHeader.biSize = 4000; });
  add("bitmap header shorter than its fields", [](KS_DATARANGE_VIDEO& r) { r.VideoInfoHeader.bmiHeader.biSize = 12; });
  // The largest width and depth with the most negative height, whose magnitude does not fit a
  // signed 32-bit value. The product must be refused, not wrapped to a small size.
  add("image size beyond 32 bits", [](KS_DATARANGE_VIDEO& r) {
    r.VideoInfoHeader.bmiHeader.biWidth = 0x7FFFFFFF;
    r.VideoInfoHeader.bmiHeader.biBitCount = 0xFFFF;
    r.VideoInfoHeader.bmiHeader.biHeight = -0x7FFFFFFF - 1;
  });
  add("negative width", [](KS_DATARANGE_VIDEO& r) { r.VideoInfoHeader.bmiHeader.biWidth = -320; });
  // The range is left unchanged, so the stream number 1 is the sole reason for the refusal.
  add("stream that does not exist", [](KS_DATARANGE_VIDEO&) {}, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::memset(&out, 0xEE, sizeof out);
    EXPECT_EQ(Intersect(c.range, &out, sizeof out, c.stream), STATUS_NO_MATCH);
    // A written result would begin with FormatSize, 152 or 0x98 in its low byte, so the first byte
    // is enough to reveal one.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(&out)[0], 0xEE);
  }
}

TEST_F(Intersection, TheFirstMatchingEntryIsTaken) {
  ASSERT_EQ(Initialize(), STATUS_SUCCESS);
  // Each entry offered back unchanged must be accepted. The expected size is worked out from
  // width, depth and height instead of read from the row: for entry 3, (240 x 12 + 31) / 8 = 363,
  // down to 360, times 180 = 64800.
  for (int i = 0; i < 18; ++i) {
    SCOPED_TRACE(i);
    KS_DATAFORMAT_VIDEOINFOHEADER out{};
    ASSERT_EQ(Intersect(kFormatRanges[i], &out, sizeof out), STATUS_SUCCESS);
    EXPECT_EQ(out.DataFormat.SampleSize,
              ((kTable[i].width * kTable[i].bits + 31) / 8 & ~3) * static_cast<ULONG>(kTable[i].height));
  }
}

}  // namespace
}  // namespace driver_test
