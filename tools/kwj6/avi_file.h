// A standard RIFF AVI file of "KWJ6" samples: one 'vids' stream with the handler "KWJ6" and the
// capture driver's 16-bit "KWJ6" format, every sample a key frame, with an index.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/video/avi_writer.h"

// A longer capture is refused rather than written with sizes that wrapped (tools/video/avi_writer.h).
constexpr uint64_t kLargestKwj6Avi = kLargestAvi;

// The size of the file WriteKwj6Avi writes for samples of these sizes.
uint64_t Kwj6AviFileSize(const std::vector<uint64_t>& sampleSizes);

// frameInterval is in 100-ns units (the driver's AvgTimePerFrame, 333 333 for 30 per second).
bool WriteKwj6Avi(const std::string& path, int width, int height, int64_t frameInterval,
                  const std::vector<std::vector<uint8_t>>& samples, std::string* error);
