// The block decoder against a second decoder written once more from the frame format's rules,
// plainly and bit by bit: codes resolved by searching libjpeg-turbo's own standard Huffman tables
// (no look-up tables of ours), the reader consuming exactly the fields the rules name with the
// end rule before each consumption, the transform on plain ints wrapped after every step, the
// in-decoder colour conversion by its floor formulas. Real frames from libjpeg-turbo, frames
// with flipped bits or cut lengths, and random bytes must give the same result and the same
// bytes in the working frame buffer (also the macroblocks placed before a failure).
//
// Also: DecodeFrame over random frames, sizes, formats and settings, each output buffer exactly
// as large as its format says, so the sanitizer build sees any access outside it.
#include <gtest/gtest.h>

#include <jpeglib.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "decoder/decode_frame.h"
#include "decoder/defect_fix.h"
#include "decoder/frame_format.h"
#include "decoder/gamma.h"
#include "decoder/quant_tables.h"
#include "tests/decoder/counting_allocator.h"
#include "tests/decoder/decode_fixture.h"
#include "tests/decoder/reference_idct.h"
#include "tools/framesource/camera_frame_source.h"

namespace {

// --- The second decoder ------------------------------------------------------------------------

// One standard Huffman table from libjpeg-turbo's defaults, in canonical form: the codes of
// length L are first[L], first[L] + 1, ... for count[L] codes, in libjpeg's symbol order.
struct CodeTable {
  uint32_t first[17] = {};
  int count[17] = {};
  int offset[17] = {};
  int symbols[256] = {};
  bool Find(int length, uint32_t code, int* s) const {
    if (code < first[length] || code - first[length] >= static_cast<uint32_t>(count[length])) return false;
    *s = symbols[offset[length] + static_cast<int>(code - first[length])];
    return true;
  }
  // The symbol of the code of minLength to maxLength bits that begins the `bits`-bit string s,
  // or -1 with *length 0.
  int Prefix(uint32_t s, int bits, int minLength, int maxLength, int* length) const {
    for (int l = minLength; l <= maxLength; ++l) {
      int symbol;
      if (Find(l, s >> (bits - l), &symbol)) {
        *length = l;
        return symbol;
      }
    }
    *length = 0;
    return -1;
  }
};

CodeTable FromLibjpeg(const JHUFF_TBL* t) {
  CodeTable table;
  uint32_t code = 0;
  int k = 0;
  for (int length = 1; length <= 16; ++length) {
    table.first[length] = code;
    table.count[length] = t->bits[length];
    table.offset[length] = k;
    for (int i = 0; i < t->bits[length]; ++i, ++k) table.symbols[k] = t->huffval[k];
    code = (code + t->bits[length]) << 1;
  }
  return table;
}

struct StandardTables {
  CodeTable lumaDc, chromaDc, lumaAc, chromaAc;
  StandardTables() {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    cinfo.in_color_space = JCS_RGB;
    cinfo.input_components = 3;
    jpeg_set_defaults(&cinfo);
    lumaDc = FromLibjpeg(cinfo.dc_huff_tbl_ptrs[0]);
    chromaDc = FromLibjpeg(cinfo.dc_huff_tbl_ptrs[1]);
    lumaAc = FromLibjpeg(cinfo.ac_huff_tbl_ptrs[0]);
    chromaAc = FromLibjpeg(cinfo.ac_huff_tbl_ptrs[1]);
    jpeg_destroy_compress(&cinfo);
  }
};

const StandardTables& Tables() {
  static const StandardTables tables;
  return tables;
}

// The bit reader exactly as the rules state it; bytes beyond the caller's buffer read as zero.
struct Reader {
  const uint8_t* start;
  uint32_t length, readable;
  uint32_t position = 0;  // bytes fetched
  uint32_t window = 0;
  int valid = 0;

