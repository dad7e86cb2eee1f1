// A standard RIFF AVI file of "KWJ6" samples: one 'vids' stream with the handler "KWJ6" and the
// capture driver's 16-bit "KWJ6" format, every sample a key frame, with an index.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Its sizes and index offsets are 32-bit fields that many readers take as signed, so a file
// stays below 2 GB; a longer capture is refused rather than written with sizes that wrapped.
constexpr uint64_t kLargestKwj6Avi = 0x7FFFFFFF;

// The size of the file WriteKwj6Avi writes for samples of these sizes.
uint64_t Kwj6AviFileSize(const std::vector<uint64_t>& sampleSizes);

// frameInterval is in 100-ns units (the driver's AvgTimePerFrame, 333 333 for 30 per second).
bool WriteKwj6Avi(const std::string& path, int width, int height, int64_t frameInterval,
                  const std::vector<std::vector<uint8_t>>& samples, std::string* error);
