/*
 * Writes one video stream as an AVI file with an idx1 index, under a temporary name until it is
 * finished. OpenAviWriter puts down the headers with zeros where the totals belong, AddAviFrame
 * appends a chunk and remembers its offset and size, and FinishAviWriter writes the index from
 * those lists, fills in the totals and renames the file. The calls must come in that order; a
 * writer destroyed before finishing deletes its partial file. The running byte count drives the
 * size limit, the index offsets and the final sizes, so it must match what was written.
 */
#include "tools/video/avi_writer.h"

#include <algorithm>
#include <filesystem>

namespace {

constexpr uint32_t kAvifHasIndex = 0x10;
constexpr uint32_t kAviifKeyframe = 0x10;

// Everything before the first frame: the RIFF and hdrl headers and the movi list's header.
constexpr uint64_t kHeaderBytes = 12 + 12 + 8 + 56 + 12 + 8 + 56 + 8 + 40 + 12;
// Offsets of the fields filled in when the file is finished.
constexpr long kRiffSizeAt = 4;
// 36: the RIFF header, the hdrl list header, the avih chunk header and one 4-byte field come
// before it. These offsets mirror the order of fields in Headers, so a change there must be made
// here too.
constexpr long kMaxBytesPerSecAt = 12 + 12 + 8 + 4;
constexpr long kTotalFramesAt = kMaxBytesPerSecAt + 12;
constexpr long kAvihBufferAt = kTotalFramesAt + 12;
constexpr long kStrhLengthAt = 12 + 12 + 8 + 56 + 12 + 8 + 32;
constexpr long kStrhBufferAt = kStrhLengthAt + 4;
// 216, since the header block is 224 bytes and ends with this size field and the 'movi' code.
constexpr long kMoviSizeAt = static_cast<long>(kHeaderBytes) - 8;

std::string PartialPath(const std::string& path) { return path + ".part"; }

struct Bytes {
  std::vector<uint8_t> b;
  // Keeps only the low 16 bits and stores the low byte first, whatever the host's byte order.
  void U16(uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    U16(v & 0xFFFF);
    U16(v >> 16);
  }
  void Code(const char* c) { b.insert(b.end(), c, c + 4); }
};

std::vector<uint8_t> Headers(const AviVideoFormat& f) {
  const uint32_t w = static_cast<uint32_t>(f.width), h = static_cast<uint32_t>(f.height);
  Bytes o;
  o.Code("RIFF");
  o.U32(0);
  o.Code("AVI ");
  o.Code("LIST");
  o.U32(4 + 8 + 56 + 12 + 8 + 56 + 8 + 40);
  o.Code("hdrl");
  o.Code("avih");
  o.U32(56);
  // The product is taken in 64 bits because a scale above 4294 would overflow 32. The rate must
  // not be 0; rate 30 and scale 1 give 33333.
  o.U32(static_cast<uint32_t>(uint64_t{f.scale} * 1000000 / f.rate));  // dwMicroSecPerFrame
  o.U32(0);              // dwMaxBytesPerSec, when finished
  o.U32(0);              // dwPaddingGranularity
  o.U32(kAvifHasIndex);  // dwFlags
  o.U32(0);              // dwTotalFrames, when finished
  o.U32(0);              // dwInitialFrames
  o.U32(1);              // dwStreams
  o.U32(0);              // dwSuggestedBufferSize, when finished
  o.U32(w);
  o.U32(h);
  for (int i = 0; i < 4; ++i) o.U32(0);
  o.Code("LIST");
  o.U32(4 + 8 + 56 + 8 + 40);
  o.Code("strl");
  o.Code("strh");
  o.U32(56);
  o.Code("vids");
  o.Code(f.fourcc);
  o.U32(0);           // dwFlags
  o.U16(0);           // wPriority
  o.U16(0);           // wLanguage
  o.U32(0);           // dwInitialFrames
  o.U32(f.scale);     // dwScale
  o.U32(f.rate);      // dwRate
  o.U32(0);           // dwStart
  o.U32(0);           // dwLength, when finished
  o.U32(0);           // dwSuggestedBufferSize, when finished
  o.U32(0xFFFFFFFF);  // dwQuality: default
  o.U32(0);           // dwSampleSize: frames differ in size
  o.U16(0);           // rcFrame
  o.U16(0);
  o.U16(w);
  o.U16(h);
  o.Code("strf");  // BITMAPINFOHEADER
  o.U32(40);
  o.U32(40);
  o.U32(w);
  o.U32(h);
  o.U16(1);
  o.U16(f.bitCount);
  o.Code(f.fourcc);
  o.U32(f.sizeImage);
  for (int i = 0; i < 4; ++i) o.U32(0);
  o.Code("LIST");
  o.U32(0);  // the movi list's size, when finished
  o.Code("movi");
  return o.b;
}

bool Put(FILE* file, const std::vector<uint8_t>& bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

bool PutAt(FILE* file, long at, uint32_t value) {
  Bytes o;
  o.U32(value);
  return std::fseek(file, at, SEEK_SET) == 0 && Put(file, o.b);
}

}  // namespace

uint64_t AviFileSize(const std::vector<uint64_t>& frameSizes) {
  uint64_t bytes = kHeaderBytes + 8;  // and the idx1 chunk's header
  // A single 5-byte frame adds 8 + 5 + 1 + 16 = 30 to the fixed 232 bytes, so the file takes 262.
  for (uint64_t size : frameSizes) bytes += 8 + size + size % 2 + 16;  // the chunk, its pad, its entry
  return bytes;
}

AviWriter::~AviWriter() {
  // FinishAviWriter leaves a null file, so a finished recording is not touched here.
  if (file == nullptr) return;
  std::fclose(file);
  std::error_code ec;
  std::filesystem::remove(PartialPath(path), ec);
}

bool OpenAviWriter(AviWriter* w, const std::string& path, const AviVideoFormat& format, std::string* error) {
  w->path = path;
  w->format = format;
  w->file = std::fopen(PartialPath(path).c_str(), "wb");
  const std::vector<uint8_t> headers = Headers(format);
  if (w->file == nullptr || !Put(w->file, headers)) {
    *error = "cannot write " + path;
    return false;
  }
  w->bytes = headers.size();
  return true;
}

bool AddAviFrame(AviWriter* w, const uint8_t* data, size_t size, std::string* error) {
  // Counts the index still to be written, with an entry for this frame, so that finishing cannot
  // push the file over the limit.
  if (w->bytes + 8 + size + size % 2 + 16 * (w->sizes.size() + 1) + 8 > kLargestAvi) {
    *error = "the AVI file would be larger than 2 GB after " + std::to_string(w->sizes.size()) + " frames";
    return false;
  }
  Bytes o;
  o.Code("00dc");
  o.U32(static_cast<uint32_t>(size));
  const uint8_t pad = 0;
  if (!Put(w->file, o.b) || std::fwrite(data, 1, size, w->file) != size ||
      (size % 2 != 0 && std::fwrite(&pad, 1, 1, w->file) != 1)) {
    *error = "cannot write " + w->path;
    return false;
  }
  // The first chunk starts at 224 and the 'movi' code at 220, so its offset is 4. This has to
  // happen before bytes moves past the chunk.
  w->offsets.push_back(static_cast<uint32_t>(w->bytes - (kHeaderBytes - 4)));  // from the 'movi' code
  w->sizes.push_back(static_cast<uint32_t>(size));
  w->bytes += 8 + size + size % 2;
  return true;
}

bool FinishAviWriter(AviWriter* w, std::string* error) {
  Bytes o;
  o.Code("idx1");
  o.U32(static_cast<uint32_t>(16 * w->sizes.size()));
  for (size_t i = 0; i < w->sizes.size(); ++i) {
    o.Code("00dc");
    o.U32(kAviifKeyframe);
    o.U32(w->offsets[i]);
    o.U32(w->sizes[i]);
  }
  const uint32_t frames = static_cast<uint32_t>(w->sizes.size());
  const uint32_t largest = w->sizes.empty() ? 0 : *std::max_element(w->sizes.begin(), w->sizes.end());
  const uint64_t moviEnd = w->bytes;
  const AviVideoFormat& f = w->format;
  // The index belongs at the end of the file, where the position still is; the PutAt calls after
  // it seek back into the headers.
  bool ok = Put(w->file, o.b);
  const uint64_t end = moviEnd + o.b.size();
  // With one 5-byte frame moviEnd is 238 and end is 262, so the RIFF size becomes 254 and the movi
  // size 18, its 4-byte code included.
  ok = ok && PutAt(w->file, kRiffSizeAt, static_cast<uint32_t>(end - 8)) &&
       PutAt(w->file, kMaxBytesPerSecAt, static_cast<uint32_t>(uint64_t{largest} * f.rate / f.scale)) &&
       PutAt(w->file, kTotalFramesAt, frames) && PutAt(w->file, kAvihBufferAt, largest) &&
       PutAt(w->file, kStrhLengthAt, frames) && PutAt(w->file, kStrhBufferAt, largest) &&
       PutAt(w->file, kMoviSizeAt, static_cast<uint32_t>(moviEnd - kHeaderBytes + 4));
  // fclose stands first so that it runs after a failed write too; it also flushes, so its own
  // failure counts.
  ok = std::fclose(w->file) == 0 && ok;
  w->file = nullptr;
  std::error_code ec;
  // Only a completely written and closed file gets the final name.
  if (ok) std::filesystem::rename(PartialPath(w->path), w->path, ec);
  if (!ok || ec) {
    std::filesystem::remove(PartialPath(w->path), ec);
    *error = "cannot write " + w->path;
    return false;
  }
  return true;
}
