/*
 * Turns a screen dump into a PNG in one pass over memory: the header words are decoded and checked
 * against the file size, the pixels are unpacked into a tightly packed RGB buffer, and libpng
 * writes that buffer row by row. The checks come before the first pixel is read, because the
 * offsets are taken from the file itself. A failure gives false, and the format, size and libpng
 * failures also put a reason in the caller's error string.
 */
#include "tests/windows/harness/screenshot.h"

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "tests/windows/harness/process.h"

namespace wine_harness {
namespace {

// Field positions of the XWD file header (25 32-bit words, written most significant byte first).
enum XwdField {
  kHeaderSize = 0,
  kFormat = 2,
  kWidth = 4,
  kHeight = 5,
  kByteOrder = 7,
  kBitsPerPixel = 11,
  kBytesPerLine = 12,
  kVisualClass = 13,
  kRedMask = 14,
  kGreenMask = 15,
  kBlueMask = 16,
  kColourCount = 19,
  kFieldCount = 25,
};
constexpr uint32_t kZPixmap = 2;
constexpr uint32_t kTrueColour = 4;
constexpr uint32_t kDirectColour = 5;
constexpr size_t kColourEntrySize = 12;

uint32_t BigEndian32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// The 8-bit value of one colour channel of a pixel.
unsigned char Channel(uint32_t pixel, uint32_t mask) {
  if (mask == 0) {
    return 0;
  }
  int shift = 0;
  // Ends because the mask has at least one bit set; a zero mask has returned above.
  while (((mask >> shift) & 1u) == 0) {
    ++shift;
  }
  uint32_t max = mask >> shift;
  // Scales to 0..255 whatever the width of the channel. With mask 0xF800 the shift is 11 and max
  // is 31, so a field of 31 gives 255 and a field of 16 gives 4080 / 31 = 131.
  return static_cast<unsigned char>(((pixel & mask) >> shift) * 255u / max);
}

bool WritePng(const std::string& path, uint32_t width, uint32_t height,
              const std::vector<unsigned char>& rgb, std::string& error) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    error = "cannot create " + path;
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  // libpng reports an error in a later call by jumping back to this setjmp with a non-zero value,
  // so this branch cleans up for failed writes as well as for failed set-up.
  if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    error = "libpng failed writing " + path;
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (uint32_t y = 0; y < height; ++y) {
    png_write_row(png, rgb.data() + size_t{y} * width * 3);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Buffered bytes may reach the disk only at the close, so its result decides whether the file is
  // complete.
  return std::fclose(f) == 0;
}

}  // namespace

bool XwdToPng(const std::string& xwdPath, const std::string& pngPath, std::string& error) {
  std::string data = ReadFile(xwdPath);
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  // The header is 25 words of 4 bytes, so 100 bytes must be there before it is decoded.
  if (data.size() < kFieldCount * 4) {
    error = "no screen image in " + xwdPath;
    return false;
  }
  uint32_t h[kFieldCount];
  for (int i = 0; i < kFieldCount; ++i) {
    h[i] = BigEndian32(bytes + 4 * i);
  }
  uint32_t bpp = h[kBitsPerPixel];
  if (h[kFormat] != kZPixmap || (bpp != 24 && bpp != 32) ||
      (h[kVisualClass] != kTrueColour && h[kVisualClass] != kDirectColour)) {
    error = "unsupported screen image format in " + xwdPath;
    return false;
  }
  // The pixels follow the header, whose size field includes the window name, and the colour table.
  // The sum is made in 64 bits because the fields can fill 32.
  uint64_t pixelsAt = uint64_t{h[kHeaderSize]} + uint64_t{h[kColourCount]} * kColourEntrySize;
  uint64_t width = h[kWidth];
  uint64_t height = h[kHeight];
  uint64_t stride = h[kBytesPerLine];
  // Rows may be padded, so the stride can exceed the pixel bytes but not fall below them: 1024
  // pixels of 32 bits need at least 4096.
  if (width == 0 || height == 0 || stride < width * (bpp / 8) ||
      pixelsAt + stride * height > data.size()) {
    error = "truncated screen image in " + xwdPath;
    return false;
  }
  bool lsbFirst = h[kByteOrder] == 0;
  uint32_t pixelBytes = bpp / 8;
  std::vector<unsigned char> rgb(width * height * 3);
  for (uint64_t y = 0; y < height; ++y) {
    const unsigned char* row = bytes + pixelsAt + y * stride;
    for (uint64_t x = 0; x < width; ++x) {
      const unsigned char* p = row + x * pixelBytes;
      uint32_t pixel = 0;
      for (uint32_t b = 0; b < pixelBytes; ++b) {
        // The bytes 11 22 33 44 (hex) become 0x44332211 with the least significant byte first and
        // 0x11223344 otherwise.
        uint32_t shift = lsbFirst ? 8 * b : 8 * (pixelBytes - 1 - b);
        pixel |= uint32_t{p[b]} << shift;
      }
      unsigned char* out = rgb.data() + (y * width + x) * 3;
      out[0] = Channel(pixel, h[kRedMask]);
      out[1] = Channel(pixel, h[kGreenMask]);
      out[2] = Channel(pixel, h[kBlueMask]);
    }
  }
  return WritePng(pngPath, static_cast<uint32_t>(width), static_cast<uint32_t>(height), rgb, error);
}

}  // namespace wine_harness
