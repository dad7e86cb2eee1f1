/*
 * Lays out an AVI file from start to end through one stream. A chunk's length is written as 0 when
 * the chunk opens and patched when it closes, so chunks must close innermost first. After the
 * headers each RIFF part gets a movi list, and frame positions are gathered as the frames are
 * written, for the indexes that follow. The OpenDML super index sits in the headers, so its
 * entries are reserved as zeros and filled in part by part.
 */
#include "tests/kwj6/test_avi_writer.h"

#include <algorithm>
#include <fstream>

namespace {

struct RiffOut {
  std::fstream f;
  uint64_t Pos() { return static_cast<uint64_t>(f.tellp()); }
  void Bytes(const void* p, size_t n) { f.write(static_cast<const char*>(p), static_cast<std::streamsize>(n)); }
  // Writes the low 16 bits, low byte first: 0x12345678 gives 78 56. U32 and U64 build on this, so
  // the file does not depend on the host's byte order.
  void U16(uint32_t v) {
    const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    Bytes(b, 2);
  }
  void U32(uint32_t v) {
    U16(v & 0xFFFF);
    U16(v >> 16);
  }
  void U64(uint64_t v) {
    U32(static_cast<uint32_t>(v));
    U32(static_cast<uint32_t>(v >> 32));
  }
  void Code(const char* c) { Bytes(c, 4); }
  // Returns the offset of the size field, which Close needs; the chunk's header starts 4 bytes
  // earlier. A form code counts toward the size.
  uint64_t Open(const char* id, const char* form = nullptr) {
    Code(id);
    const uint64_t at = Pos();
    U32(0);
    if (form != nullptr) Code(form);
    return at;
  }
  // Returns to the end after the patch, or the next write would land on the data behind the
  // patched field.
  void PatchU32(uint64_t at, uint32_t v) {
    const uint64_t end = Pos();
    f.seekp(static_cast<std::streamoff>(at));
    U32(v);
    f.seekp(static_cast<std::streamoff>(end));
  }
  void PatchU64(uint64_t at, uint64_t v) {
    PatchU32(at, static_cast<uint32_t>(v));
    PatchU32(at + 4, static_cast<uint32_t>(v >> 32));
  }
  // The size leaves out the chunk's own pad byte: 101 bytes of data get size 101 but fill 102, and
  // the enclosing list counts all 102. Sizes are cut to 32 bits.
  void Close(uint64_t at) {
    const uint64_t size = Pos() - at - 4;
    PatchU32(at, static_cast<uint32_t>(size));
    if (size % 2 != 0) Bytes("", 1);  // chunks start on even offsets
  }
  // A JUNK chunk whose data is left as a hole.
  void Hole(uint64_t bytes) {
    const uint64_t at = Open("JUNK");
    f.seekp(static_cast<std::streamoff>(bytes), std::ios::cur);
    Close(at);
  }
  void Junk(uint32_t bytes) {
    const uint64_t at = Open("JUNK");
    const std::vector<uint8_t> zeros(bytes, 0);
    Bytes(zeros.data(), zeros.size());
    Close(at);
  }
};

struct Written {
  char id[5];
  uint32_t flags;
  uint64_t header;  // offset of the chunk header
  uint32_t size;
};

}  // namespace

