/*
 * Finds where each frame of one video stream lies in an AVI file and reads single frames on
 * request. ReadAviRecording first collects the streams and the places of the movi lists and
 * indexes in a Layout, then picks the stream, then builds the frame list from the OpenDML indexes,
 * from idx1 or, when neither can be used, by walking the chunks. An index is believed only if each
 * of its entries for the stream matches the chunk header in the file; one mismatch discards the
 * whole index. ReadAviFrame later needs only the path and the offsets kept in the AviRecording.
 */
#include "tools/video/avi_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <sys/stat.h>

namespace {

constexpr uint8_t kIndexOfIndexes = 0x00;  // bIndexType of an indx super index
constexpr uint8_t kIndexOfChunks = 0x01;   // bIndexType of an ix## standard index
constexpr uint32_t kAviifList = 0x01;      // idx1: the entry is a LIST (a 'rec ' group)
constexpr uint32_t kNotKeyFrame = 0x80000000;  // ix##: bit 31 of the size
// Bounds the walk in ReadLayout, as a part can be as small as 12 bytes.
constexpr int kMostRiffParts = 100000;

uint32_t Le32(const uint8_t* p) {
  // The top byte is widened to unsigned before the shift, since a value of 128 or more would reach
  // the sign bit of an int.
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint64_t Le64(const uint8_t* p) { return Le32(p) | static_cast<uint64_t>(Le32(p + 4)) << 32; }
std::string Code(const uint8_t* p) { return std::string(reinterpret_cast<const char*>(p), 4); }
bool SameCode(const std::string& a, const char* b) {
  // A stream without a video format has an empty compression, which matches nothing.
  if (a.size() != 4) return false;
  for (int i = 0; i < 4; ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}
// A chunk id is four printable characters (letters, digits, space).
bool PlausibleCode(const uint8_t* p) {
  // Punctuation passes as well: the test is the printable ASCII range, which is enough to tell a
  // chunk id from zeros or binary data.
  for (int i = 0; i < 4; ++i) {
    if (p[i] < 0x20 || p[i] > 0x7E) return false;
  }
  return true;
}
std::string Hex(uint64_t v) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(v));
  return text;
}

// Owns the descriptor and closes it when it goes out of scope, on error paths too. Reads carry
// their own offset, so they can come in any order.
struct File {
  int fd = -1;
  uint64_t size = 0;
  ~File() {
    if (fd >= 0) close(fd);
  }
  bool Read(uint64_t at, void* to, size_t bytes) const {
    // Written as a subtraction so that a huge offset or length taken from the file cannot wrap
    // around in a sum.
    if (at > size || bytes > size - at) return false;
    size_t done = 0;
    while (done < bytes) {
      // pread may return fewer bytes than asked, so the loop goes on from where it stopped; 0
      // means the file ended early and counts as failure.
      const ssize_t n = pread(fd, static_cast<uint8_t*>(to) + done, bytes - done, static_cast<off_t>(at + done));
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }
};

bool OpenFile(const std::string& path, File* file, std::string* error) {
  file->fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (file->fd < 0 || fstat(file->fd, &st) != 0) {
    *error = "cannot open " + path;
    return false;
  }
  // Opening a folder read-only succeeds, so it has to be refused by its mode.
  if (S_ISDIR(st.st_mode)) {
    *error = path + " is a folder, not a file";
    return false;
  }
  file->size = static_cast<uint64_t>(st.st_size);
  return true;
}

// The pieces of the file the frame lists are made from.
struct Layout {
  struct Movi {
    uint64_t type;  // offset of the 'movi' code (idx1 offsets count from it)
    // May lie beyond the end of a cut-off file; ScanFrames limits it to the file size.
    uint64_t end;   // end of the list's data as its size claims it
  };
  std::vector<Movi> movis;
  uint64_t idx1 = 0, idx1Size = 0;  // the first part's idx1 chunk (its data), if any
  bool hasIdx1 = false;
  // Runs parallel to AviRecording::streams, so one stream number serves for both.
  std::vector<std::vector<uint8_t>> superIndexes;  // each stream's indx data (empty: none)
  std::string cut;  // the file ends before the RIFF part or chunk that was being read
};

// 'NNdc', 'NNdb' or 'NNdd' of stream NN, and 'NNwb' etc. of other streams: the stream number, or
// -1 for a chunk that is no stream's data.
int StreamOfChunk(const uint8_t* id) {
  // '01wb' gives 1; 'LIST', 'JUNK' and 'ix00' give -1.
  if (!std::isdigit(id[0]) || !std::isdigit(id[1])) return -1;
  return (id[0] - '0') * 10 + (id[1] - '0');
}
bool IsVideoData(const uint8_t* id, int stream) {
  return StreamOfChunk(id) == stream && id[2] == 'd' && (id[3] == 'c' || id[3] == 'b');
}

void ReadStreamList(const File& f, uint64_t at, uint64_t end, AviRecording* r, Layout* layout) {
  AviStreamInfo info;
  std::vector<uint8_t> indx;
  uint8_t h[8];
  // The strh chunk has to come before strf, because strf is read as a video format only once the
  // type is known to be 'vids'.
  while (at + 8 <= end && f.Read(at, h, 8)) {
    const uint32_t size = Le32(h + 4);
    const uint64_t data = at + 8;
    if (data + size > end) break;
    // At most 1 MiB of a chunk is loaded, whatever size it claims, while the step to the next
    // chunk uses the full size. A super index with more entries than fit in that is rejected later
    // by FramesFromSuperIndex, and the chunks are scanned instead.
    std::vector<uint8_t> body(std::min<uint32_t>(size, 1 << 20));
    if (!f.Read(data, body.data(), body.size())) break;
    if (std::memcmp(h, "strh", 4) == 0 && body.size() >= 48) {
      info.type = Code(&body[0]);
      info.handler = Code(&body[4]);
      info.scale = Le32(&body[20]);
      info.rate = Le32(&body[24]);
      info.length = Le32(&body[32]);
    } else if (std::memcmp(h, "strf", 4) == 0 && info.type == "vids" && body.size() >= 20) {
      info.width = static_cast<int32_t>(Le32(&body[4]));
      info.height = static_cast<int32_t>(Le32(&body[8]));
      info.bitCount = Le16(&body[14]);
      info.compression = Code(&body[16]);
    } else if (std::memcmp(h, "indx", 4) == 0 && body.size() >= 24) {
      // An indx chunk can also be a standard index; then the stored copy stays empty and the
      // stream counts as having no super index.
      info.superIndex = body[3] == kIndexOfIndexes;
      if (info.superIndex) indx = body;
    }
    // Chunks start at even offsets and the size leaves out the pad byte: 5 bytes of data at 100
    // put the next chunk at 106.
    at = data + size + (size & 1);
  }
  // Added even when the list broke off early, because the digits in the chunk ids count the
  // streams by position.
  r->streams.push_back(info);
  layout->superIndexes.push_back(indx);
}

void ReadHeaderList(const File& f, uint64_t at, uint64_t end, AviRecording* r, Layout* layout) {
  uint8_t h[12];
  while (at + 8 <= end && f.Read(at, h, 8)) {
    const uint32_t size = Le32(h + 4);
    const uint64_t data = at + 8;
    if (data + size > end) break;
    if (std::memcmp(h, "avih", 4) == 0 && size >= 56) {
      uint8_t avih[56];
      if (f.Read(data, avih, sizeof avih)) {
        r->microSecPerFrame = Le32(avih);
        r->headerTotalFrames = Le32(avih + 16);
      }
    } else if (std::memcmp(h, "LIST", 4) == 0 && size >= 4 && f.Read(data, h + 8, 4)) {
      if (std::memcmp(h + 8, "strl", 4) == 0) ReadStreamList(f, data + 4, data + size, r, layout);
      if (std::memcmp(h + 8, "odml", 4) == 0) {
        uint8_t dmlh[12];
        // Looks only at the first chunk of the odml list: its id, its size and the frame count
        // that begins its data.
        if (f.Read(data + 4, dmlh, sizeof dmlh) && std::memcmp(dmlh, "dmlh", 4) == 0 && Le32(dmlh + 4) >= 4) {
          r->openDmlTotalFrames = Le32(dmlh + 8);
        }
      }
    }
    at = data + size + (size & 1);
  }
}

// The top-level RIFF parts and, in them, the header list, the movi lists and idx1.
bool ReadLayout(const File& f, AviRecording* r, Layout* layout, std::string* error) {
  uint64_t at = 0;
  uint8_t h[12];
  while (at + 12 <= f.size && r->riffParts < kMostRiffParts && f.Read(at, h, 12) && std::memcmp(h, "RIFF", 4) == 0) {
    const bool first = r->riffParts == 0;
    // Only the first part must be an AVI form; a later part that is not 'AVIX' just ends the walk,
    // and what was found so far is kept.
    if (std::memcmp(h + 8, first ? "AVI " : "AVIX", 4) != 0) {
      if (first) {
        *error = r->path + " is a RIFF file of form '" + Code(h + 8) + "', not an AVI file";
        return false;
      }
      break;
    }
    ++r->riffParts;
    const uint64_t claimed = at + 8 + Le32(h + 4);
    // Chunks are looked for only inside the bytes that exist, while the next part is sought at the
    // claimed end.
    const uint64_t end = std::min(claimed, f.size);
    if (claimed > f.size) {
      layout->cut = "the file ends at " + std::to_string(f.size) + " bytes, inside RIFF part " +
                    std::to_string(r->riffParts) + " which claims to reach " + std::to_string(claimed);
    }
    uint64_t c = at + 12;
    while (c + 8 <= end && f.Read(c, h, 8)) {
      const uint32_t size = Le32(h + 4);
      const uint64_t data = c + 8;
      if (std::memcmp(h, "LIST", 4) == 0 && size >= 4 && f.Read(data, h + 8, 4)) {
        if (first && std::memcmp(h + 8, "hdrl", 4) == 0) ReadHeaderList(f, data + 4, std::min(data + size, end), r, layout);
        // The list's contents are not visited here; the step below jumps over them by the claimed
        // size, so a long recording costs few reads.
        if (std::memcmp(h + 8, "movi", 4) == 0) layout->movis.push_back({data, data + size});
      } else if (first && std::memcmp(h, "idx1", 4) == 0 && data + size <= end) {
        // An idx1 that runs past the end of its part or the file is treated as absent, which leads
        // to a scan.
        layout->hasIdx1 = true;
        layout->idx1 = data;
        layout->idx1Size = size;
      }
      c = data + size + (size & 1);
    }
    at = claimed + (claimed & 1);
  }
  if (r->riffParts == 0) {
    *error = r->path + " is not an AVI file";
    return false;
  }
  return true;
}

// Checks that a frame an index names is the stream's data chunk of that size, inside the file.
bool CheckIndexedFrame(const File& f, int stream, uint64_t data, uint32_t size, std::string* why) {
  uint8_t h[8];
  // data is the offset of the chunk's contents, with the 8 header bytes just before it; the first
  // test keeps data - 8 from wrapping below zero.
  if (data < 8 || data + size > f.size || !f.Read(data - 8, h, 8)) {
    *why = "it lies past the end of the file";
    return false;
  }
  if (!IsVideoData(h, stream) || Le32(h + 4) != size) {
    *why = "the index names a chunk of " + std::to_string(size) + " bytes at " + Hex(data - 8) +
           ", where the file holds '" + (PlausibleCode(h) ? Code(h) : std::string("????")) + "' of " +
           std::to_string(Le32(h + 4)) + " bytes";
    return false;
  }
  return true;
}

// The frames from the stream's OpenDML indexes; false (with the reason) when they are not whole.
bool FramesFromSuperIndex(const File& f, int stream, const std::vector<uint8_t>& indx, std::vector<AviFrame>* frames,
                          std::string* why) {
  // The fixed part of the super index takes 24 bytes, which ReadStreamList has made sure of, and
  // each entry takes 16 (4 longs). Two entries therefore need 56 bytes; the sum is done in 64 bits
  // so that a wild count cannot wrap.
  const uint16_t longsPerEntry = Le16(&indx[0]);
  const uint32_t entries = Le32(&indx[4]);
  if (longsPerEntry != 4 || 24 + uint64_t{entries} * 16 > indx.size()) {
    *why = "its indx chunk is malformed";
    return false;
  }
  for (uint32_t e = 0; e < entries; ++e) {
    const uint8_t* entry = &indx[24 + e * 16];
    const uint64_t at = Le64(entry);
    // The 8-byte chunk header and the 24 fixed bytes of a standard index; its 8-byte entries
    // follow at offset 32.
    uint8_t h[32];
    if (!f.Read(at, h, sizeof h)) {
      *why = "standard index " + std::to_string(e) + " (at " + Hex(at) + ") lies past the end of the file";
      return false;
    }
    const uint32_t size = Le32(h + 4);
    const uint32_t inUse = Le32(h + 12);
    if (Le16(h + 8) != 2 || h[11] != kIndexOfChunks || 24 + uint64_t{inUse} * 8 > size) {
      *why = "standard index " + std::to_string(e) + " (at " + Hex(at) + ") is malformed";
      return false;
    }
    const uint64_t base = Le64(h + 20);
    std::vector<uint8_t> list(uint64_t{inUse} * 8);
    if (!f.Read(at + 32, list.data(), list.size())) {
      *why = "standard index " + std::to_string(e) + " is cut off";
      return false;
    }
    for (uint32_t i = 0; i < inUse; ++i) {
      // These offsets lead to the frame's data, not to its chunk header as in idx1. The 64-bit
      // base lets 32-bit offsets reach places past 4 GB.
      const uint64_t data = base + Le32(&list[i * 8]);
      // Bit 31 is a flag and not part of the size: 0x80000400 is a frame of 1024 bytes.
      const uint32_t bytes = Le32(&list[i * 8 + 4]) & ~kNotKeyFrame;
      if (!CheckIndexedFrame(f, stream, data, bytes, why)) {
        *why = "frame " + std::to_string(frames->size()) + ": " + *why;
        return false;
      }
      frames->push_back({data, bytes});
    }
  }
  return true;
}

// The frames from idx1, whose offsets count from the first movi list's 'movi' code (or, as some
// writers have it, from the start of the file).
bool FramesFromIdx1(const File& f, int stream, const Layout& layout, std::vector<AviFrame>* frames, std::string* why) {
  std::vector<uint8_t> idx(layout.idx1Size);
  if (!f.Read(layout.idx1, idx.data(), idx.size())) {
    *why = "idx1 cannot be read";
    return false;
  }
  const uint64_t base = layout.movis.empty() ? 0 : layout.movis.front().type;
  bool decided = false, absolute = false;
  for (size_t e = 0; e + 16 <= idx.size(); e += 16) {
    const uint8_t* entry = &idx[e];
    if ((Le32(entry + 4) & kAviifList) != 0 || !IsVideoData(entry, stream)) continue;
    const uint64_t offset = Le32(entry + 8);
    const uint32_t size = Le32(entry + 12);
    // The first entry of the stream settles how all offsets count. With 'movi' at 220 and the
    // first chunk at 224, a relative index stores 4 and an absolute one 224. Relative is tried
    // first; if neither fits, it stays relative and the check below reports the mismatch.
    if (!decided) {
      std::string ignored;
      absolute = !CheckIndexedFrame(f, stream, base + offset + 8, size, &ignored) &&
                 CheckIndexedFrame(f, stream, offset + 8, size, &ignored);
      decided = true;
    }
    const uint64_t data = (absolute ? 0 : base) + offset + 8;
    if (!CheckIndexedFrame(f, stream, data, size, why)) {
      *why = "frame " + std::to_string(frames->size()) + ": " + *why;
      return false;
    }
    frames->push_back({data, size});
  }
  return true;
}

// Walks chunks in file order, adds the stream's frames to the caller's list and stops at the first
// break, leaving its description in damage.
struct Scan {
  const File& f;
  int stream;
  std::vector<AviFrame>* frames;
  std::string damage;

