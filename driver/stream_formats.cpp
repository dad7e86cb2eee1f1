/*
 * Builds the capture stream's format table at compile time and answers three kinds of request from
 * it. `FillStreamInformation` hands out pointers to the static tables, so these must outlive the
 * call. `DataIntersection` compares a client's range with the entries and, on a match, builds the
 * format from the client's own header rather than the table's. `IsFormatSupported` checks a
 * finished format against the same entries, but only by its GUIDs and picture size. Nothing here
 * writes to the tables, so the requests share no changing state and need no order among
 * themselves.
 */
#include "driver/stream_formats.h"

#include "driver/guids.h"

namespace {

enum Encoding { kI420, kRgb24, kKwj6 };

struct FormatRow {
  Encoding encoding;
  LONG width;
  LONG height;
};

// The position of a row is its index in `kFormatRanges` and `gStreamFormats`. A new row needs a
// larger `kFormatCount` and another index in both lists; raising the count alone would leave
// zero-filled entries and a null pointer at the end. Each pair of encoding and size occurs once,
// so a client range can match at most one entry.
constexpr FormatRow kRows[kFormatCount] = {
    {kI420, 320, 240},  {kI420, 160, 120},  {kI420, 176, 144},  {kI420, 240, 180},  {kI420, 352, 288},
    {kI420, 640, 480},  {kRgb24, 160, 120}, {kRgb24, 176, 144}, {kRgb24, 240, 180}, {kRgb24, 320, 240},
    {kRgb24, 352, 288}, {kRgb24, 640, 480}, {kKwj6, 160, 120},  {kKwj6, 176, 144},  {kKwj6, 240, 180},
    {kKwj6, 320, 240},  {kKwj6, 352, 288},  {kKwj6, 640, 480},
};

constexpr LONGLONG kMaxFrameInterval = 1666667;  // 6 frames per second

// Must stay usable in a constant expression, because `kFormatRanges` is `constinit`. One image
// size feeds the sample size, the bit rates and the bitmap header, so they cannot disagree: 176 x
// 144 in I420 is 25344 pixels and 38016 bytes.
constexpr KS_DATARANGE_VIDEO MakeRange(const FormatRow& row) {
  ULONG pixels = static_cast<ULONG>(row.width * row.height);
  ULONG imageSize = row.encoding == kI420 ? pixels * 3 / 2 : row.encoding == kRgb24 ? pixels * 3 : pixels * 2;
  KS_DATARANGE_VIDEO r{};
  r.DataRange.FormatSize = sizeof(KS_DATARANGE_VIDEO);
  r.DataRange.Flags = 0;
  r.DataRange.SampleSize = imageSize;
  r.DataRange.Reserved = 0;
  r.DataRange.MajorFormat = kFormatTypeVideo;
  r.DataRange.SubFormat = row.encoding == kI420 ? kSubtypeI420 : row.encoding == kRgb24 ? kSubtypeRgb24 : kSubtypeKwj6;
  r.DataRange.Specifier = kSpecifierVideoInfo;
  r.bFixedSizeSamples = TRUE;
  r.bTemporalCompression = TRUE;
  r.StreamDescriptionFlags = KS_VIDEOSTREAM_CAPTURE;
  r.MemoryAllocationFlags = 0;
  KS_VIDEO_STREAM_CONFIG_CAPS& c = r.ConfigCaps;
  // Input, cropping and output limits are all the one picture size, so an entry offers neither
  // cropping nor scaling; another size needs its own row.
  const SIZE size{row.width, row.height};
  c.guid = kSpecifierVideoInfo;
  c.VideoStandard = 0;
  c.InputSize = size;
  c.MinCroppingSize = size;
  c.MaxCroppingSize = size;
  c.CropGranularityX = 1;
  c.CropGranularityY = 1;
  c.CropAlignX = 1;
  c.CropAlignY = 1;
  c.MinOutputSize = size;
  c.MaxOutputSize = size;
  c.OutputGranularityX = 1;
  c.OutputGranularityY = 1;
  c.StretchTapsX = 0;
  c.StretchTapsY = 0;
  c.ShrinkTapsX = 0;
  c.ShrinkTapsY = 0;
  c.MinFrameInterval = kMinFrameInterval;
  c.MaxFrameInterval = kMaxFrameInterval;
  // Bits per second at 6 and at 30 frames, matching the longest and shortest intervals. The
  // largest entry, 640 x 480 in RGB24, has 921600 bytes and reaches 221184000, which fits in a
  // LONG.
  c.MinBitsPerSecond = static_cast<LONG>(imageSize * 8 * 6);
  c.MaxBitsPerSecond = static_cast<LONG>(imageSize * 8 * 30);
  KS_VIDEOINFOHEADER& v = r.VideoInfoHeader;
  v.rcSource = RECT{0, 0, 0, 0};
  v.rcTarget = RECT{0, 0, 0, 0};
  v.dwBitRate = static_cast<DWORD>(c.MaxBitsPerSecond);
  v.dwBitErrorRate = 0;
  v.AvgTimePerFrame = kMinFrameInterval;
  v.bmiHeader.biSize = sizeof(KS_BITMAPINFOHEADER);
  v.bmiHeader.biWidth = row.width;
  v.bmiHeader.biHeight = row.height;
  v.bmiHeader.biPlanes = 1;
  v.bmiHeader.biBitCount = row.encoding == kI420 ? 12 : row.encoding == kRgb24 ? 24 : 16;
  v.bmiHeader.biCompression = row.encoding == kI420 ? kFourCcI420 : row.encoding == kRgb24 ? KS_BI_RGB : kFourCcKwj6;
  v.bmiHeader.biSizeImage = imageSize;
  return r;
}

constexpr KS_DATARANGE_VIDEO MakeRanges(int i) { return MakeRange(kRows[i]); }

// Offsets of the parts of a KS_DATAFORMAT_VIDEOINFOHEADER.
constexpr ULONG kVideoInfoOffset = sizeof(KSDATAFORMAT);                   // 64
// The 48 bytes before the bitmap header are two RECTs (32), two DWORDs (8) and the 64-bit frame
// time (8). The assertion below stops the build if the structure's layout differs from these
// offsets.
constexpr ULONG kBitmapHeaderOffset = kVideoInfoOffset + 48;               // 112
constexpr ULONG kVideoInfoFixedSize = kBitmapHeaderOffset - kVideoInfoOffset;
static_assert(sizeof(KS_DATAFORMAT_VIDEOINFOHEADER) == kBitmapHeaderOffset + sizeof(KS_BITMAPINFOHEADER));

// Constant-initialised: a kernel image runs no static constructors, so a table that needs one
// stays zero-filled there (the host build would not show it).
#define ZR_FORMAT(i) const_cast<PKSDATAFORMAT>(&kFormatRanges[i].DataRange)
// Each pointer addresses the KSDATARANGE at the head of a full video range, and its `FormatSize`
// tells a reader how far the entry extends. The cast only suits the pointer type of the stream
// description: the entries are const and must not be written through it.
constinit PKSDATAFORMAT gStreamFormats[kFormatCount] = {
    ZR_FORMAT(0),  ZR_FORMAT(1),  ZR_FORMAT(2),  ZR_FORMAT(3),  ZR_FORMAT(4),  ZR_FORMAT(5),
    ZR_FORMAT(6),  ZR_FORMAT(7),  ZR_FORMAT(8),  ZR_FORMAT(9),  ZR_FORMAT(10), ZR_FORMAT(11),
    ZR_FORMAT(12), ZR_FORMAT(13), ZR_FORMAT(14), ZR_FORMAT(15), ZR_FORMAT(16), ZR_FORMAT(17),
};
#undef ZR_FORMAT

// Readable but not settable. The two sizes are the least a request must supply for the property
// and for its data.
constexpr KSPROPERTY_ITEM kConnectionItems[] = {
    {KSPROPERTY_CONNECTION_ALLOCATORFRAMING, {.GetSupported = TRUE}, sizeof(KSPROPERTY), sizeof(KSALLOCATOR_FRAMING),
     {.SetSupported = FALSE}, nullptr, 0, nullptr, nullptr, 0},
};

constexpr KSPROPERTY_ITEM kDroppedFramesItems[] = {
    {KSPROPERTY_DROPPEDFRAMES_CURRENT, {.GetSupported = TRUE}, sizeof(KSPROPERTY_DROPPEDFRAMES_CURRENT_S),
     sizeof(KSPROPERTY_DROPPEDFRAMES_CURRENT_S), {.SetSupported = FALSE}, nullptr, 0, nullptr, nullptr, 0},
};

KSPROPERTY_SET gStreamPropertySets[kStreamPropertySetCount] = {
    {&kPropSetConnection, 1, kConnectionItems, 0, nullptr},
    {&kPropSetDroppedFrames, 1, kDroppedFramesItems, 0, nullptr},
};

// `FormatSize` must be equal, not just large enough. `RangeMatches` reads far past the
// KSDATARANGE, so this test has to succeed before it is called.
bool FixedPartMatches(const KS_DATARANGE_VIDEO& entry, const KS_DATARANGE_VIDEO& client) {
  return GuidEqual(entry.DataRange.MajorFormat, client.DataRange.MajorFormat) &&
         GuidEqual(entry.DataRange.SubFormat, client.DataRange.SubFormat) &&
         GuidEqual(entry.DataRange.Specifier, client.DataRange.Specifier) &&
         entry.DataRange.FormatSize == client.DataRange.FormatSize;
}

// RtlCompareMemory returns the number of leading bytes that agree, so equality is the full size
// and not 0 as with memcmp. The capabilities must therefore be the offered ones byte for byte; a
// narrower range of sizes or frame rates does not match. The client's VideoInfoHeader is not
// compared here.
bool RangeMatches(const KS_DATARANGE_VIDEO& entry, const KS_DATARANGE_VIDEO& client) {
  return entry.bFixedSizeSamples == client.bFixedSizeSamples &&
         entry.bTemporalCompression == client.bTemporalCompression &&
         entry.StreamDescriptionFlags == client.StreamDescriptionFlags &&
         entry.MemoryAllocationFlags == client.MemoryAllocationFlags &&
         // The kernel's own compare: a block this size becomes a call, and memcmp is not a kernel
         // export on every system.
         RtlCompareMemory(&entry.ConfigCaps, &client.ConfigCaps, sizeof(KS_VIDEO_STREAM_CONFIG_CAPS)) ==
             sizeof(KS_VIDEO_STREAM_CONFIG_CAPS);
}

// ((width x bit count + 31) / 8, down to a multiple of 4) x |height|, or false when the result
// does not fit in 32 bits or the width is negative (a row of no pixels holds 0 bytes).
bool ImageSize(const KS_BITMAPINFOHEADER& h, ULONG* size) {
  if (h.biWidth < 0) return false;
  // Worked in 64 bits, since a 31-bit width times a 16-bit bit count overflows 32. For 320 pixels
  // of 24 bits: (7680 + 31) / 8 = 963, down to 960.
  uint64_t stride = ((static_cast<uint64_t>(h.biWidth) * h.biBitCount + 31) / 8) & ~static_cast<uint64_t>(3);
  // A negative height means a top-down picture and counts by its magnitude. It is widened before
  // the negation because the lowest LONG has no positive counterpart.
  uint64_t rows = h.biHeight < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(h.biHeight)) : static_cast<uint64_t>(h.biHeight);
  // Dividing tests the product without forming it. Zero rows are kept out of the division and give
  // a size of 0, which is a success.
  if (rows != 0 && stride > 0xFFFFFFFFull / rows) return false;
  *size = static_cast<ULONG>(stride * rows);
  return true;
}

}  // namespace