bool WriteTestAvi(const std::string& path, const TestAviLayout& layout, int width, int height,
                  const std::vector<std::vector<uint8_t>>& frames) {
  RiffOut o;
  o.f.open(path, std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
  if (!o.f) return false;
  const bool openDml = layout.framesPerRiffPart > 0;
  const size_t perPart = openDml ? static_cast<size_t>(layout.framesPerRiffPart) : std::max<size_t>(frames.size(), 1);
  // Rounds up: 7 frames at 3 per part give 3 parts. No frames still give one part, and perPart is
  // then at least 1, so nothing divides by zero.
  const size_t parts = std::max<size_t>(1, (frames.size() + perPart - 1) / perPart);
  const char* video = layout.audio ? "01dc" : "00dc";
  const char* videoIndex = layout.audio ? "ix01" : "ix00";
  uint32_t largest = 0;
  for (const auto& frame : frames) largest = std::max(largest, static_cast<uint32_t>(frame.size()));

  const uint64_t riff = o.Open("RIFF", "AVI ");
  const uint64_t hdrl = o.Open("LIST", "hdrl");
  const uint64_t avih = o.Open("avih");
  // Microseconds per frame: rate 15 and scale 1 give 66666. The rate must not be 0, and a scale
  // above 4294 overflows the 32-bit product.
  o.U32(1000000 * layout.scale / layout.rate);
  o.U32(0);
  o.U32(0);
  o.U32(layout.idx1 ? 0x10 : 0);
  // Counts only the first part's frames in an OpenDML file; the total goes into the stream header
  // and dmlh.
  o.U32(static_cast<uint32_t>(openDml ? std::min(frames.size(), perPart) : frames.size()));
  o.U32(0);
  o.U32(layout.audio ? 2 : 1);
  o.U32(largest);
  o.U32(static_cast<uint32_t>(width));
  o.U32(static_cast<uint32_t>(height));
  for (int i = 0; i < 4; ++i) o.U32(0);
  o.Close(avih);
  if (layout.audio) {
    const uint64_t strl = o.Open("LIST", "strl");
    const uint64_t strh = o.Open("strh");
    o.Code("auds");
    o.U32(0);
    for (int i = 0; i < 3; ++i) o.U32(0);
    o.U32(1);
    o.U32(8000);
    o.U32(0);
    o.U32(static_cast<uint32_t>(frames.size() * 100));
    o.U32(0);
    o.U32(0xFFFFFFFF);
    o.U32(1);
    for (int i = 0; i < 2; ++i) o.U32(0);
    o.Close(strh);
    const uint64_t strf = o.Open("strf");  // WAVEFORMATEX: 8 kHz mono 8-bit PCM
    o.U16(1);
    o.U16(1);
    o.U32(8000);
    o.U32(8000);
    o.U16(1);
    o.U16(8);
    o.U16(0);
    o.Close(strf);
    o.Close(strl);
  }
  const uint64_t strl = o.Open("LIST", "strl");
  const uint64_t strh = o.Open("strh");
  o.Code("vids");
  o.Code(layout.handler);
  for (int i = 0; i < 3; ++i) o.U32(0);
  o.U32(layout.scale);
  o.U32(layout.rate);
  o.U32(0);
  o.U32(static_cast<uint32_t>(frames.size()));
  o.U32(largest);
  o.U32(0xFFFFFFFF);
  o.U32(0);
  o.U16(0);
  o.U16(0);
  o.U16(static_cast<uint32_t>(width));
  o.U16(static_cast<uint32_t>(height));
  o.Close(strh);
  const uint64_t strf = o.Open("strf");
  o.U32(40);
  o.U32(static_cast<uint32_t>(width));
  o.U32(static_cast<uint32_t>(height));
  o.U16(1);
  o.U16(16);
  o.Code(layout.compression);
  o.U32(static_cast<uint32_t>(width * height * 2));
  for (int i = 0; i < 4; ++i) o.U32(0);
  o.Close(strf);
  uint64_t superEntries = 0;
  if (openDml) {
    const uint64_t indx = o.Open("indx");
    o.U16(4);
    o.Bytes("\0\0", 2);  // bIndexSubType 0, bIndexType AVI_INDEX_OF_INDEXES
    o.U32(static_cast<uint32_t>(parts));
    o.Code(video);
    for (int i = 0; i < 3; ++i) o.U32(0);
    // Start of the 16-byte entries, each a 64-bit offset, a size and a frame count, patched once
    // the part's index is written.
    superEntries = o.Pos();
    for (size_t p = 0; p < parts; ++p) o.U64(0), o.U32(0), o.U32(0);
    o.Close(indx);
  }
  o.Close(strl);
  if (openDml) {
    const uint64_t odml = o.Open("LIST", "odml");
    const uint64_t dmlh = o.Open("dmlh");
    o.U32(static_cast<uint32_t>(frames.size()));
    for (int i = 0; i < 60; ++i) o.U32(0);
    o.Close(dmlh);
    o.Close(odml);
  }
  o.Close(hdrl);
  if (layout.junk) o.Junk(1000);  // padding to a sector boundary, as capture programs do

  std::vector<Written> index;
  size_t next = 0;
  uint64_t part = riff;
  uint64_t firstMovi = 0;
  for (size_t p = 0; p < parts; ++p) {
    if (p > 0) part = o.Open("RIFF", "AVIX");
    const uint64_t movi = o.Open("LIST", "movi");
    if (p == 0) firstMovi = movi + 4;
    if (layout.gapPerRiffPart > 0) o.Hole(layout.gapPerRiffPart);
    std::vector<std::pair<uint64_t, uint32_t>> partFrames;  // data offset, size
    uint64_t rec = 0;
    const size_t end = std::min(frames.size(), next + perPart);
    for (size_t i = next; i < end; ++i) {
      // Counted from the start of the part, so a group never spans two parts: 5 frames in a part
      // at 2 per group give groups of 2, 2 and 1.
      const size_t inPart = i - next;
      if (layout.framesPerRecList > 0 && inPart % static_cast<size_t>(layout.framesPerRecList) == 0) {
        if (rec != 0) o.Close(rec);
        if (p == 0) index.push_back({"rec ", 0x01, o.Pos(), 0});
        rec = o.Open("LIST", "rec ");
      }
      if (layout.audio) {
        const uint64_t at = o.Pos();
        const uint64_t chunk = o.Open("00wb");
        const std::vector<uint8_t> sound(101, 0x80);  // odd: a pad byte follows
        o.Bytes(sound.data(), sound.size());
        o.Close(chunk);
        if (p == 0) index.push_back({"00wb", 0x10, at, 101});
      }
      const uint64_t at = o.Pos();
      const uint64_t chunk = o.Open(video);
      o.Bytes(frames[i].data(), frames[i].size());
      o.Close(chunk);
      // Skips the 8 header bytes: the standard index points at the data, idx1 at the header.
      partFrames.push_back({at + 8, static_cast<uint32_t>(frames[i].size())});
      if (p == 0) index.push_back({"", 0x10, at, static_cast<uint32_t>(frames[i].size())});
      std::copy(video, video + 5, index.back().id);
      if (layout.junk && !layout.audio && i % 2 == 1) o.Junk(static_cast<uint32_t>(17 + i));
    }
    // The last group must end here, or the ix## chunk would land inside the 'rec ' list.
    if (rec != 0) o.Close(rec);
    if (openDml) {
      const uint64_t ix = o.Pos();
      const uint64_t chunk = o.Open(videoIndex);
      o.U16(2);
      o.Bytes("\0\1", 2);  // bIndexSubType 0, bIndexType AVI_INDEX_OF_CHUNKS
      o.U32(static_cast<uint32_t>(partFrames.size()));
      o.Code(video);
      const uint64_t base = movi + 4;
      o.U64(base);
      o.U32(0);
      for (const auto& [data, size] : partFrames) {
        // Relative to the 'movi' code: a first frame right behind it has its data at 4 + 8 = 12.
        // The 64-bit base lets these 32-bit offsets serve parts beyond 4 GB.
        o.U32(static_cast<uint32_t>(data - base));
        o.U32(size);
      }
      o.Close(chunk);
      o.PatchU64(superEntries + p * 16, ix);
      // Covers the header too, so the chunk must be closed first: 3 frames give 8 + 24 + 3 * 8 =
      // 56.
      o.PatchU32(superEntries + p * 16 + 8, static_cast<uint32_t>(o.Pos() - ix));
      o.PatchU32(superEntries + p * 16 + 12, static_cast<uint32_t>(partFrames.size()));
    }
    o.Close(movi);
    if (p == 0 && layout.idx1) {
      const uint64_t idx1 = o.Open("idx1");
      for (const Written& w : index) {
        o.Code(w.id);
        o.U32(w.flags);
        o.U32(static_cast<uint32_t>(layout.idx1FromFileStart ? w.header : w.header - firstMovi));
        o.U32(w.size);
      }
      o.Close(idx1);
    }
    o.Close(part);
    next = end;
  }
  o.f.close();
  // Stream errors stick, so this one check covers the writes, the seeks and the final flush.
  return !o.f.fail();
}