  uint32_t Byte(uint32_t i) const { return i < readable ? start[i] : 0; }
  void Prime() {
    window = Byte(0) << 24 | Byte(1) << 16 | Byte(2) << 8 | Byte(3);
    position = 4;
    valid = 32;
  }
  uint32_t Peek(int n) const { return window >> (32 - n); }
  bool Read(int n, uint32_t* value) {
    if (static_cast<uint64_t>(position) >= static_cast<uint64_t>(length) + 4) return false;
    *value = n == 0 ? 0 : window >> (32 - n);
    window = n == 0 ? window : window << n;
    valid -= n;
    if (valid < 16) {
      const uint32_t w = Byte(position) << 8 | Byte(position + 1);
      position += 2;
      window |= w << (16 - valid);
      valid += 16;
    }
    return true;
  }
  bool Skip(int n) {
    uint32_t unused;
    return Read(n, &unused);
  }
};

int Extend(uint32_t m, int s) {
  if (s == 0) return 0;
  return m >= (1u << (s - 1)) ? static_cast<int>(m) : static_cast<int>(m) - ((1 << s) - 1);
}

// T.81 Figure A.6, typed out.
constexpr int kZigZagOrder[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                  12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                  35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                  58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Resolves the rest of a long code bit by bit: `code` holds the `length` bits consumed so far.
bool SearchLong(Reader& r, const CodeTable& table, int length, uint32_t code, int* symbol) {
  for (;; ++length) {
    if (length > 16) return false;
    if (table.Find(length, code, symbol)) return true;
    uint32_t bit;
    if (!r.Read(1, &bit)) return false;
    code = code << 1 | bit;
  }
}

bool StoreRunSize(Reader& r, int symbol, int& k, int16_t* block) {
  k += symbol >> 4;
  uint32_t m;
  if (!r.Read(symbol & 15, &m)) return false;
  block[k > 63 ? 63 : kZigZagOrder[k]] = static_cast<int16_t>(Extend(m, symbol & 15));
  ++k;
  return true;
}

// The magnitude bits of a DC category, added to the predictor, whose low 16 bits are the DC value.
bool AddDcDifference(Reader& r, int category, int32_t& predictor, int16_t* block) {
  if (category != 0) {
    uint32_t m;
    if (!r.Read(category, &m)) return false;
    predictor += Extend(m, category);
  }
  block[0] = static_cast<int16_t>(predictor);
  return true;
}

bool LumaBlock(Reader& r, int32_t& predictor, int16_t* block) {
  const StandardTables& t = Tables();
  int length, category;
  const uint32_t eight = r.Peek(8);
  if (eight == 0xFF) {
    category = 11, length = 9;
  } else {
    category = t.lumaDc.Prefix(eight, 8, 2, 8, &length);
    if (category < 0) ADD_FAILURE() << "no luma DC code under " << eight;
  }
  if (!r.Skip(length)) return false;
  if (!AddDcDifference(r, category, predictor, block)) return false;
  int k = 1;
  while (k < 64) {
    const uint32_t two = r.Peek(2);
    uint32_t v;
    if (two == 0) {
      if (!r.Read(3, &v)) return false;
      block[kZigZagOrder[k++]] = static_cast<int16_t>(v & 1 ? 1 : -1);
      continue;
    }
    if (two == 1) {
      static constexpr int kValues[4] = {-3, -2, 2, 3};
      if (!r.Read(4, &v)) return false;
      block[kZigZagOrder[k++]] = static_cast<int16_t>(kValues[v & 3]);
      continue;
    }
    int symbol;
    if (r.Peek(5) != 31) {
      symbol = t.lumaAc.Prefix(r.Peek(7), 7, 3, 7, &length);
      if (symbol < 0) ADD_FAILURE() << "no luma AC code under " << r.Peek(7);
      if (!r.Skip(length)) return false;
      if (symbol == 0) return true;  // end of block
    } else {
      symbol = t.lumaAc.Prefix(r.Peek(10), 10, 8, 10, &length);
      if (symbol >= 0) {
        if (!r.Skip(length)) return false;
      } else {
        uint32_t code;
        if (!r.Read(11, &code)) return false;
        if (!SearchLong(r, t.lumaAc, 11, code, &symbol)) return false;
      }
    }
    if (!StoreRunSize(r, symbol, k, block)) return false;
  }
  return k == 64;
}

bool ChromaBlock(Reader& r, int32_t& predictor, int16_t* block) {
  const StandardTables& t = Tables();
  int length, category;
  if (r.Peek(4) != 15) {
    category = t.chromaDc.Prefix(r.Peek(4), 4, 2, 4, &length);
    if (category < 0) ADD_FAILURE() << "no chroma DC code under " << r.Peek(4);
    if (!r.Skip(length)) return false;
  } else {
    uint32_t code;
    if (!r.Read(5, &code)) return false;
    for (length = 5;; ++length) {
      if (length > 11) return false;
      if (t.chromaDc.Find(length, code, &category)) break;
      uint32_t bit;
      if (!r.Read(1, &bit)) return false;
      code = code << 1 | bit;
    }
  }
  if (!AddDcDifference(r, category, predictor, block)) return false;
  int k = 1;
  while (k < 64) {
    if (r.Peek(2) == 0) return r.Skip(2);  // end of block
    int symbol = t.chromaAc.Prefix(r.Peek(6), 6, 2, 6, &length);
    if (symbol >= 0) {
      if (!r.Skip(length)) return false;
    } else {
      static constexpr int kStart[4] = {7, 7, 8, 9};  // for the six-bit prefixes 60 to 63
      const uint32_t six = r.Peek(6);
      if (six < 60) ADD_FAILURE() << "no chroma AC code under " << six;
      uint32_t code;
      if (!r.Read(kStart[six - 60], &code)) return false;
      if (!SearchLong(r, t.chromaAc, kStart[six - 60], code, &symbol)) return false;
    }
    if (!StoreRunSize(r, symbol, k, block)) return false;
  }
  return k == 64;
}

// The driver's multipliers by their formula, with the factors as they are stated.
void Multipliers(const uint8_t* base, int16_t* m) {
  static constexpr int64_t kA[8] = {65536, 90901, 85626, 77062, 65536, 51491, 35467, 18081};
  for (int j = 0; j < 64; ++j) m[j] = static_cast<int16_t>((((base[j] * kA[j % 8]) * 4 >> 16) * kA[j / 8]) >> 16);
}

int64_t FloorShift16(int64_t v) { return v >= 0 ? v / 65536 : -((-v + 65535) / 65536); }
uint8_t Clamp255(int64_t v) { return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255)); }

