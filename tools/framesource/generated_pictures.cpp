// Generated, deterministic pictures that look like what a camera sees: smooth areas, texture,
// noise and sharp edges.
#include <algorithm>
#include <cmath>
#include <limits>

#include "tools/framesource/picture.h"

namespace {

// A 32-bit xorshift generator. The state must not start at 0, because shifts and exclusive-ors of
// 0 stay 0 for good.
struct Random {
  uint32_t state;
  uint32_t Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  // Uses the upper 24 bits over 2^24, so the result lies in [0, 1) and never reaches 1.
  double Unit() { return (Next() >> 8) / 16777216.0; }
};

Picture Blank(int width, int height) {
  Picture p;
  p.width = width;
  p.height = height;
  p.rgb.assign(static_cast<size_t>(width) * height * 3, 0);
  return p;
}

// Rounds first, then limits: 254.6 becomes 255, 300 becomes 255 and -3 becomes 0. Callers can
// therefore add light or noise without checking the range.
uint8_t Clamp8(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// The position is not checked; x and y must lie inside the picture.
void Put(Picture& p, int x, int y, double r, double g, double b) {
  uint8_t* q = &p.rgb[(static_cast<size_t>(y) * p.width + x) * 3];
  q[0] = Clamp8(r);
  q[1] = Clamp8(g);
  q[2] = Clamp8(b);
}

// Smooth value noise in [0, 1): a lattice of random values, bilinearly interpolated with a
// smoothstep, summed over octaves.
struct ValueNoise {
  static constexpr int kSize = 64;
  double lattice[kSize][kSize];
  explicit ValueNoise(uint32_t seed) {
    // The added constant keeps seed 0 from giving the generator an all-zero state.
    Random r{seed * 2654435761u + 12345u};
    for (auto& row : lattice)
      for (double& v : row) v = r.Unit();
  }
  double At(double x, double y) const {
    // Floor, not truncation, keeps the fractions in [0, 1) for negative coordinates too.
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    // The smoothstep is flat at 0 and 1, so no creases show along the lattice lines; a fraction of
    // 0.25 becomes about 0.156.
    const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    // The lattice repeats every 64 cells. The second modulo handles negative indices: -1 % 64 is
    // -1, and adding 64 gives 63.
    auto v = [&](int i, int j) { return lattice[(j % kSize + kSize) % kSize][(i % kSize + kSize) % kSize]; };
    const double a = v(x0, y0) + (v(x0 + 1, y0) - v(x0, y0)) * sx;
    const double b = v(x0, y0 + 1) + (v(x0 + 1, y0 + 1) - v(x0, y0 + 1)) * sx;
    return a + (b - a) * sy;
  }
  // Each octave has half the strength and twice the frequency of the one before. The weights add
  // up to less than 1: three octaves stay below 0.875, five below 0.96875.
  double Fractal(double x, double y, int octaves) const {
    double sum = 0, amplitude = 0.5, frequency = 1;
    for (int i = 0; i < octaves; ++i) {
      sum += amplitude * At(x * frequency, y * frequency);
      amplitude *= 0.5;
      frequency *= 2;
    }
    return sum;
  }
};

}  // namespace

Picture MakeGradient(int width, int height) {
  Picture p = Blank(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // A picture one pixel wide or high would divide by zero, so its coordinate is fixed at 0.
      const double u = width > 1 ? x / double(width - 1) : 0, v = height > 1 ? y / double(height - 1) : 0;
      // Runs from 0 at the top left to a full turn at the bottom right, which swings blue between
      // 28 and 228.
      const double hue = (u + v) * 3.14159265;
      Put(p, x, y, 255 * u, 255 * v, 128 + 100 * std::sin(hue));
    }
  }
  return p;
}

Picture MakeNoise(int width, int height, uint32_t seed) {
  Picture p = Blank(width, height);
  // Seed 0 would leave the generator stuck, so it gives the same picture as seed 1.
  Random r{seed ? seed : 1};
  for (uint8_t& b : p.rgb) b = static_cast<uint8_t>(r.Next() >> 24);
  return p;
}

