#include "tools/kwj6/avi_file.h"

#include <algorithm>

#include "tools/framesource/whole_file.h"

namespace {

constexpr uint32_t kAvifHasIndex = 0x10;
constexpr uint32_t kAviifKeyframe = 0x10;

// Little-endian output into a growing byte buffer, with the sizes of open chunks filled in
// when they are closed.
struct Riff {
  std::vector<uint8_t> bytes;

  void U16(uint32_t v) {
    bytes.push_back(static_cast<uint8_t>(v));
    bytes.push_back(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    U16(v & 0xFFFF);
    U16(v >> 16);
  }
  void Code(const char* fourcc) { bytes.insert(bytes.end(), fourcc, fourcc + 4); }
  // Starts a chunk (or a RIFF or LIST with its form type); answers where its size goes.
  size_t Open(const char* id, const char* form = nullptr) {
    Code(id);
    size_t at = bytes.size();
    U32(0);
    if (form != nullptr) Code(form);
    return at;
  }
  void Close(size_t at) {
    uint32_t size = static_cast<uint32_t>(bytes.size() - at - 4);
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(size >> (8 * i));
    if (bytes.size() % 2 != 0) bytes.push_back(0);  // chunks start on even offsets
  }
};

// Everything before the first sample: the RIFF and hdrl headers and the movi list's header.
constexpr uint64_t kHeaderBytes = 12 + 12 + 8 + 56 + 12 + 8 + 56 + 8 + 40 + 12;

}  // namespace

uint64_t Kwj6AviFileSize(const std::vector<uint64_t>& sampleSizes) {
  uint64_t bytes = kHeaderBytes + 8;  // and the idx1 chunk's header
  for (uint64_t size : sampleSizes) {
    bytes += 8 + size + size % 2 + 16;  // the chunk, its pad byte, its index entry
  }
  return bytes;
}

bool WriteKwj6Avi(const std::string& path, int width, int height, int64_t frameInterval,
                  const std::vector<std::vector<uint8_t>>& samples, std::string* error) {
  std::vector<uint64_t> sizes;
  for (const auto& s : samples) sizes.push_back(s.size());
  if (Kwj6AviFileSize(sizes) > kLargestKwj6Avi) {
    *error = "the AVI file of " + std::to_string(samples.size()) + " samples would be larger than 2 GB";
    return false;
  }
  uint32_t largest = 0;
  for (const auto& s : samples) largest = std::max(largest, static_cast<uint32_t>(s.size()));
  const uint32_t frames = static_cast<uint32_t>(samples.size());
  const uint32_t w = static_cast<uint32_t>(width);
  const uint32_t h = static_cast<uint32_t>(height);

  Riff f;
  size_t riff = f.Open("RIFF", "AVI ");
  size_t hdrl = f.Open("LIST", "hdrl");
  size_t avih = f.Open("avih");
  f.U32(static_cast<uint32_t>(frameInterval / 10));  // dwMicroSecPerFrame
  f.U32(static_cast<uint32_t>(uint64_t{largest} * 10000000 / static_cast<uint64_t>(frameInterval)));
  f.U32(0);              // dwPaddingGranularity
  f.U32(kAvifHasIndex);  // dwFlags
  f.U32(frames);         // dwTotalFrames
  f.U32(0);              // dwInitialFrames
  f.U32(1);              // dwStreams
  f.U32(largest);        // dwSuggestedBufferSize
  f.U32(w);
  f.U32(h);
  for (int i = 0; i < 4; ++i) f.U32(0);  // dwReserved
  f.Close(avih);
  size_t strl = f.Open("LIST", "strl");
  size_t strh = f.Open("strh");
  f.Code("vids");
  f.Code("KWJ6");
  f.U32(0);                                      // dwFlags
  f.U16(0);                                      // wPriority
  f.U16(0);                                      // wLanguage
  f.U32(0);                                      // dwInitialFrames
  f.U32(static_cast<uint32_t>(frameInterval));   // dwScale
  f.U32(10000000);                               // dwRate: dwRate / dwScale frames per second
  f.U32(0);                                      // dwStart
  f.U32(frames);                                 // dwLength
  f.U32(largest);                                // dwSuggestedBufferSize
  f.U32(0xFFFFFFFF);                             // dwQuality: default
  f.U32(0);                                      // dwSampleSize: frames differ in size
  f.U16(0);                                      // rcFrame
  f.U16(0);
  f.U16(w);
  f.U16(h);
  f.Close(strh);
  size_t strf = f.Open("strf");  // BITMAPINFOHEADER of the driver's "KWJ6" format
  f.U32(40);
  f.U32(w);
  f.U32(h);
  f.U16(1);   // biPlanes
  f.U16(16);  // biBitCount
  f.Code("KWJ6");
  f.U32(w * h * 2);  // biSizeImage
  for (int i = 0; i < 4; ++i) f.U32(0);
  f.Close(strf);
  f.Close(strl);
  f.Close(hdrl);

  size_t movi = f.Open("LIST", "movi");
  const size_t moviType = movi + 4;  // index offsets count from the 'movi' type code
  std::vector<uint32_t> offsets;
  for (const auto& s : samples) {
    offsets.push_back(static_cast<uint32_t>(f.bytes.size() - moviType));
    size_t chunk = f.Open("00dc");
    f.bytes.insert(f.bytes.end(), s.begin(), s.end());
    f.Close(chunk);
  }
  f.Close(movi);
  size_t idx1 = f.Open("idx1");
  for (size_t i = 0; i < samples.size(); ++i) {
    f.Code("00dc");
    f.U32(kAviifKeyframe);
    f.U32(offsets[i]);
    f.U32(static_cast<uint32_t>(samples[i].size()));
  }
  f.Close(idx1);
  f.Close(riff);

  return WriteFileWhole(path, f.bytes, error);
}
