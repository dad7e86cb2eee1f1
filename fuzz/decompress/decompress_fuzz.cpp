// The decompressor zr415dec as an application meets it: installed as the "vidc" handler for
// "KWJ6", opened through the video compression manager (which loads the module and sends the
// driver messages), and sent arbitrary sequences of decompression, negotiation and state
// messages with arbitrary formats, rectangles and samples. Every header, sample, picture and
// buffer is a heap block of exactly the size the call states, so ASan sees any access beyond it.
//
// Each input runs on a fresh open (an open discards the process-wide decode context); a second
// handle, opened once and never closed, keeps the module loaded. After the calls the input's
// handle is closed and the next input's opened, and then every LocalAlloc and GlobalAlloc block
// of the input must have been given back. A call that answers anything but ICERR_OK must leave
// the picture as it was.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "decoder/fourcc.h"
#include "fuzz/decompress/decompress_input.h"
#include "fuzz/fuzz_input.h"
#include "win32/testing.h"

namespace {

using namespace fuzz_decompress;

constexpr uint8_t kPictureFill = 0x5A;

struct Module {
  HIC keeper = nullptr;  // keeps the module loaded for the whole run
  HIC next = nullptr;    // the handle the next input uses, opened fresh
  size_t localBlocks = 0;
  size_t globalBlocks = 0;
};

Module& TheModule() {
  static Module module = [] {
    Module m;
    FUZZ_CHECK(ICInstall(ICTYPE_VIDEO, kFourCcKwj6, reinterpret_cast<LPARAM>(ZR415DEC_PATH), nullptr, ICINSTALL_DRIVER));
    m.keeper = ICOpen(ICTYPE_VIDEO, kFourCcKwj6, ICMODE_DECOMPRESS);
    m.next = ICOpen(ICTYPE_VIDEO, kFourCcKwj6, ICMODE_DECOMPRESS);
    FUZZ_CHECK(m.keeper != nullptr && m.next != nullptr);
    m.localBlocks = win32_testing::LiveLocalBlocks();
    m.globalBlocks = win32_testing::LiveGlobalBlocks();
    return m;
  }();
  return module;
}

// A picture as it was before the call: the largest one of the fill byte.
const uint8_t* Untouched(size_t) {
  static const uint8_t* fill = [] {
    auto* block = new uint8_t[1024 * 768 * 3];
    std::memset(block, kPictureFill, 1024 * 768 * 3);
    return block;
  }();
  return fill;
}

template <typename T, size_t N>
const T& Pick(const T (&table)[N], uint8_t index) {
  return table[index % N];
}

// A heap block of exactly `size` bytes (at least one, so that it has an address).
struct Block {
  std::unique_ptr<uint8_t[]> bytes;
  size_t size = 0;
  explicit Block(size_t n, uint8_t fill = 0) : bytes(new uint8_t[n == 0 ? 1 : n]), size(n) {
    std::memset(bytes.get(), fill, n);
  }
  uint8_t* get() const { return bytes.get(); }
};

std::unique_ptr<BITMAPINFOHEADER> Header(Size size, WORD bitCount, DWORD compression, DWORD sizeImage) {
  auto h = std::make_unique<BITMAPINFOHEADER>();
  *h = BITMAPINFOHEADER{};
  h->biSize = sizeof(BITMAPINFOHEADER);
  h->biWidth = size.width;
  h->biHeight = size.height;
  h->biPlanes = 1;
  h->biBitCount = bitCount;
  h->biCompression = compression;
  h->biSizeImage = sizeImage;
  return h;
}

uint32_t Pixels3(Size size) {
  return static_cast<uint32_t>(size.width) * static_cast<uint32_t>(size.height) * 3u;
}

struct Call {
  UINT message;
  uint8_t inSize, inVariant, outSize, outVariant, rect;
  BITMAPINFOHEADER rawHeader{};
  Block sample{0};
};

void Send(HIC hic, const Call& call) {
  const bool raw = (call.inVariant & kInRawHeader) != 0;
  const Size inSize = raw ? Size{call.rawHeader.biWidth, call.rawHeader.biHeight} : Pick(kSizes, call.inSize);
  const Size outSize = (call.outVariant & kOutOwnSize) ? Pick(kSizes, call.outSize) : inSize;
  const DWORD sampleSize = static_cast<DWORD>(call.sample.size);

  constexpr WORD kInBits[] = {16, 12, 9, 24};
  DWORD inImage = sampleSize;
  switch ((call.inVariant >> kInImageSizeShift) & 3) {
    case 1: inImage = sampleSize / 2; break;
    case 2: {
      const uint64_t announced = static_cast<uint64_t>(static_cast<uint32_t>(inSize.width)) *
                                 static_cast<uint32_t>(inSize.height) * 2u;
      inImage = announced < sampleSize ? static_cast<DWORD>(announced) : sampleSize;
      break;
    }
    case 3: inImage = 0; break;
  }
  auto input = Header(inSize, kInBits[call.inVariant & kInBitCountMask],
                      (call.inVariant & kInOtherCompression) ? mmioFOURCC('K', 'W', 'J', '5') : kFourCcKwj6, inImage);
  if (call.inVariant & kInWrongHeaderSize) input->biSize += 4;
  if (raw) {
    // Any header, but one that tells the truth about the sample: an application that declares
    // more bytes than it passes is at fault itself.
    *input = call.rawHeader;
    if (input->biSizeImage > sampleSize) input->biSizeImage = sampleSize;
  }
  BITMAPINFOHEADER* in = (call.inVariant & kInNoHeader) ? nullptr : input.get();

  constexpr WORD kOutBits[] = {24, 32, 16, 8};
  const uint32_t whole = Pixels3(outSize);
  DWORD outImage = whole;
  switch ((call.outVariant >> kOutImageSizeShift) & 3) {
    case 1: outImage = whole - 1; break;
    case 2: outImage = static_cast<DWORD>(outSize.height) * ((3u * static_cast<DWORD>(outSize.width) + 31) / 32 * 4); break;
    case 3: outImage = 0; break;
  }
  // The application's picture holds what its format declares, at most a 1024 x 768 picture
  // (larger sizes of raw headers declare that much, and are refused as too small).
  if (outImage > 1024u * 768u * 3u) outImage = 1024u * 768u * 3u;
  auto output = Header(outSize, kOutBits[call.outVariant & kOutBitCountMask],
                       (call.outVariant & kOutOtherCompression) ? mmioFOURCC('K', 'W', 'J', '6') : BI_RGB, outImage);
  BITMAPINFOHEADER* out = (call.outVariant & kOutNoHeader) ? nullptr : output.get();
  Block picture(outImage, kPictureFill);
  void* pictureData = (call.outVariant & kOutNoPicture) ? nullptr : picture.get();
  void* sampleData = call.sample.get();

  const size_t buffers = call.rect >> kRectBufferShift;  // 0 to 31 bytes
  LRESULT answer = ICERR_OK;
  bool drawing = false;
  switch (call.message) {
    case ICM_DECOMPRESS: {
      ICDECOMPRESS icd{};
      icd.lpbiInput = in;
      icd.lpInput = sampleData;
      icd.lpbiOutput = out;
      icd.lpOutput = pictureData;
      answer = ICSendMessage(hic, ICM_DECOMPRESS, reinterpret_cast<DWORD_PTR>(&icd), sizeof icd);
      drawing = true;
      break;
    }
    case ICM_DECOMPRESSEX:
    case ICM_DECOMPRESSEX_BEGIN:
    case ICM_DECOMPRESSEX_QUERY: {
      const LONG part = (call.rect & kRectPartSource) ? 16 : 0;
      const LONG destinationPart = (call.rect & kRectPartDestination) ? 16 : 0;
      const int origin = (call.rect & kRectOrigin) ? 8 : 0;
      answer = ICSendDecompressEx(hic, call.message, 0, in, sampleData, origin, origin, inSize.width - part,
                                  inSize.height - part, out, pictureData, origin, origin,
                                  outSize.width - destinationPart, outSize.height - destinationPart);
      drawing = call.message == ICM_DECOMPRESSEX;
      break;
    }
    case ICM_DECOMPRESS_GET_FORMAT: {
      // Asked for the size first when the output header is left out, as applications do.
      answer = ICSendMessage(hic, call.message, reinterpret_cast<DWORD_PTR>(in), reinterpret_cast<DWORD_PTR>(out));
      break;
    }
    case ICM_GETSTATE:
    case ICM_SETSTATE:
    case ICM_GETINFO: {
      Block buffer(call.message == ICM_GETINFO ? buffers * 20 : buffers, 0);
      if (call.message == ICM_SETSTATE && buffer.size >= 4) std::memcpy(buffer.get(), &kFourCcKwj6, 4);
      void* data = buffers == 31 ? nullptr : buffer.get();
      answer = ICSendMessage(hic, call.message, reinterpret_cast<DWORD_PTR>(data), buffer.size);
      break;
    }
    default:
      answer = ICSendMessage(hic, call.message, reinterpret_cast<DWORD_PTR>(in), reinterpret_cast<DWORD_PTR>(out));
      break;
  }
  if (!drawing || answer != ICERR_OK) FUZZ_CHECK(std::memcmp(picture.get(), Untouched(picture.size), picture.size) == 0);
}

}  // namespace