  void Fail(const std::string& what) {
    // The number of frames so far is also the zero-based number of the one that could not be read.
    damage = "frame " + std::to_string(frames->size()) + ": " + what + "; the " + std::to_string(frames->size()) +
             " frames before it are kept";
  }
  // Walks the chunks of a movi list or a 'rec ' group from `at` to `end`.
  bool List(uint64_t at, uint64_t end, int depth) {
    uint8_t h[12];
    while (at < end) {
      if (at + 8 > f.size) {
        Fail("the file is cut off at " + std::to_string(f.size) + " bytes, inside a chunk header at " + Hex(at));
        return false;
      }
      if (at + 8 > end || !f.Read(at, h, 8)) {
        Fail("a chunk header at " + Hex(at) + " runs past the end of its list");
        return false;
      }
      if (!PlausibleCode(h)) {
        Fail("damaged chunk header at " + Hex(at) + " (no chunk id)");
        return false;
      }
      const uint32_t size = Le32(h + 4);
      const uint64_t data = at + 8;
      // Tested before the list's end, because ScanFrames cuts the list off at the file size: a
      // chunk passing both ends is then reported as a cut-off file, not as a damaged list.
      if (data + size > f.size) {
        Fail("the file is cut off at " + std::to_string(f.size) + " bytes, inside the chunk '" + Code(h) + "' at " +
             Hex(at) + " that claims " + std::to_string(size) + " bytes");
        return false;
      }
      if (data + size > end) {
        Fail("the chunk '" + Code(h) + "' at " + Hex(at) + " runs past the end of its list");
        return false;
      }
      if (std::memcmp(h, "LIST", 4) == 0) {
        if (size < 4 || !f.Read(data, h + 8, 4)) {
          Fail("a LIST at " + Hex(at) + " has no type");
          return false;
        }
        // Groups are followed up to 8 levels down, which bounds the recursion; deeper groups and
        // other lists are stepped over.
        if (std::memcmp(h + 8, "rec ", 4) == 0 && depth < 8 && !List(data + 4, data + size, depth + 1)) return false;
      } else if (IsVideoData(h, stream)) {
        // A size of 0 is kept as a frame of its own, so dropped frames hold their place in the
        // numbering.
        frames->push_back({data, size});
      }
      at = data + size + (size & 1);
    }
    return true;
  }
};

// The frames as the movi lists hold them, chunk after chunk; the only way for a file without an
// index or with one that does not match the file.
void ScanFrames(const File& f, int stream, const Layout& layout, AviRecording* r) {
  Scan scan{f, stream, &r->frames, ""};
  for (const Layout::Movi& movi : layout.movis) {
    // Later lists are not tried after a break, so the frames stay an unbroken run from the start.
    if (!scan.List(movi.type + 4, std::min(movi.end, f.size), 0)) break;
  }
  // The chunks found may all be whole although the file ends early, for instance between two
  // lists; the cut noted by ReadLayout is reported then.
  if (scan.damage.empty() && !layout.cut.empty()) {
    scan.damage = "frame " + std::to_string(r->frames.size()) + ": " + layout.cut + "; the " +
                  std::to_string(r->frames.size()) + " frames before it are kept";
  }
  r->damage = scan.damage;
}

}  // namespace

bool LooksLikeRiff(const std::string& path) {
  File f;
  std::string ignored;
  uint8_t h[12];
  return OpenFile(path, &f, &ignored) && f.Read(0, h, 12) && std::memcmp(h, "RIFF", 4) == 0;
}

bool ReadAviRecording(const std::string& path, const char* fourcc, AviRecording* r, std::string* error) {
  *r = AviRecording{};
  r->path = path;
  File f;
  if (!OpenFile(path, &f, error)) return false;
  r->fileSize = f.size;
  Layout layout;
  if (!ReadLayout(f, r, &layout, error)) return false;
  for (size_t i = 0; i < r->streams.size(); ++i) {
    const AviStreamInfo& s = r->streams[i];
    // Either code is enough, and the first stream that matches is taken.
    if (s.type == "vids" && (SameCode(s.handler, fourcc) || SameCode(s.compression, fourcc))) {
      r->video = static_cast<int>(i);
      break;
    }
  }
  if (r->video < 0) {
    std::string list;
    for (const AviStreamInfo& s : r->streams) list += (list.empty() ? "" : ", ") + s.type + " " + s.handler;
    *error = path + " has no " + fourcc + " video stream (streams: " + (list.empty() ? "none" : list) + ")";
    return false;
  }
  std::string why;
  const std::vector<uint8_t>& indx = layout.superIndexes[static_cast<size_t>(r->video)];
  // A super index takes precedence over idx1, which is used only when there is a single RIFF part.
  if (!indx.empty()) {
    if (FramesFromSuperIndex(f, r->video, indx, &r->frames, &why)) {
      r->indexUsed = "OpenDML indexes (indx, ix##)";
      return true;
    }
    r->indexUsed = "chunks scanned (the OpenDML index does not match the file: " + why + ")";
  } else if (layout.hasIdx1 && r->riffParts == 1) {
    if (FramesFromIdx1(f, r->video, layout, &r->frames, &why)) {
      r->indexUsed = "idx1";
      return true;
    }
    r->indexUsed = "chunks scanned (idx1 does not match the file: " + why + ")";
  } else {
    r->indexUsed = layout.hasIdx1 ? "chunks scanned (idx1 covers only the first of the RIFF parts)"
                                  : "chunks scanned (no index)";
  }
  // A failed index may have listed some frames before its mismatch; without clearing, the scan
  // would add them a second time.
  r->frames.clear();
  ScanFrames(f, r->video, layout, r);
  // True even for a damaged file, so the caller has to look at damage to learn whether frames may
  // be lacking.
  return true;
}

bool ReadAviFrame(const AviRecording& r, size_t index, std::vector<uint8_t>* bytes, std::string* error) {
  File f;
  if (!OpenFile(r.path, &f, error)) return false;
  // Throws std::out_of_range for an index past the list. A dropped frame gives an empty vector and
  // succeeds.
  const AviFrame& frame = r.frames.at(index);
  bytes->resize(frame.size);
  if (!f.Read(frame.offset, bytes->data(), frame.size)) {
    *error = "cannot read frame " + std::to_string(index) + " of " + r.path;
    return false;
  }
  return true;
}
