/*
 * Converts between sizes and sample layouts, with every result a tightly packed, top-down picture
 * of three bytes a pixel in R, G, B order. That common layout lets the checker compare a delivered
 * sample with the scene byte by byte.
 */
#include "tools/capture/scene_pictures.h"

#include <algorithm>
#include <cmath>
#include <cstring>

Picture Resize(const Picture& in, int width, int height) {
  Picture out;
  out.width = width;
  out.height = height;
  out.rgb.resize(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    // Integer division picks the source row: going from 480 rows to 240, row 1 comes from row 2.
    int sy = y * in.height / height;
    for (int x = 0; x < width; ++x) {
      int sx = x * in.width / width;
      std::memcpy(&out.rgb[(static_cast<size_t>(y) * width + x) * 3], &in.rgb[(static_cast<size_t>(sy) * in.width + sx) * 3], 3);
    }
  }
  return out;
}

Picture Average(const Picture& in, int width, int height) {
  if (in.width == width && in.height == height) return in;
  Picture out;
  out.width = width;
  out.height = height;
  out.rgb.resize(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    // The max keeps the box at least one row high when enlarging: from 240 rows to 480, row 0
    // would otherwise span 0 to 0 and the division below would be by zero.
    int y0 = y * in.height / height, y1 = std::max(y0 + 1, (y + 1) * in.height / height);
    for (int x = 0; x < width; ++x) {
      int x0 = x * in.width / width, x1 = std::max(x0 + 1, (x + 1) * in.width / width);
      for (int c = 0; c < 3; ++c) {
        int sum = 0;
        for (int sy = y0; sy < y1; ++sy) {
          for (int sx = x0; sx < x1; ++sx) sum += in.rgb[(static_cast<size_t>(sy) * in.width + sx) * 3 + c];
        }
        out.rgb[(static_cast<size_t>(y) * width + x) * 3 + c] = static_cast<uint8_t>(sum / ((y1 - y0) * (x1 - x0)));
      }
    }
  }
  return out;
}

Picture Window(const Picture& wide, int width, int height, int shift) {
  Picture out;
  out.width = width;
  out.height = height;
  out.rgb.resize(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // In a scene 640 wide with shift 636, x = 10 reads column 646 % 640 = 6. Rows don't wrap, so
      // the scene must be at least `height` rows high.
      int sx = (x + shift) % wide.width;
      std::memcpy(&out.rgb[(static_cast<size_t>(y) * width + x) * 3], &wide.rgb[(static_cast<size_t>(y) * wide.width + sx) * 3], 3);
    }
  }
  return out;
}

Picture FromRgb24(const uint8_t* bgr, int width, int height) {
  Picture p;
  p.width = width;
  p.height = height;
  p.rgb.resize(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    // The last row in memory is the top of the picture. Rows are taken as width * 3 bytes, without
    // padding.
    const uint8_t* row = bgr + static_cast<size_t>(height - 1 - y) * width * 3;
    for (int x = 0; x < width; ++x) {
      uint8_t* o = &p.rgb[(static_cast<size_t>(y) * width + x) * 3];
      o[0] = row[x * 3 + 2];
      o[1] = row[x * 3 + 1];
      o[2] = row[x * 3];
    }
  }
  return p;
}

namespace {

uint8_t Clamp(double v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : std::lround(v)); }

}  // namespace

Picture FromI420(const uint8_t* planes, int width, int height) {
  Picture p;
  p.width = width;
  p.height = height;
  p.rgb.resize(static_cast<size_t>(width) * height * 3);
  const uint8_t* cb = planes + width * height;
  const uint8_t* cr = cb + (width / 2) * (height / 2);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double Y = planes[y * width + x];
      // Four pixels share one chroma pair: x = 5, y = 3 reads column 2 of chroma row 1. Width and
      // height must be even for the planes to line up.
      double u = cb[(y / 2) * (width / 2) + x / 2] - 128.0;
      double v = cr[(y / 2) * (width / 2) + x / 2] - 128.0;
      uint8_t* o = &p.rgb[(static_cast<size_t>(y) * width + x) * 3];
      // Full-range BT.601 conversion, with no offset of 16 on Y. Y = 200 and v = 100 give 340.2,
      // which Clamp cuts to 255.
      o[0] = Clamp(Y + 1.402 * v);
      o[1] = Clamp(Y - 0.344136 * u - 0.714136 * v);
      o[2] = Clamp(Y + 1.772 * u);
    }
  }
  return p;
}
