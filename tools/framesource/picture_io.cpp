// Loading and saving pictures as PNG (libpng) and binary PPM.
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "tools/framesource/picture.h"

namespace {

// Lets callers pass a null error when they do not want the message; the return value still tells
// failure.
void SetError(std::string* error, const std::string& message) {
  if (error) *error = message;
}

// Closes on every early return, but drops fclose's result, which is why finished output goes
// through CloseWritten instead.
struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Closes a file that was written: the last buffered bytes go out here, so a full disk may show
// only now.
bool CloseWritten(File f, const std::string& path, std::string* error) {
  // ferror catches a write that failed earlier and whose result nobody looked at, such as the
  // fprintf of a header; fflush catches what was still buffered.
  const bool flushed = std::ferror(f.get()) == 0 && std::fflush(f.get()) == 0;
  // release() hands the FILE over so that the deleter cannot close it a second time. fclose stands
  // first in the condition so that it runs even when the flush has failed.
  if (std::fclose(f.release()) != 0 || !flushed) {
    SetError(error, "cannot write " + path);
    return false;
  }
  return true;
}

// fast: zlib's fastest level matching only runs of one byte, and the Sub filter on every row,
// instead of libpng's defaults (level 6, full matching, a filter chosen per row by trying all).
bool SavePngRows(const std::string& path, const uint8_t* pixels, int width, int height,
                 int colourType, int channels, std::string* error, bool fast = false) {
  File f(std::fopen(path.c_str(), "wb"));
  if (!f) {
    SetError(error, "cannot create " + path);
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // One test covers both allocations, since info stays null when png could not be made.
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    SetError(error, "out of memory writing " + path);
    return false;
  }
  // With no error handlers given, a libpng call that fails below jumps back here with a nonzero
  // value instead of returning. A width or height of 0 ends here too, through png_set_IHDR.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    SetError(error, "libpng failed writing " + path);
    return false;
  }
  png_init_io(png, f.get());
  if (fast) {
    png_set_compression_level(png, 1);
    png_set_compression_strategy(png, Z_RLE);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  }
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    // Rows are read as tightly packed, with no padding: for 640 RGB pixels, row 2 starts at byte 2
    // * 640 * 3 = 3840. The cast comes first so that the whole product is computed in size_t.
    png_write_row(png, pixels + static_cast<size_t>(y) * width * channels);
  }
  png_write_end(png, nullptr);
  // libpng writes through the FILE, so its structures go before the file is closed.
  png_destroy_write_struct(&png, &info);
  return CloseWritten(std::move(f), path, error);
}

}  // namespace

Picture LoadPng(const std::string& path, std::string* error) {
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) {
    SetError(error, "cannot open " + path);
    return {};
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    SetError(error, "out of memory reading " + path);
    return {};
  }
  Picture picture;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    SetError(error, path + " is not a readable PNG file");
    return {};
  }
  png_init_io(png, f.get());
  png_read_info(png, info);
  // These transformations bring the PNG colour types to 8-bit RGB. Expanding turns palettes into
  // RGB, grey of fewer than 8 bits into 8, and a transparency chunk into an alpha channel.
  png_set_expand(png);
  png_set_strip_16(png);
  // Drops alpha without blending, including any that the expansion has just made, so transparent
  // pixels keep their stored colour.
  png_set_strip_alpha(png);
  png_set_gray_to_rgb(png);
  png_set_interlace_handling(png);
  // Must follow the transformations: only then does png_get_rowbytes describe the converted rows
  // rather than those in the file.
  png_read_update_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  // Three bytes a pixel is what the row pointers below rely on; 640 pixels must give 1920. The
  // side limit keeps the buffer to 16384 * 16384 * 3 = 805306368 bytes.
  if (png_get_rowbytes(png, info) != width * 3 || width > 16384 || height > 16384) {
    png_destroy_read_struct(&png, &info, nullptr);
    SetError(error, path + ": unsupported PNG layout");
    return {};
  }
  picture.width = static_cast<int>(width);
  picture.height = static_cast<int>(height);
  picture.rgb.resize(static_cast<size_t>(width) * height * 3);
  std::vector<png_bytep> rows(height);
  // libpng decodes straight into picture.rgb through these pointers, so the vector must not be
  // resized until the read is over.
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = picture.rgb.data() + static_cast<size_t>(y) * width * 3;
  png_read_image(png, rows.data());
  // Reads the chunks after the pixels, so a file cut off behind its image data is refused as well.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return picture;
}

