// The DecodeFrame part of the decoder benchmark.
#pragma once

#include <map>
#include <string>

// Registers DecodeFrame 320 x 240 -> 352 x 288 and -> 160 x 120 in both formats, with their
// libjpeg-turbo peers.
void RegisterDecodeFrameBenchmarks();
// Prints ours / libjpeg-turbo for each of them from the seconds per iteration by benchmark name.
void PrintDecodeFrameRatios(const std::map<std::string, double>& seconds);