constinit const KS_DATARANGE_VIDEO kFormatRanges[kFormatCount] = {
    MakeRanges(0),  MakeRanges(1),  MakeRanges(2),  MakeRanges(3),  MakeRanges(4),  MakeRanges(5),
    MakeRanges(6),  MakeRanges(7),  MakeRanges(8),  MakeRanges(9),  MakeRanges(10), MakeRanges(11),
    MakeRanges(12), MakeRanges(13), MakeRanges(14), MakeRanges(15), MakeRanges(16), MakeRanges(17),
};

void FillStreamInformation(HW_STREAM_INFORMATION* info) {
  // Static because `info` keeps its address after the return, as both category and name.
  static GUID pinName = kPinNameVideoCapture;
  __builtin_memset(info, 0, sizeof *info);
  info->NumberOfPossibleInstances = 1;
  info->DataFlow = KSPIN_DATAFLOW_OUT;
  info->DataAccessible = TRUE;
  info->NumberOfFormatArrayEntries = kFormatCount;
  info->StreamFormatsArray = gStreamFormats;
  info->NumStreamPropArrayEntries = kStreamPropertySetCount;
  info->StreamPropertiesArray = gStreamPropertySets;
  info->NumStreamEventArrayEntries = 0;
  info->StreamEventsArray = nullptr;
  info->Category = &pinName;
  info->Name = &pinName;
  info->MediumsCount = 0;
  info->Mediums = nullptr;
  info->BridgeStream = FALSE;
}

