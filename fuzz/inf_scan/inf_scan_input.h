// The input of the INF scan fuzz target: byte 0 gives the number of files, 1 + (byte % 4); each
// file is a name choice byte (kInfFiles, modulo its length), then, for all but the last file, a
// 16-bit little-endian length and that many bytes of content; the last file takes the rest.
#pragma once

#include <cstdint>

namespace fuzz_inf {

inline constexpr int kMaxFiles = 4;

struct InfFile {
  const char* ntPath;   // below the NT system's C:\WINNT
  int oemNumber;        // the same content as C:\WINDOWS\INF\oem<number>.inf
};

inline constexpr InfFile kInfFiles[] = {
    {"INF\\oem3.inf", 3},        {"INF\\camera.INF", 0},          {"INF\\OTHER\\kw415.inf", 7},
    {"INF\\a.inf.inf", 12},      {"INF\\OTHER\\oem49.inf", 49},   {"INF\\Long Name With Spaces.Inf", 1},
    {"INF\\d.info", 10},         {"INF\\OTHER\\x.inf", 2},
};

}  // namespace fuzz_inf
