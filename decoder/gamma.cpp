/*
 * Computes ten gamma curves at compile time and keeps the run-time tables that apply them.
 * SetGammaLevel copies a curve from the constant set to selectedCurve and from there to
 * appliedTable; the cached levels in GammaState save reloading the selected curve.
 * ApplyGammaToLuma takes its table as a parameter and does not touch that state.
 */
#include "decoder/gamma.h"

namespace {

// Double-precision logarithm and exponential that the compiler can evaluate, so the curves are
// constant data computed exactly as their formula states (no floating point at run time).
constexpr double kLn2 = 0.693147180559945309417232121458176568;

// x must be above zero, since doubling zero never reaches 1. Powers of two are moved into
// exponent: 0.25 becomes 1.0 with exponent -2, giving -2 ln 2.
constexpr double Log(double x) {
  int exponent = 0;
  while (x >= 2.0) {
    x /= 2.0;
    ++exponent;
  }
  while (x < 1.0) {
    x *= 2.0;
    --exponent;
  }
  // Folds x into about 0.707 to 1.414, which keeps t small enough for 30 odd terms to converge.
  if (x > 1.41421356237309504880) {
    x /= 2.0;
    ++exponent;
  }
  // log(x) = 2 atanh(t), t = (x - 1) / (x + 1), |t| < 0.172.
  const double t = (x - 1.0) / (x + 1.0);
  const double t2 = t * t;
  double power = t;
  double sum = 0.0;
  for (int n = 1; n < 60; n += 2) {
    sum += power / n;
    power *= t2;
  }
  return 2.0 * sum + exponent * kLn2;
}

constexpr double Exp(double y) {
  // The cast truncates toward zero, so a half with y's sign rounds to the nearest integer: y = -1
  // gives n = -1 and r of about -0.307.
  const int n = static_cast<int>(y / kLn2 + (y < 0 ? -0.5 : 0.5));
  const double r = y - n * kLn2;  // |r| <= ln 2 / 2
  double term = 1.0;
  double sum = 1.0;
  for (int k = 1; k < 30; ++k) {
    term *= r / k;
    sum += term;
  }
  for (int k = 0; k < n; ++k) sum *= 2.0;
  for (int k = 0; k > n; --k) sum /= 2.0;
  return sum;
}

// x^e for 0 <= x <= 1 and 0 < e <= 1.
constexpr double Power(double x, double e) {
  // Log cannot take 0; exponent 1 skips the Log and Exp rounding, which truncation could turn into
  // a value one lower.
  if (x == 0.0) return 0.0;
  if (e == 1.0) return x;
  return Exp(e * Log(x));
}

struct GammaCurve {
  uint8_t map[256];
};

// For k = 5 the exponent is 0.5, so i = 64 gives 255 x sqrt(64 / 255), about 127.75, cut to 127.
constexpr GammaCurve MakeGammaCurve(int k) {
  GammaCurve curve{};
  const double exponent = 1.0 / (1.0 + 0.2 * k);
  for (int i = 0; i < 256; ++i) {
    curve.map[i] = static_cast<uint8_t>(static_cast<int>(255.0 * Power(i / 255.0, exponent)));
  }
  return curve;
}

// One constant evaluation per curve keeps each within the compilers' evaluation limits.
constexpr GammaCurve kCurve0 = MakeGammaCurve(0);
constexpr GammaCurve kCurve1 = MakeGammaCurve(1);
constexpr GammaCurve kCurve2 = MakeGammaCurve(2);
constexpr GammaCurve kCurve3 = MakeGammaCurve(3);
constexpr GammaCurve kCurve4 = MakeGammaCurve(4);
constexpr GammaCurve kCurve5 = MakeGammaCurve(5);
constexpr GammaCurve kCurve6 = MakeGammaCurve(6);
constexpr GammaCurve kCurve7 = MakeGammaCurve(7);
constexpr GammaCurve kCurve8 = MakeGammaCurve(8);
constexpr GammaCurve kCurve9 = MakeGammaCurve(9);

constexpr GammaCurves MakeGammaCurves() {
  const GammaCurve* curves[kGammaCurveCount] = {&kCurve0, &kCurve1, &kCurve2, &kCurve3, &kCurve4,
                                                &kCurve5, &kCurve6, &kCurve7, &kCurve8, &kCurve9};
  GammaCurves set{};
  for (int k = 0; k < kGammaCurveCount; ++k) {
    for (int i = 0; i < 256; ++i) set.curve[k][i] = curves[k]->map[i];
  }
  return set;
}

constexpr GammaCurves kCurveSet = MakeGammaCurves();

static_assert(kCurveSet.curve[1][1] == 2 && kCurveSet.curve[1][64] == 80 &&
              kCurveSet.curve[1][128] == 143);
static_assert(kCurveSet.curve[5][1] == 15 && kCurveSet.curve[5][64] == 127 &&
              kCurveSet.curve[5][128] == 180);
static_assert(kCurveSet.curve[9][1] == 35 && kCurveSet.curve[9][64] == 155 &&
              kCurveSet.curve[9][128] == 199);

void CopyTable(uint8_t* destination, const uint8_t* source) {
  __builtin_memcpy(destination, source, 256);
}

// Copies the curve of level into the selected curve, unless that level was the last requested.
void SelectGammaCurve(GammaState& gamma, int32_t level) {
  if (level == gamma.lastRequestedLevel) return;
  gamma.lastRequestedLevel = level;
  const int32_t curve = level < 0 ? 0 : (level > kGammaCurveCount - 1 ? kGammaCurveCount - 1 : level);
  CopyTable(gamma.selectedCurve, kGammaCurves.curve[curve]);
}

}  // namespace

constinit const GammaCurves kGammaCurves = kCurveSet;

// Tables and cached levels are cleared together; a level left behind would make the next request
// for it keep the zeroed curve.
void ResetGammaState(GammaState& gamma) {
  __builtin_memset(gamma.selectedCurve, 0, sizeof gamma.selectedCurve);
  __builtin_memset(gamma.appliedTable, 0, sizeof gamma.appliedTable);
  gamma.lastRequestedLevel = 0;
  gamma.lastLoadedLevel = 0;
}

void SetGammaLevel(GammaState& gamma, DecodeSettings& settings, int32_t level) {
  settings.gammaLevel = static_cast<uint8_t>(level & 0xFF);
  // Level 0 leaves both tables and both caches as they were.
  if (level == 0) return;
  if (level != gamma.lastLoadedLevel) {
    gamma.lastLoadedLevel = level;
    SelectGammaCurve(gamma, level);
  }
  // Outside the cache test, so each non-zero call refreshes appliedTable even when the level is
  // unchanged.
  CopyTable(gamma.appliedTable, gamma.selectedCurve);
}

// Works in place, so a second call maps the plane again. The product width x height must fit in a
// signed 32-bit integer.
void ApplyGammaToLuma(const uint8_t* table, uint8_t* buffer, int32_t width, int32_t height) {
  const int32_t count = width * height;
  for (int32_t i = 0; i < count; ++i) buffer[i] = table[buffer[i]];
}