// Decodes into `frame` (planar: W x H planes back to back; RGB: bottom-up rows of 3W bytes),
// leaving the macroblocks before a failure in place.
bool ReferenceDecode(const uint8_t* stream, uint32_t length, uint32_t readable, int set, int width, int height,
                     bool rgb, std::vector<uint8_t>& frame) {
  int16_t luma[64], chroma[64];
  Multipliers(kQuantBaseTables.table[2 * set], luma);
  Multipliers(kQuantBaseTables.table[2 * set + 1], chroma);
  Reader r{stream, length, readable};
  r.Prime();
  int32_t predictors[3] = {};
  for (int y0 = 0; y0 < height; y0 += 16) {
    for (int x0 = 0; x0 < width; x0 += 16) {
      int16_t blocks[6][64] = {};
      for (int b = 0; b < 4; ++b) {
        if (!LumaBlock(r, predictors[0], blocks[b])) return false;
      }
      if (!ChromaBlock(r, predictors[1], blocks[4])) return false;
      if (!ChromaBlock(r, predictors[2], blocks[5])) return false;
      uint8_t samples[6][64];
      for (int b = 0; b < 6; ++b) ReferenceInverseDct(blocks[b], b < 4 ? luma : chroma, samples[b]);
      for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
          const int Y = samples[(y / 8) * 2 + x / 8][(y % 8) * 8 + x % 8];
          const int cb = samples[4][(y / 2) * 8 + x / 2], cr = samples[5][(y / 2) * 8 + x / 2];
          const int px = x0 + x, py = y0 + y;
          if (!rgb) {
            frame[py * width + px] = static_cast<uint8_t>(Y);
            if (x % 2 == 0 && y % 2 == 0) {
              frame[width * height + (py / 2) * (width / 2) + px / 2] = static_cast<uint8_t>(cb);
              frame[width * height * 5 / 4 + (py / 2) * (width / 2) + px / 2] = static_cast<uint8_t>(cr);
            }
            continue;
          }
          uint8_t* out = frame.data() + (height - 1 - py) * width * 3 + px * 3;
          out[0] = Clamp255(Y + FloorShift16(int64_t{cb - 128} * 116129));
          out[1] = Clamp255(Y - FloorShift16(int64_t{cb - 128} * 22554) - FloorShift16(int64_t{cr - 128} * 46802));
          out[2] = Clamp255(Y + FloorShift16(int64_t{cr - 128} * 91881));
        }
      }
    }
  }
  return true;
}

// --- The library's decoder on the same input ----------------------------------------------------