// The outcome goes both into the request block and back to the caller. A missing info block, a
// missing range or a stream other than 0 ends as STATUS_NO_MATCH.
NTSTATUS DataIntersection(PHW_STREAM_REQUEST_BLOCK srb) {
  PSTREAM_DATA_INTERSECT_INFO info = srb->CommandData.IntersectInfo;
  NTSTATUS status = STATUS_NO_MATCH;
  const KS_DATARANGE_VIDEO* match = nullptr;
  const auto* client = info ? reinterpret_cast<const KS_DATARANGE_VIDEO*>(info->DataRange) : nullptr;
  if (client != nullptr && info->StreamNumber == 0) {
    for (ULONG i = 0; i < kFormatCount && match == nullptr; ++i) {
      // The size comparison comes first, so the client's range is read beyond its KSDATARANGE
      // only when it claims the full size.
      if (FixedPartMatches(kFormatRanges[i], *client) && RangeMatches(kFormatRanges[i], *client)) {
        match = &kFormatRanges[i];
      }
    }
  }
  // The client's bitmap header is copied into the result; only a plain 40-byte header fits in
  // the range it came in.
  if (match != nullptr && client->VideoInfoHeader.bmiHeader.biSize != sizeof(KS_BITMAPINFOHEADER)) match = nullptr;
  if (match == nullptr) {
    srb->Status = status;
    return status;
  }
  // Always 112 + 40 = 152 here, as any other header size has just been turned away.
  ULONG resultSize = kBitmapHeaderOffset + client->VideoInfoHeader.bmiHeader.biSize;
  ULONG imageSize = 0;
  if (!ImageSize(client->VideoInfoHeader.bmiHeader, &imageSize)) {
    status = STATUS_NO_MATCH;
  } else if (info->SizeOfDataFormatBuffer == 0) {
    // An empty buffer is a question about the size: the caller learns the bytes needed and can ask
    // again with a buffer. One that is too small but not empty gets only the error, with no byte
    // count set.
    srb->ActualBytesTransferred = resultSize;
    status = STATUS_BUFFER_OVERFLOW;
  } else if (info->SizeOfDataFormatBuffer < resultSize || info->DataFormatBuffer == nullptr) {
    status = STATUS_BUFFER_TOO_SMALL;
  } else {
    auto* out = static_cast<uint8_t*>(info->DataFormatBuffer);
    __builtin_memcpy(out, &client->DataRange, sizeof(KSDATAFORMAT));
    auto* format = reinterpret_cast<KS_DATAFORMAT_VIDEOINFOHEADER*>(out);
    // The copied head still carries the size of the whole range, capabilities included, while the
    // result holds only the 152 bytes of a format.
    format->DataFormat.FormatSize = resultSize;
    __builtin_memcpy(out + kVideoInfoOffset, &client->VideoInfoHeader,
                     kVideoInfoFixedSize + client->VideoInfoHeader.bmiHeader.biSize);
    // Both sizes are replaced by the computed one, whatever the client's range said. This must
    // follow the copies, which would overwrite them.
    format->DataFormat.SampleSize = imageSize;
    format->VideoInfoHeader.bmiHeader.biSizeImage = imageSize;
    srb->ActualBytesTransferred = resultSize;
    status = STATUS_SUCCESS;
  }
  srb->Status = status;
  return status;
}

