// Writing a standard RIFF AVI file of one video stream frame by frame: the headers, a movi list
// of '00dc' chunks (an empty chunk for a dropped frame), every frame a key frame, and an idx1
// index. The file is written under a temporary name and appears whole when it is finished.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct AviVideoFormat {
  int width = 0, height = 0;
  const char* fourcc = "KWJ6";  // the stream handler and the format's biCompression
  uint16_t bitCount = 24;
  uint32_t sizeImage = 0;       // the format's biSizeImage
  uint32_t rate = 30, scale = 1;  // rate / scale frames per second
};

// Its sizes and index offsets are 32-bit fields that many readers take as signed, so a file
// stays below 2 GB; a longer video is refused rather than written with sizes that wrapped.
constexpr uint64_t kLargestAvi = 0x7FFFFFFF;

// The size of the file of frames of these sizes.
uint64_t AviFileSize(const std::vector<uint64_t>& frameSizes);

struct AviWriter {
  FILE* file = nullptr;
  std::string path;
  AviVideoFormat format;
  std::vector<uint32_t> offsets, sizes;  // of each frame's chunk, for idx1
  uint64_t bytes = 0;                    // written so far
  AviWriter() = default;
  AviWriter(const AviWriter&) = delete;
  AviWriter& operator=(const AviWriter&) = delete;
  ~AviWriter();  // a writer not finished leaves no file
};

bool OpenAviWriter(AviWriter* writer, const std::string& path, const AviVideoFormat& format, std::string* error);
// Appends one frame (size 0: a dropped frame); refused when the file would pass kLargestAvi.
bool AddAviFrame(AviWriter* writer, const uint8_t* data, size_t size, std::string* error);
// Writes the index and the counts and puts the file in place.
bool FinishAviWriter(AviWriter* writer, std::string* error);
