// Writes the seed corpus of each fuzz target into <fuzz folder>/<target>/corpus: small real
// camera frames (libjpeg-turbo through the test image source), the "KWJ6" samples the capture
// driver delivers, packet streams as the camera sends them, and INF files of both uninstallers.
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "decoder/defect_fix.h"
#include "decoder/frame_format.h"
#include "fuzz/decode_frame/decode_frame_input.h"
#include "fuzz/decompress/decompress_input.h"
#include "fuzz/inf_scan/inf_scan_input.h"
#include "fuzz/packets/packets_input.h"
#include "tools/framesource/camera_frame_source.h"
#include "tools/framesource/picture.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

// Set once by main, before the first Save; each output path is resolved below it.
fs::path gRoot;
int gWritten = 0;

// Opening the file truncates it, so another run with the same folder replaces the seeds instead of
// adding to them. Names must be unique within a target, since a second seed of the same name would
// replace the first and still be counted.
void Save(const std::string& target, const std::string& name, const Bytes& bytes) {
  const fs::path folder = gRoot / target / "corpus";
  fs::create_directories(folder);
  std::ofstream(folder / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                       static_cast<std::streamsize>(bytes.size()));
  gWritten += 1;
}

// The two vectors must be different objects, because inserting a vector's own range into itself is
// undefined.
void Append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }
// Low byte first, and bits above the requested width are dropped: 0x1234 in 3 bytes becomes 34 12
// 00. The width may be at most 4, as a shift by 32 bits or more is undefined here.
void AppendLe(Bytes& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Ends the program when the encoder fails, so callers can use the result without a check.
Bytes Frame(const Picture& picture, int set) {
  EncodedFrame encoded;
  std::string error;
  if (!EncodeCameraFrame(picture, set, &encoded, &error)) {
    std::fprintf(stderr, "fuzz_seeds: %s\n", error.c_str());
    std::exit(1);
  }
  return encoded.cameraFrame;
}

// Gives the position of the first entry with this size. The targets select sizes by table index,
// so looking it up here keeps the seeds right when a table is reordered. A size that is missing
// stops the program rather than giving a seed for some other size.
template <typename T, size_t N>
int IndexOf(const T (&table)[N], int width, int height) {
  for (size_t i = 0; i < N; ++i)
    if (table[i].width == width && table[i].height == height) return static_cast<int>(i);
  std::fprintf(stderr, "fuzz_seeds: no size %dx%d\n", width, height);
  std::exit(1);
}

// A defect list that is on: two median and one ring entry, radius 2 for chroma.
Bytes ActiveDefectList(int width, int height) {
  Bytes list(kDefectListSize, 0);
  // Writes a 16-bit field, low byte first. Fields that are not written keep the zero from the
  // list's construction.
  auto put = [&](uint32_t at, uint32_t v) {
    list[at] = static_cast<uint8_t>(v);
    list[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  put(kDefectListSizeOffset, kDefectListSize);
  // The counts in this word, 2 and 1 << 5, must agree with the entries below: two plain ones and
  // one marked kDefectMethodRing.
  put(kDefectListFlagsOffset, kDefectFlagEnable | kDefectFlagChromaRadius2 | 2 | (1 << 5));
  put(kDefectListReferenceWidthOffset, static_cast<uint32_t>(width));
  put(kDefectListReferenceHeightOffset, static_cast<uint32_t>(height));
  // Each entry takes 4 bytes, x then y. For 320 x 240 they are (10, 12), (160, 120) and (317,
  // 238); the last one carries the ring method in the same word as its x.
  put(kDefectListEntriesOffset + 0, 10);
  put(kDefectListEntriesOffset + 2, 12);
  put(kDefectListEntriesOffset + 4, static_cast<uint32_t>(width / 2));
  put(kDefectListEntriesOffset + 6, static_cast<uint32_t>(height / 2));
  put(kDefectListEntriesOffset + 8, kDefectMethodRing | static_cast<uint32_t>(width - 3));
  put(kDefectListEntriesOffset + 10, static_cast<uint32_t>(height - 2));
  return list;
}

void DecodeFrameSeeds(const Bytes& f160, const Bytes& f320, const Bytes& f640) {
  using namespace fuzz_decode;
  struct Seed {
    const char* name;
    const Bytes* frame;
    int sw, sh;
    std::vector<std::array<int, 5>> decodes;  // output w, h, FourCC index, gamma, flags
  };
  const std::vector<Seed> seeds = {
      {"rgb24-320-direct-then-gamma", &f320, 320, 240, {{320, 240, 0, 0, kStoreFrameLength}, {320, 240, 0, 3, 0}}},
      {"i420-320-shrink-stretch", &f320, 320, 240, {{160, 120, 1, 0, 0}, {176, 144, 2, 5, kUseDefectList}, {352, 288, 1, 0, 0}}},
      {"rgb24-320-scaled-defects", &f320, 320, 240, {{240, 180, 0, 1, kUseDefectList}, {176, 144, 0, 9, 0}}},
      {"rgb24-160-to-128", &f160, 160, 112, {{128, 96, 0, 0, 0}, {128, 96, 1, 2, kUseDefectList}}},
      {"i420-640-defects", &f640, 640, 480, {{640, 480, 1, 4, kUseDefectList}, {640, 480, 0, 0, 0}}},
  };
  for (const Seed& s : seeds) {
    Bytes in;
    // The count is stored less one, so two decodes give 1. A seed needs at least one decode, as an
    // empty list would wrap to 255.
    in.push_back(static_cast<uint8_t>(s.decodes.size() - 1));
    for (const auto& d : s.decodes) {
      in.push_back(static_cast<uint8_t>(IndexOf(kFuzzSourceSizes, s.sw, s.sh)));
      in.push_back(static_cast<uint8_t>(IndexOf(kFuzzOutputSizes, d[0], d[1])));
      in.push_back(static_cast<uint8_t>(d[2]));
      in.push_back(static_cast<uint8_t>(d[3]));
      in.push_back(static_cast<uint8_t>(d[4]));
    }
    // The list follows the last decode record and is written even when no decode has
    // kUseDefectList, so the frame always starts at the same distance from the records.
    Append(in, ActiveDefectList(s.sw, s.sh));
    Append(in, *s.frame);
    Save("decode_frame", s.name, in);
  }
}

// The sample the capture driver delivers for a camera frame: header, then the frame.
Bytes Sample(const Bytes& frame, uint8_t gamma, const Bytes* defectList) {
  Bytes sample(kFrameHeaderSize + frame.size());
  // The frame is shared by several seeds, so the call gets a copy of its own through the non-const
  // pointer.
  Bytes copy = frame;
  DeliverCompressedFrame(copy.data(), static_cast<uint32_t>(copy.size()), gamma, 0, sample.data(),
                         static_cast<uint32_t>(sample.size()));
  // This has to follow the delivery, which fills the sample; the list then replaces what the
  // header holds at that offset.
  if (defectList != nullptr) std::memcpy(&sample[kFrameHeaderDefectListOffset], defectList->data(), kDefectListSize);
  return sample;
}

void DecompressSeeds(const Bytes& f160, const Bytes& f320, const Bytes& f640) {
  using namespace fuzz_decompress;
  // Turns a message into its index in kMessages, which is what the input's first byte selects.
  auto message = [](UINT m) {
    for (size_t i = 0; i < sizeof kMessages / sizeof kMessages[0]; ++i)
      if (kMessages[i] == m) return static_cast<uint8_t>(i);
    std::exit(1);
  };
  // Appends one call in the order decompress_input.h gives: six single bytes and a 3-byte length,
  // together kCallHeadSize, then the sample. An empty sample still writes its length, 0.
  auto call = [&](Bytes& in, UINT m, int w, int h, uint8_t outVariant, uint8_t rect, const Bytes& sample) {
    in.push_back(message(m));
    in.push_back(static_cast<uint8_t>(IndexOf(kSizes, w, h)));
    in.push_back(0);  // 16-bit "KWJ6", image size = the sample's length
    // The output size choice, which is not used because no seed sets kOutOwnSize; the output takes
    // the input's size.
    in.push_back(0);
    in.push_back(outVariant);
    in.push_back(rect);
    AppendLe(in, static_cast<uint32_t>(sample.size()), 3);
    Append(in, sample);
  };
  const Bytes defects = ActiveDefectList(320, 240);
  const Bytes s320 = Sample(f320, 0, nullptr), s320g = Sample(f320, 12, &defects);
  const Bytes s160 = Sample(f160, 2, nullptr), s640 = Sample(f640, 0, nullptr);
  Bytes a;
  // The size in a call is that of the formats, not of the coded picture: here a 320 x 240 sample
  // is asked for at 176 x 144, then the next call asks for 320 x 240.
  call(a, ICM_DECOMPRESS, 176, 144, 0, 0, s320g);
  call(a, ICM_DECOMPRESS, 320, 240, 0, 0, s320);
  Save("decompress", "decompress-176-then-320", a);
  Bytes b;
  call(b, ICM_DECOMPRESS_QUERY, 160, 120, 0, 0, {});
  call(b, ICM_DECOMPRESS_BEGIN, 160, 120, 0, 0, {});
  call(b, ICM_DECOMPRESSEX, 160, 120, 0, 0, s320g);
  call(b, ICM_DECOMPRESSEX, 352, 288, 0, 0, s320);
  call(b, ICM_DECOMPRESS_END, 160, 120, 0, 0, {});
  Save("decompress", "begin-ex-160-352-end", b);
  Bytes c;
  call(c, ICM_DECOMPRESS_GET_FORMAT, 128, 96, kOutNoHeader, 0, {});
  call(c, ICM_DECOMPRESS, 128, 96, 0, 0, s160);
  // 8 << 3 is 64, which leaves the three rectangle bits clear and only selects the buffer sizes.
  call(c, ICM_GETSTATE, 128, 96, 0, 8 << kRectBufferShift, {});
  Save("decompress", "format-128-state", c);
  Bytes d;
  call(d, ICM_DECOMPRESS, 640, 480, 0, 0, s640);
  Save("decompress", "decompress-640", d);
}

// A camera frame as the op stream of the packet target: its marker, then its data packets in
// sequence, cut as the camera cuts them for packet size P.
void AppendFramePackets(Bytes& in, const Bytes& frame, uint16_t p, uint8_t frameType = 0) {
  using namespace fuzz_packets;
  // Marker: 0xFF 0x01, then frame bytes 1 to 14 (frame byte 6, packet byte 7, is the frame
  // type), then data from frame byte 15 on.
  Bytes head(frame.begin() + 1, frame.begin() + 15);
  // The copy starts at frame byte 1, so index 5 is frame byte 6.
  head[5] = frameType;
  in.push_back(kOpMarker);
  Append(in, head);
  size_t at = 15;
  // Two marker bytes, 14 head bytes and P - 16 data bytes fill the packet: for P = 1023 that is
  // 1007 bytes, frame bytes 15 to 1021. P must be at least 16, or the subtraction wraps.
  const size_t first = p - 16u;
  in.insert(in.end(), frame.begin() + static_cast<long>(at), frame.begin() + static_cast<long>(std::min(frame.size(), at + first)));
  // The target reads a full packet's worth of bytes for this op. Without the zeros a short frame
  // would make it take the following op bytes as packet data.
  if (frame.size() < at + first) in.resize(in.size() + (at + first - frame.size()), 0);
  at += first;
  while (at < frame.size()) {
    in.push_back(kOpNextData);
    // The target puts the sequence number in front itself, so an op carries P - 1 bytes, 1022 for
    // P = 1023. The last one is padded for the same reason as the marker packet.
    const size_t n = std::min<size_t>(p - 1u, frame.size() - at);
    in.insert(in.end(), frame.begin() + static_cast<long>(at), frame.begin() + static_cast<long>(at + n));
    if (n < p - 1u) in.resize(in.size() + (p - 1u - n), 0);
    at += n;
  }
}

int PacketSizeIndex(uint16_t p) {
  using namespace fuzz_packets;
  for (size_t i = 0; i < sizeof kPacketSizes / sizeof kPacketSizes[0]; ++i)
    if (kPacketSizes[i] == p) return static_cast<int>(i);
  std::exit(1);
}

void PacketSeeds(const Bytes& f320a, const Bytes& f320b, const Bytes& f640) {
  using namespace fuzz_packets;
  // Entries of the offered table: 0 "I420" 320 x 240, 4 "I420" 352 x 288, 8 RGB24 240 x 180,
  // 9 RGB24 320 x 240, 11 RGB24 640 x 480, 13 "KWJ6" 176 x 144.
  struct Stream {
    const char* name;
    uint8_t entry;
    uint16_t packet;
    uint8_t session;
    const Bytes* frames[2];
  };
  const Stream streams[] = {
      {"entry0-two-frames-p1023", 0, 1023, kSessionSnapshot, {&f320a, &f320b}},
      {"entry4-two-frames-p512", 4, 512, 0, {&f320a, &f320b}},
      {"entry8-two-frames-p1023", 8, 1023, kSessionStillShoot, {&f320b, &f320a}},
      {"entry9-two-frames-p256", 9, 256, kSessionSnapshot | kSessionNoFolder, {&f320a, &f320b}},
      {"entry11-640-p1023", 11, 1023, 0, {&f640, nullptr}},
      {"entry13-two-frames-p768", 13, 768, 0, {&f320a, &f320a}},
  };
  for (const Stream& s : streams) {
    // The final 0 means that no pool allocation is made to fail.
    Bytes in = {s.entry, static_cast<uint8_t>(PacketSizeIndex(s.packet)), s.session, 0};
    // Size choice 0 asks for a buffer of exactly the image size. The request is queued ahead of
    // the frame, so it is already waiting when the packets arrive.
    in.push_back(kOpRead);
    in.push_back(0);
    AppendFramePackets(in, *s.frames[0], s.packet);
    if (s.frames[1] != nullptr) {
      in.push_back(kOpRead);
      in.push_back(0);
      AppendFramePackets(in, *s.frames[1], s.packet);
    }
    in.push_back(kOpWorker);
    // Streams that get no still end here: those that ask for none, and the one whose snapshot
    // folder is missing. They finish with one more marker after the last frame.
    if (!(s.session & (kSessionSnapshot | kSessionStillShoot)) || (s.session & kSessionNoFolder)) {
      in.push_back(kOpMarker);
      in.resize(in.size() + s.packet - 2u, 0);
      Save("packets", s.name, in);
      continue;
    }
    // A still: its marker and floor(614415 / (P - 1)) data packets, then the next frame's marker.
    AppendFramePackets(in, Bytes(15, 0), s.packet, 4);
    // For P = 1023 this is 614415 / 1022, rounded down to 601. The target takes the count modulo
    // kMaxFill + 1, so P must be at least 151 for it to survive unchanged. The 15-byte frame above
    // adds only its marker packet, since nothing is left for data packets.
    const int stillPackets = static_cast<int>(614415 / (s.packet - 1u));
    in.push_back(kOpFill);
    AppendLe(in, static_cast<uint32_t>(stillPackets), 2);
    // The next marker ends the still; the worker then finds it captured.
    in.push_back(kOpMarker);
    in.resize(in.size() + s.packet - 2u, 0);
    in.push_back(kOpWorker);
    in.push_back(kOpWorker);
    Save("packets", s.name, in);
  }
}

std::string Crlf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  return text;
}

void InfSeeds() {
  using namespace fuzz_inf;
  // Only the final file may be passed as last: it has no length and takes the rest of the input.
  // The others must fit a 16-bit length, and the number of calls must match the count byte, which
  // holds the number of files less one.
  auto file = [](Bytes& in, uint8_t choice, const std::string& content, bool last) {
    in.push_back(choice);
    if (!last) AppendLe(in, static_cast<uint32_t>(content.size()), 2);
    in.insert(in.end(), content.begin(), content.end());
  };
  // The first line is 52 characters long, the length the target compares with the marker line. The
  // hardware id appears twice, in a commented-out model line and in a live one with a suffix.
  const std::string camera = Crlf({"; ZR415 INF file for functionality of Digital Camera", "[Version]",
                                   "Signature=\"$Windows NT$\"", "Class=Image", "[Manufacturer]", "%KW%=KW.Models",
                                   "; a comment", "Other=Other.Models", "[Other.Models]", "%Pad%=Pad,USB\\VID_1234&PID_0001",
                                   "[KW.Models]", "; %Old%=Old,USB\\VID_0E5D&PID_0415",
                                   "%Cam%=Cam,USB\\VID_0E5D&PID_0415&MI_00", "[Strings]", "KW=\"KW\""});
  // An INF for a different device, which the clean-up has to keep.
  const std::string other = Crlf({"[Version]", "Signature=\"$Chicago$\"", "[Manufacturer]", "Acme=Acme, NTx86",
                                  "[Acme, NTx86]", "Scanner=Install,USB\\VID_04A9&PID_2206"});
  std::string utf16 = "\xFF\xFE";
  // The text is plain ASCII, so a zero after each character makes it little-endian UTF-16,
  // matching the byte order mark in front.
  for (char c : camera) {
    utf16.push_back(c);
    utf16.push_back('\0');
  }
  std::string longSection = "[Manufacturer]\r\n";
  // Of the 60 model sections named, only the last exists, so the camera is found only by following
  // the list to its end. Its id is in lower case, which also exercises the comparison without
  // regard to case.
  for (int i = 0; i < 60; ++i) longSection += "Maker" + std::to_string(i) + "=Models" + std::to_string(i) + "\r\n";
  longSection += "[Models59]\r\nCam=Cam,usb\\vid_0e5d&pid_0415\r\n";
  Bytes a = {1};
  file(a, 0, camera, false);
  file(a, 2, other, true);
  Save("inf_scan", "camera-and-other", a);
  Bytes b = {0};
  file(b, 4, utf16, true);
  Save("inf_scan", "utf16-other-folder", b);
  Bytes c = {2};
  file(c, 1, longSection, false);
  // 60 characters are the first line, its line end and "[Versi": the opening of a camera INF
  // without any hardware id. This file becomes oem12.inf and the next one oem10.inf, so the search
  // by number meets the later file first.
  file(c, 3, camera.substr(0, 60), false);
  file(c, 6, camera, true);
  Save("inf_scan", "long-manufacturer-short-marker", c);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds FUZZ_FOLDER\n");
    return 2;
  }
  // Must come before the seed functions, which all write through Save.
  gRoot = argv[1];
  const Bytes f160 = Frame(MakeScene(160, 112), 3);
  const Bytes f320a = Frame(MakeScene(320, 240), 3);
  // Another picture and another set than the first 320 x 240 frame, so that the two frames of a
  // packet stream differ.
  const Bytes f320b = Frame(MakeGradient(320, 240), 1);
  const Bytes f640 = Frame(MakeGradient(640, 480), 0);
  DecodeFrameSeeds(f160, f320a, f640);
  DecompressSeeds(f160, f320a, f640);
  PacketSeeds(f320a, f320b, f640);
  InfSeeds();
  std::printf("fuzz_seeds: wrote %d seed inputs\n", gWritten);
  return 0;
}