// The module is loaded before the first input, so that libFuzzer sees its coverage counters.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  TheModule();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Module& m = TheModule();
  fuzz::Input in{data, size};
  std::vector<Call> calls;
  while (in.Left() > 0 && calls.size() < static_cast<size_t>(kMaxCalls)) {
    Call call;
    call.message = Pick(kMessages, in.Byte());
    call.inSize = in.Byte();
    call.inVariant = in.Byte();
    call.outSize = in.Byte();
    call.outVariant = in.Byte();
    call.rect = in.Byte();
    if (call.inVariant & kInRawHeader) in.Bytes(&call.rawHeader, sizeof call.rawHeader);
    uint32_t length = in.Le16();
    length |= static_cast<uint32_t>(in.Byte()) << 16;
    if (length > in.Left()) length = static_cast<uint32_t>(in.Left());
    call.sample = Block(length);
    in.Bytes(call.sample.get(), length);
    calls.push_back(std::move(call));
  }
  HIC hic = m.next;
  for (const Call& call : calls) Send(hic, call);
  ICClose(hic);
  // The open of the next input's handle discards the decode context: now nothing of this input
  // may be left.
  m.next = ICOpen(ICTYPE_VIDEO, kFourCcKwj6, ICMODE_DECOMPRESS);
  FUZZ_CHECK(m.next != nullptr);
  FUZZ_CHECK(win32_testing::LiveLocalBlocks() == m.localBlocks);
  FUZZ_CHECK(win32_testing::LiveGlobalBlocks() == m.globalBlocks);
  return 0;
}
