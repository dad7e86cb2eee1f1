// The AVI writer of kwj6 capture: the size it predicts, by which a capture too long for an AVI
// file is refused, is the size of the file it writes, and the file's own size fields agree.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tools/kwj6/avi_file.h"

namespace {

uint32_t U32At(const std::vector<uint8_t>& bytes, size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

TEST(Kwj6Avi, PredictedSizeIsTheWrittenSize) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("avi_file_test_" + std::to_string(getpid()) + ".avi")).string();
  // Odd sizes get a pad byte; an empty sample is still a chunk with an index entry.
  const std::vector<std::vector<uint64_t>> cases = {{}, {0}, {1, 2, 3}, {187, 48801, 4096}};
  for (const auto& sizes : cases) {
    std::vector<std::vector<uint8_t>> samples;
    for (uint64_t size : sizes) samples.emplace_back(size, 0x5A);
    std::string error;
    ASSERT_TRUE(WriteKwj6Avi(path, 160, 120, 333333, samples, &error)) << error;
    std::ifstream f(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    EXPECT_EQ(bytes.size(), Kwj6AviFileSize(sizes)) << sizes.size() << " samples";
    ASSERT_GE(bytes.size(), 12u);
    EXPECT_EQ(U32At(bytes, 4), bytes.size() - 8) << "the RIFF size";
  }
  std::filesystem::remove(path);
}

}  // namespace