// The top quarter holds the colour bars; below it come stripes in the left third, a checkerboard
// up to the middle and rings in the right half.
Picture MakeEdges(int width, int height) {
  Picture p = Blank(width, height);
  const double cx = width * 0.7, cy = height * 0.5;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double r, g, b;
      if (y < height / 4) {
        // Colour bars.
        static const double kBars[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                           {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
        // At width 320 each bar is 40 pixels wide: x = 100 gives 800 / 320 = 2, the third bar.
        const double* c = kBars[std::min(7, x * 8 / std::max(1, width))];
        r = c[0], g = c[1], b = c[2];
      } else if (x < width / 3) {
        // Vertical stripes whose period shrinks from 16 to 2 pixels down the picture.
        const int period = 2 << (3 - std::min(3, (y - height / 4) * 4 / std::max(1, height - height / 4)));
        const double level = (x % period) < period / 2 ? 230 : 20;
        r = g = b = level;
      } else if (x < width / 2) {
        const double level = ((x / 4 + y / 4) % 2) ? 200 : 40;  // checkerboard
        r = level, g = level * 0.8, b = 255 - level;
      } else {
        const double d = std::hypot(x - cx, y - cy);  // rings
        // Rings are 6 pixels wide: a distance of 13 falls in ring 2, which is even and so on.
        const bool on = static_cast<int>(d / 6) % 2 == 0;
        r = on ? 250 : 10, g = on ? 120 : 200, b = on ? 30 : 90;
      }
      Put(p, x, y, r, g, b);
    }
  }
  return p;
}

