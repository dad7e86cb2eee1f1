/*
 * Formats a Y4M header and writes it and the raw pictures to a stream the caller opened; a short
 * write of any piece gives false. The header must go out once, before the first frame.
 */
#include "tools/video/y4m_writer.h"

#include <numeric>

std::string Y4mHeader(int width, int height, uint32_t rateNumerator, uint32_t rateDenominator) {
  // 30000 / 1000 has the divisor 1000 and becomes F30:1; a divisor of 0, from 0 / 0, skips the
  // division.
  const uint32_t common = std::gcd(rateNumerator, rateDenominator);
  if (common > 1) {
    rateNumerator /= common;
    rateDenominator /= common;
  }
  return "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height) + " F" + std::to_string(rateNumerator) +
         ":" + std::to_string(rateDenominator) + " Ip A1:1 C420jpeg XCOLORRANGE=FULL\n";
}

bool WriteY4mHeader(FILE* out, int width, int height, uint32_t rateNumerator, uint32_t rateDenominator) {
  const std::string header = Y4mHeader(width, height, rateNumerator, rateDenominator);
  return std::fwrite(header.data(), 1, header.size(), out) == header.size();
}

bool WriteY4mFrame(FILE* out, const uint8_t* planes, int width, int height) {
  static constexpr char kFrame[] = "FRAME\n";
  const size_t bytes = static_cast<size_t>(width) * height * 3 / 2;
  return std::fwrite(kFrame, 1, sizeof kFrame - 1, out) == sizeof kFrame - 1 &&
         std::fwrite(planes, 1, bytes, out) == bytes;
}