bool SavePng(const std::string& path, const Picture& picture, std::string* error) {
  return SavePngRows(path, picture.rgb.data(), picture.width, picture.height, PNG_COLOR_TYPE_RGB, 3, error);
}

bool SavePngFast(const std::string& path, const Picture& picture, std::string* error) {
  return SavePngRows(path, picture.rgb.data(), picture.width, picture.height, PNG_COLOR_TYPE_RGB, 3, error, true);
}

// Takes one byte a pixel, width * height bytes in all, with no gap between rows.
bool SaveGreyPng(const std::string& path, const uint8_t* pixels, int width, int height, std::string* error) {
  return SavePngRows(path, pixels, width, height, PNG_COLOR_TYPE_GRAY, 1, error);
}

namespace {

// Reads one header number of a PPM file, skipping white space and comments.
bool ReadPpmNumber(FILE* f, int* value) {
  int c = std::fgetc(f);
  while (c == '#' || c == ' ' || c == '\t' || c == '\r' || c == '\n') {
    if (c == '#') {
      while (c != '\n' && c != EOF) c = std::fgetc(f);
    }
    c = std::fgetc(f);
  }
  // End of file also ends up here, even from inside a comment, because EOF is not a digit.
  if (c < '0' || c > '9') return false;
  long v = 0;
  while (c >= '0' && c <= '9') {
    v = v * 10 + (c - '0');
    // Tested after every digit, so v never exceeds 655359 and cannot overflow however long the
    // number is.
    if (v > 65535) return false;
    c = std::fgetc(f);
  }
  *value = static_cast<int>(v);
  // The one white space character after the number is consumed here. After the maximum value that
  // leaves the file at the first pixel byte, which may itself look like white space.
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

Picture LoadPpm(const std::string& path, std::string* error) {
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) {
    SetError(error, "cannot open " + path);
    return {};
  }
  char magic[2] = {};
  int width = 0, height = 0, maximum = 0;
  // The || chain reads the fields in file order and stops at the first bad one. A size of 0 parses
  // as a number, so it is refused separately.
  if (std::fread(magic, 1, 2, f.get()) != 2 || magic[0] != 'P' || magic[1] != '6' ||
      !ReadPpmNumber(f.get(), &width) || !ReadPpmNumber(f.get(), &height) ||
      !ReadPpmNumber(f.get(), &maximum) || maximum != 255 || width <= 0 || height <= 0) {
    SetError(error, path + " is not a binary PPM file with maximum value 255");
    return {};
  }
  Picture picture;
  picture.width = width;
  picture.height = height;
  picture.rgb.resize(static_cast<size_t>(width) * height * 3);
  // Too few pixel bytes is an error; bytes after the last row are ignored.
  if (std::fread(picture.rgb.data(), 1, picture.rgb.size(), f.get()) != picture.rgb.size()) {
    SetError(error, path + ": PPM file is truncated");
    return {};
  }
  return picture;
}

bool SavePpm(const std::string& path, const Picture& picture, std::string* error) {
  File f(std::fopen(path.c_str(), "wb"));
  if (!f) {
    SetError(error, "cannot create " + path);
    return false;
  }
  std::fprintf(f.get(), "P6\n%d %d\n255\n", picture.width, picture.height);
  if (std::fwrite(picture.rgb.data(), 1, picture.rgb.size(), f.get()) != picture.rgb.size()) {
    SetError(error, "cannot write " + path);
    return false;
  }
  return CloseWritten(std::move(f), path, error);
}

Picture LoadPicture(const std::string& path, std::string* error) {
  unsigned char head[8] = {};
  {
    File f(std::fopen(path.c_str(), "rb"));
    if (!f) {
      SetError(error, "cannot open " + path);
      return {};
    }
    // Two bytes are enough to recognise a PPM. In a shorter read the rest of head stays 0, which
    // cannot match the PNG signature.
    if (std::fread(head, 1, sizeof head, f.get()) < 2) {
      SetError(error, path + " is too short to be a picture");
      return {};
    }
  }
  if (png_sig_cmp(head, 0, 8) == 0) return LoadPng(path, error);
  if (head[0] == 'P' && head[1] == '6') return LoadPpm(path, error);
  SetError(error, path + " is neither a PNG nor a binary PPM file");
  return {};
}
