/*
 * Turns a decoder's raw bytes into an output file. The path's extension selects an OutputKind, and
 * WriteDecodedPicture then takes one of three routes: the bytes unchanged, the I420 planes laid
 * out as a grey PNG, or a colour picture, with I420 converted to RGB24 first. The routes end in
 * WriteFileWhole, which is given either the bytes or a function that saves to a temporary path.
 */
#include "tools/kwj6/decode_output.h"

#include <algorithm>

#include "decoder/planar_to_rgb.h"
#include "tools/kwj6/sample_file.h"

namespace {

// Compares from the last character backwards and lowers only the path's characters, so "A.PNG"
// matches ".png" but the tail itself must be given in lower case. The length test keeps the
// comparison from running past the start of a short path.
bool EndsWith(const std::string& s, const std::string& tail) {
  if (s.size() < tail.size()) return false;
  return std::equal(tail.rbegin(), tail.rend(), s.rbegin(),
                    [](char a, char b) { return a == static_cast<char>(std::tolower(static_cast<unsigned char>(b))); });
}

}  // namespace

OutputKind OutputKindOf(const std::string& path) {
  if (EndsWith(path, ".png")) return OutputKind::png;
  if (EndsWith(path, ".ppm")) return OutputKind::ppm;
  if (EndsWith(path, ".raw")) return OutputKind::raw;
  return OutputKind::unknown;
}

Picture PictureFromRgb24(const std::vector<uint8_t>& bgr, int width, int height) {
  Picture picture;
  picture.width = width;
  picture.height = height;
  picture.rgb.resize(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    // Rows are packed at width x 3 bytes without padding. At height 240, output row 0 reads input
    // row 239.
    const uint8_t* in = &bgr[static_cast<size_t>(height - 1 - y) * width * 3];
    uint8_t* out = &picture.rgb[static_cast<size_t>(y) * width * 3];
    for (int x = 0; x < width; ++x, in += 3, out += 3) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
    }
  }
  return picture;
}

std::vector<uint8_t> PlanesAsGreyImage(const std::vector<uint8_t>& planes, int width, int height) {
  std::vector<uint8_t> grey(planes.begin(), planes.begin() + static_cast<long>(width) * height);
  // For 320x240, Y takes 76800 bytes, Cb starts at 76800 and Cr at 96000. Each pass below adds one
  // 320-byte row, 160 from each plane, so the image ends up 360 rows high. Width and height must
  // be even.
  const uint8_t* cb = planes.data() + static_cast<size_t>(width) * height;
  const uint8_t* cr = cb + static_cast<size_t>(width / 2) * (height / 2);
  for (int y = 0; y < height / 2; ++y) {
    grey.insert(grey.end(), cb + y * (width / 2), cb + (y + 1) * (width / 2));
    grey.insert(grey.end(), cr + y * (width / 2), cr + (y + 1) * (width / 2));
  }
  return grey;
}

bool WriteDecodedPicture(const std::string& path, OutputKind kind, DecodeFormat format,
                         const std::vector<uint8_t>& bytes, int width, int height, std::string* error) {
  if (kind == OutputKind::raw) return WriteFileWhole(path, bytes, error);
  if (kind == OutputKind::png && format == DecodeFormat::i420) {
    const std::vector<uint8_t> grey = PlanesAsGreyImage(bytes, width, height);
    return WriteFileWhole(path, [&](const std::string& temporary, std::string* message) {
      return SaveGreyPng(temporary, grey.data(), width, height * 3 / 2, message);
    }, error);
  }
  // I420 reaches this point only for PPM. The converted rows go through the same flip and channel
  // swap as decoded RGB24.
  std::vector<uint8_t> rgb24 = bytes;
  if (format == DecodeFormat::i420) {
    PlanarToRgbTables tables;
    BuildPlanarToRgbTables(tables, kDriverChromaToRgb, ChooseDecoderKernels());
    rgb24.assign(static_cast<size_t>(width) * height * 3, 0);
    ConvertPlanarToRgb24(tables, bytes.data(), rgb24.data(), width, height);
  }
  const Picture picture = PictureFromRgb24(rgb24, width, height);
  return WriteFileWhole(path, [&](const std::string& temporary, std::string* message) {
    return kind == OutputKind::png ? SavePng(temporary, picture, message) : SavePpm(temporary, picture, message);
  }, error);
}