// Each pixel first gets sky or ground, then the house is painted over it. The grain generator
// advances only at ground pixels, in row order, so changing the loop order or the horizon changes
// the grain of later pixels.
Picture MakeScene(int width, int height, uint32_t seed) {
  Picture p = Blank(width, height);
  const ValueNoise noise(seed);
  Random grain{seed * 747796405u + 1u};
  const double w = width, h = height;
  const double sunX = w * 0.78, sunY = h * 0.2, sunR = h * 0.08;
  const double houseL = w * 0.18, houseR = w * 0.42, houseT = h * 0.52, houseB = h * 0.8;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double fx = x / w, fy = y / h;
      // Depends on the column only. The sine and noise terms keep it between about 0.445 and
      // 0.649, so the division by 1 - horizon below cannot hit zero.
      const double horizon = 0.55 + 0.08 * std::sin(fx * 6.0 + 1.0) + 0.05 * (noise.Fractal(fx * 4, 0.5, 3) - 0.5);
      double r, g, b;
      if (fy < horizon) {
        // Sky with clouds and a sun.
        const double cloud = std::max(0.0, noise.Fractal(fx * 6, fy * 10, 5) - 0.45) * 2.2;
        r = 90 + 80 * fy + 160 * cloud;
        g = 140 + 60 * fy + 120 * cloud;
        b = 230 - 30 * fy + 25 * cloud;
        const double d = std::hypot(x - sunX, y - sunY);
        if (d < sunR) {
          r = 255, g = 240, b = 190;
        } else if (d < sunR * 2.5) {
          // Falls from 1 at the sun's edge to 0 at 2.5 radii, so the halo has no visible rim; at
          // 1.75 radii it is 0.5.
          const double glow = 1 - (d - sunR) / (sunR * 1.5);
          r += (255 - r) * glow * 0.6, g += (235 - g) * glow * 0.6, b += (200 - b) * glow * 0.4;
        }
      } else {
        // Hills of grass with texture and fine grain.
        const double t = noise.Fractal(fx * 20, fy * 30, 5);
        const double depth = (fy - horizon) / (1 - horizon);
        r = 50 + 60 * t + 30 * depth;
        g = 110 + 90 * t - 20 * depth;
        b = 30 + 30 * t;
        // One value between -12 and 12 goes to all three channels, so the grain changes brightness
        // rather than colour.
        const double n = (grain.Unit() - 0.5) * 24;
        r += n, g += n, b += n;
        // Soft shadow of the house.
        if (x > houseR && x < houseR + w * 0.12 && y > houseB - h * 0.04 && y < houseB + h * 0.03) {
          // Darkest at the wall, 0.65, and fading to full light at the shadow's far edge.
          const double s = 0.65 + 0.35 * std::min(1.0, (x - houseR) / (w * 0.12));
          r *= s, g *= s, b *= s;
        }
      }
      // A house: walls, a roof, a window with bars and a door.
      const double roofT = houseT - (houseR - houseL) * 0.35;
      const double mid = (houseL + houseR) / 2;
      if (x >= houseL && x < houseR && y >= houseT && y < houseB) {
        // Every fifth row is a joint. Upright joints come every 12 pixels and shift by 4 in every
        // other course, as in bonded brickwork.
        const double brick = ((y / 5) % 2 ? (x + 4) % 12 : x % 12) == 0 || y % 5 == 0 ? 0.75 : 1.0;
        r = 190 * brick, g = 120 * brick, b = 80 * brick;
        const bool window = x > houseL + w * 0.03 && x < houseL + w * 0.1 && y > houseT + h * 0.05 && y < houseT + h * 0.13;
        const bool door = x > mid + w * 0.01 && x < mid + w * 0.07 && y > houseB - h * 0.17;
        if (window) {
          const bool bar = std::abs(x - (houseL + w * 0.065)) < 1 || std::abs(y - (houseT + h * 0.09)) < 1;
          r = bar ? 240 : 60, g = bar ? 240 : 90, b = bar ? 240 : 140;
        } else if (door) {
          r = 90, g = 50, b = 30;
        }
      } else if (y >= roofT && y < houseT && std::abs(x - mid) < (y - roofT) / (houseT - roofT) * (houseR - houseL) * 0.6) {
        // The half width allowed here grows from 0 at the ridge to 0.6 of the house's width at the
        // walls' top, so the eaves overhang each wall by a tenth of that width.
        r = 150, g = 40, b = 35;
      }
      Put(p, x, y, r, g, b);
    }
  }
  return p;
}

Picture MakeNamedPicture(const std::string& name, int width, int height, uint32_t seed) {
  if (name == "gradient") return MakeGradient(width, height);
  if (name == "noise") return MakeNoise(width, height, seed);
  if (name == "edges") return MakeEdges(width, height);
  if (name == "scene") return MakeScene(width, height, seed);
  // An unknown name gives a 0 by 0 picture without pixels, which callers can test for.
  return {};
}

Picture CropToMacroblocks(const Picture& picture) {
  Picture out;
  // Integer division rounds down: 325 becomes 320, and a side below 16 becomes 0, which leaves the
  // picture empty.
  out.width = picture.width / 16 * 16;
  out.height = picture.height / 16 * 16;
  out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
  for (int y = 0; y < out.height; ++y) {
    // Source and target rows have different lengths, so each row is copied on its own and its
    // right-hand rest is dropped.
    std::copy_n(&picture.rgb[static_cast<size_t>(y) * picture.width * 3], out.width * 3,
                &out.rgb[static_cast<size_t>(y) * out.width * 3]);
  }
  return out;
}

double Psnr(const uint8_t* a, const uint8_t* b, size_t n) {
  double sum = 0;
  for (size_t i = 0; i < n; ++i) {
    const double d = double(a[i]) - double(b[i]);
    sum += d * d;
  }
  // Equal arrays would divide by a zero error, and empty ones by a zero count.
  if (sum == 0 || n == 0) return std::numeric_limits<double>::infinity();
  // The peak is 255: a mean squared error of 1 gives about 48.13 dB.
  return 10 * std::log10(255.0 * 255.0 / (sum / n));
}
