/*
 * Describes the samples' format to the general AVI writer, then passes them on in order as frames.
 * The total size is checked before the output is opened, so a refused capture creates no file.
 */
#include "tools/kwj6/avi_file.h"

#include "tools/video/avi_writer.h"

uint64_t Kwj6AviFileSize(const std::vector<uint64_t>& sampleSizes) { return AviFileSize(sampleSizes); }

bool WriteKwj6Avi(const std::string& path, int width, int height, int64_t frameInterval,
                  const std::vector<std::vector<uint8_t>>& samples, std::string* error) {
  std::vector<uint64_t> sizes;
  for (const auto& s : samples) sizes.push_back(s.size());
  if (Kwj6AviFileSize(sizes) > kLargestKwj6Avi) {
    *error = "the AVI file of " + std::to_string(samples.size()) + " samples would be larger than 2 GB";
    return false;
  }
  AviVideoFormat format;
  format.width = width;
  format.height = height;
  format.fourcc = "KWJ6";
  format.bitCount = 16;  // the capture driver's "KWJ6" format
  // Two bytes a pixel: 640x480 gives 614400.
  format.sizeImage = static_cast<uint32_t>(width * height * 2);
  // Rate over scale is frames per second, with the interval in 100-ns units: 10000000 / 333333 is
  // about 30.
  format.rate = 10000000;
  format.scale = static_cast<uint32_t>(frameInterval);
  AviWriter writer;
  if (!OpenAviWriter(&writer, path, format, error)) return false;
  for (const auto& s : samples) {
    if (!AddAviFrame(&writer, s.data(), s.size(), error)) return false;
  }
  return FinishAviWriter(&writer, error);
}