BOOLEAN IsFormatSupported(const KSDATAFORMAT* format, ULONG streamNumber) {
  // The size test comes before the cast, so that the bitmap header read below lies within the size
  // the format declares.
  if (format == nullptr || streamNumber != 0 || format->FormatSize < sizeof(KS_DATAFORMAT_VIDEOINFOHEADER)) {
    return FALSE;
  }
  const auto* video = reinterpret_cast<const KS_DATAFORMAT_VIDEOINFOHEADER*>(format);
  for (ULONG i = 0; i < kFormatCount; ++i) {
    const KS_DATARANGE_VIDEO& entry = kFormatRanges[i];
    // Heights compare with their sign and the table holds positive ones only, so a top-down format
    // is refused.
    if (GuidEqual(entry.DataRange.MajorFormat, format->MajorFormat) &&
        GuidEqual(entry.DataRange.SubFormat, format->SubFormat) &&
        GuidEqual(entry.DataRange.Specifier, format->Specifier) &&
        entry.VideoInfoHeader.bmiHeader.biWidth == video->VideoInfoHeader.bmiHeader.biWidth &&
        entry.VideoInfoHeader.bmiHeader.biHeight == video->VideoInfoHeader.bmiHeader.biHeight) {
      return TRUE;
    }
  }
  return FALSE;
}
