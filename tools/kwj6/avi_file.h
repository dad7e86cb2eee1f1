// A standard RIFF AVI file of "KWJ6" samples: one 'vids' stream with the handler "KWJ6" and the
// capture driver's 16-bit "KWJ6" format, every sample a key frame, with an index.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// frameInterval is in 100-ns units (the driver's AvgTimePerFrame, 333 333 for 30 per second).
bool WriteKwj6Avi(const std::string& path, int width, int height, int64_t frameInterval,
                  const std::vector<std::vector<uint8_t>>& samples, std::string* error);
