// Camera requests as short text, so that tests compare whole sequences: "reg 8001=40",
// "out e0 0 1", "in 30 0 3 [2]". Busy reads and run-state reads of register 0x8000 are the
// waits' own and can be left out.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "simcam/camera.h"

namespace driver_test {

inline std::string Text(const simcam::Request& r) {
  char text[64];
  if (r.request == simcam::kRegister && !r.in) {
    std::snprintf(text, sizeof text, "reg %04x=%u", r.index, r.value);
  } else if (r.in) {
    std::snprintf(text, sizeof text, "in %02x %u %u [%u]", r.request, r.value, r.index, r.length);
  } else {
    std::snprintf(text, sizeof text, "out %02x %u %u", r.request, r.value, r.index);
  }
  return text;
}

inline bool IsWaitRead(const simcam::Request& r) {
  return (r.in && r.request == simcam::kBusy) || (r.in && r.request == simcam::kRegister && r.index == 0x8000);
}

inline std::vector<std::string> Commands(const std::vector<simcam::Request>& log, bool withWaits = false) {
  std::vector<std::string> out;
  for (const auto& r : log) {
    if (withWaits || !IsWaitRead(r)) out.push_back(Text(r));
  }
  return out;
}

inline std::string Reg(uint16_t reg, unsigned value) {
  char text[32];
  std::snprintf(text, sizeof text, "reg %04x=%u", reg, value);
  return text;
}

inline std::string Out(uint8_t request, unsigned value, unsigned index) {
  char text[32];
  std::snprintf(text, sizeof text, "out %02x %u %u", request, value, index);
  return text;
}

inline std::string In(uint8_t request, unsigned value, unsigned index, unsigned length) {
  char text[32];
  std::snprintf(text, sizeof text, "in %02x %u %u [%u]", request, value, index, length);
  return text;
}

}  // namespace driver_test