struct Library {
  CountingAllocator memory;
  DecoderState* state = nullptr;
  Library() {
    state = CreateDecoderState(kDriverVariant, memory.Get());
    EXPECT_TRUE(state != nullptr && AllocDecoderBuffers(*state));
  }
  ~Library() {
    FreeDecoderBuffers(*state);
    DestroyDecoderState(state);
    EXPECT_EQ(memory.live, 0);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
};

// Runs both decoders over one input and compares the result and the whole decoded area.
void ExpectSameDecode(Library& lib, const std::vector<uint8_t>& input, uint32_t length, int set, int width,
                      int height, bool rgb, const char* what) {
  SCOPED_TRACE(testing::Message() << what << " " << width << "x" << height << (rgb ? " rgb" : " planar") << " set "
                                  << set << " length " << length << " readable " << input.size());
  ASSERT_TRUE(SelectQuantSet(*lib.state, set));
  ASSERT_TRUE(SetDecodeGeometry(*lib.state, width, height, rgb ? kRgbLayout : kPlanarLayout));
  const size_t bytes = static_cast<size_t>(width) * height * (rgb ? 6 : 3) / 2;
  std::vector<uint8_t> expected(lib.state->workingFrame, lib.state->workingFrame + bytes);
  const bool expectedOk =
      ReferenceDecode(input.data(), length, static_cast<uint32_t>(input.size()), set, width, height, rgb, expected);
  std::vector<uint8_t> copy(bytes, 0x33);
  const bool ok = RunDecoder(*lib.state, input.data(), length, static_cast<uint32_t>(input.size()), copy.data(),
                             rgb ? kRgbDecoderKind : kPlanarDecoderKind);
  ASSERT_EQ(ok, expectedOk);
  ASSERT_EQ(0, std::memcmp(lib.state->workingFrame, expected.data(), bytes)) << "working frame";
  if (ok) {
    ASSERT_EQ(0, std::memcmp(copy.data(), expected.data(), bytes)) << "copy-out";
  }
}

// The compressed stream of a camera frame, in a buffer of exactly its own size.
std::vector<uint8_t> StreamOf(const EncodedFrame& f) {
  return std::vector<uint8_t>(f.cameraFrame.begin() + kCameraFrameStreamOffset, f.cameraFrame.end());
}

TEST(ReferenceDecode, RealFramesOfEverySetAndSize) {
  Library lib;
  struct Source {
    const char* name;
    int width, height, set;
  };
  const Source sources[] = {{"scene", 160, 112, 0}, {"edges", 160, 112, 1}, {"noise", 160, 112, 2},
                            {"gradient", 160, 112, 3}, {"scene", 320, 240, 2}, {"edges", 640, 480, 3}};
  for (const Source& s : sources) {
    EncodedFrame f;
    ASSERT_TRUE(EncodeCameraFrame(MakeNamedPicture(s.name, s.width, s.height, 7), s.set, &f));
    const std::vector<uint8_t> stream = StreamOf(f);
    const uint32_t stored = CameraFrameStreamLength(f.cameraFrame.data());
    for (bool rgb : {false, true}) {
      ExpectSameDecode(lib, stream, stored, s.set, s.width, s.height, rgb, s.name);
      // The data alone as the bound: still enough, as the reader stays within length + 4.
      ExpectSameDecode(lib, stream, static_cast<uint32_t>(stream.size()), s.set, s.width, s.height, rgb, s.name);
    }
  }
}

TEST(ReferenceDecode, DamagedFramesFailOrDecodeAlike) {
  Library lib;
  std::mt19937 random(2024);
  EncodedFrame frames[2];
  ASSERT_TRUE(EncodeCameraFrame(MakeScene(160, 112, 3), 3, &frames[0]));
  ASSERT_TRUE(EncodeCameraFrame(MakeEdges(160, 112), 0, &frames[1]));
  for (int trial = 0; trial < 250; ++trial) {
    const EncodedFrame& f = frames[trial % 2];
    std::vector<uint8_t> stream = StreamOf(f);
    uint32_t length = static_cast<uint32_t>(stream.size());
    switch (trial % 4) {
      case 0:  // flipped bits
      case 1: {
        const int flips = 1 + static_cast<int>(random() % 6);
        for (int i = 0; i < flips; ++i) stream[random() % stream.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
        break;
      }
      case 2:  // the bound cut anywhere, the data intact
        length = static_cast<uint32_t>(random() % (stream.size() + 8));
        break;
      case 3:  // the data cut anywhere, the bound beyond it
        stream.resize(random() % stream.size());
        length = static_cast<uint32_t>(stream.size() + random() % 64);
        break;
    }
    ExpectSameDecode(lib, stream, length, f.quantSet, 160, 112, trial % 3 == 0, "damaged");
    if (HasFatalFailure()) return;
  }
}

TEST(ReferenceDecode, RandomBytesFailOrDecodeAlike) {
  Library lib;
  std::mt19937 random(77);
  for (int trial = 0; trial < 1000; ++trial) {
    // Random bytes biased towards short codes now and then, so some streams run for a while.
    std::vector<uint8_t> stream(random() % 2500);
    const uint32_t bias = random() % 3;
    for (uint8_t& b : stream) {
      b = static_cast<uint8_t>(random());
      if (bias == 1) b &= static_cast<uint8_t>(random());
      if (bias == 2) b |= static_cast<uint8_t>(random() | random());
    }
    const uint32_t length =
        trial % 5 == 0 ? static_cast<uint32_t>(random()) : static_cast<uint32_t>(random() % (stream.size() + 20));
    ExpectSameDecode(lib, stream, length, static_cast<int>(random() % 4), 160, 112, trial % 2 == 1, "random");
    if (HasFatalFailure()) return;
  }
}

// The library's block decoder against the plain decoder over one input, at any size (a test
// decoder's line table over a frame filled beforehand): the same result and the same bytes in the
// whole frame, with the macroblocks placed before a failure.
void ExpectSameBlockDecode(TestDecoder& d, const std::vector<uint8_t>& input, uint32_t length, int set, int width,
                           int height, bool rgb) {
  SCOPED_TRACE(testing::Message() << width << "x" << height << (rgb ? " rgb" : " planar") << " set " << set
                                  << " length " << length << " readable " << input.size());
  d.SetGeometry(width, height, rgb ? kRgbLayout : kPlanarLayout);
  std::vector<uint8_t> expected = d.frame;
  const uint32_t readable = static_cast<uint32_t>(input.size());
  const bool expectedOk = ReferenceDecode(input.data(), length, readable, set, width, height, rgb, expected);
  ASSERT_EQ(d.Decode(input.data(), length, readable, rgb ? kRgbDecoderKind : kPlanarDecoderKind, set), expectedOk);
  ASSERT_EQ(0, std::memcmp(d.frame.data(), expected.data(), expected.size()));
}

// Every truncation of real frames: the stream cut after each byte count n, in a buffer of exactly
// n bytes (the sanitizer build sees any read beyond it), decoded once with the frame's stored
// length (the reader runs on into the zeros beyond the buffer) and once with n as the length.
// Success or failure and every byte of the frame are the plain decoder's; planar and RGB decoding
// take turns. The noise frame is long enough for its first macroblocks to be decoded without the
// end tests; the gradient frame has the camera's smallest size.
struct TruncatedSource {
  const char* name;
  int width, height, set;
};

void PrintTo(const TruncatedSource& s, std::ostream* out) {
  *out << s.name << " " << s.width << "x" << s.height << " set " << s.set;
}

class EveryTruncation : public testing::TestWithParam<TruncatedSource> {};

TEST_P(EveryTruncation, FailsOrDecodesAlike) {
  const TruncatedSource& s = GetParam();
  EncodedFrame f;
  ASSERT_TRUE(EncodeCameraFrame(MakeNamedPicture(s.name, s.width, s.height, 5), s.set, &f));
  const std::vector<uint8_t> stream = StreamOf(f);
  const uint32_t stored = CameraFrameStreamLength(f.cameraFrame.data());
  TestDecoder d;
  for (size_t n = 0; n <= stream.size(); ++n) {
    const std::vector<uint8_t> cut(stream.begin(), stream.begin() + static_cast<ptrdiff_t>(n));
    ExpectSameBlockDecode(d, cut, stored, s.set, s.width, s.height, n % 2 == 1);
    ExpectSameBlockDecode(d, cut, static_cast<uint32_t>(n), s.set, s.width, s.height, n % 2 == 0);
    if (HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(RealFrames, EveryTruncation,
                         testing::Values(TruncatedSource{"scene", 64, 48, 3}, TruncatedSource{"noise", 64, 48, 2},
                                         TruncatedSource{"gradient", 160, 112, 2}),
                         [](const testing::TestParamInfo<TruncatedSource>& info) { return info.param.name; });

// --- DecodeFrame over random input ---------------------------------------------------------------

TEST(DecodeFrameFuzz, RandomFramesSizesAndSettingsStayInsideTheirBuffers) {
  Library lib;
  std::mt19937 random(99);
  EncodedFrame real[3];
  ASSERT_TRUE(EncodeCameraFrame(MakeScene(160, 112, 1), 1, &real[0]));
  ASSERT_TRUE(EncodeCameraFrame(MakeScene(320, 240, 1), 3, &real[1]));
  ASSERT_TRUE(EncodeCameraFrame(MakeGradient(640, 480), 2, &real[2]));
  struct Size {
    int w, h;
  };
  const Size sources[] = {{160, 112}, {320, 240}, {640, 480}, {1024, 768}, {320, 200}, {176, 144}, {0, 0}};
  const Size outputs[] = {{128, 96}, {160, 120}, {176, 144}, {240, 180}, {320, 240}, {352, 288}, {640, 480},
                          {160, 112}, {1024, 768}, {128, 48}, {176, 32}, {161, 121}, {2, 2}, {642, 480}, {0, 10},
                          {-4, 8}, {80, 60}};
  const uint32_t fourCcs[] = {kFourCcRgb24, kFourCcI420, kFourCcIyuv, MakeFourCc('Y', 'U', 'Y', '2')};
  for (int trial = 0; trial < 160; ++trial) {
    // A real frame, damaged now and then, or random bytes with a random head.
    std::vector<uint8_t> frame;
    if (trial % 3 != 2) {
      frame = real[trial % 3 == 0 ? 0 : 1 + random() % 2].cameraFrame;
      if (random() % 2) frame[kCameraFrameStreamOffset + random() % (frame.size() - 15)] ^= 0x10;
      if (random() % 4 == 0) frame.resize(random() % frame.size());
    } else {
      frame.resize(random() % 3000);
      for (uint8_t& b : frame) b = static_cast<uint8_t>(random());
      if (frame.size() > 14) {
        frame[7] = static_cast<uint8_t>(random() % 6);
        SetCameraFrameStreamLength(frame.data(), static_cast<uint32_t>(random() % (frame.size() + 40)));
      }
    }
    DecodeSettings settings{};
    if (random() % 3 == 0) SetGammaLevel(lib.state->gamma, settings, static_cast<int32_t>(random() % 12) - 1);
    if (random() % 3 == 0) {
      for (uint8_t& b : settings.defectList) b = static_cast<uint8_t>(random());
      settings.defectList[3] |= 0x80;  // enabled
    }
    const Size s = sources[random() % std::size(sources)];
    const Size d = random() % 3 == 0 ? Size{s.w, s.h} : outputs[random() % std::size(outputs)];
    const uint32_t fourCc = fourCcs[random() % std::size(fourCcs)];
    const bool planar = fourCc == kFourCcI420 || fourCc == kFourCcIyuv;
    const int64_t pixels = d.w > 0 && d.h > 0 ? int64_t{d.w} * d.h : 0;
    const size_t bytes = static_cast<size_t>(planar ? pixels * 3 / 2 : pixels * 3);
    SCOPED_TRACE(testing::Message() << "trial " << trial << ": " << s.w << "x" << s.h << " -> " << d.w << "x" << d.h
                                    << (planar ? " planar" : fourCc == kFourCcRgb24 ? " rgb24" : " other"));
    std::vector<uint8_t> frameCopy(frame);  // a buffer of exactly the frame's size
    std::vector<uint8_t> out(bytes);
    uint32_t written = 0xDEADBEEF;
    const bool ok = DecodeFrame(*lib.state, settings, frameCopy.empty() ? nullptr : frameCopy.data(),
                                static_cast<uint32_t>(frameCopy.size()), out.empty() ? nullptr : out.data(), &written,
                                s.w, s.h, d.w, d.h, fourCc);
    if (fourCc == MakeFourCc('Y', 'U', 'Y', '2')) {
      EXPECT_TRUE(ok);
      EXPECT_EQ(written, 0xDEADBEEF);
    } else if (ok) {
      EXPECT_EQ(written, bytes);
    }
    EXPECT_EQ(frameCopy, frame) << "the frame is only read";
  }
}

}  // namespace
