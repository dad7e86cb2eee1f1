// Files of the kwj6 tool: delivered "KWJ6" samples (172-byte header + camera frame) and output
// files that appear whole or not at all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "decoder/frame_format.h"
#include "tools/framesource/picture.h"
#include "tools/framesource/whole_file.h"

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>* bytes, std::string* error);

struct Sample {
  std::vector<uint8_t> bytes;  // the whole file
  AcceptedFrame frame;         // what the acceptance rules took from it (points into bytes)
  Sample() = default;
  Sample(Sample&&) = default;
  Sample& operator=(Sample&&) = default;
  Sample(const Sample&) = delete;
  Sample& operator=(const Sample&) = delete;
  // The embedded camera frame (sample offset 172) and the bytes the file holds of it.
  const uint8_t* cameraFrame() const { return bytes.data() + kFrameHeaderSize; }
  uint32_t cameraFrameSize() const { return static_cast<uint32_t>(bytes.size() - kFrameHeaderSize); }
  // Whether the file holds the whole camera frame its stored length claims.
  bool complete() const { return cameraFrameSize() >= frame.streamLength; }
};

// The message for a sample that is not complete.
std::string TruncationMessage(const Sample& sample);

// Applies the acceptance rules of a delivered frame to the bytes of a sample; false with a
// one-line message when they carry no picture. `name` names the sample in the message.
bool SampleFromBytes(std::vector<uint8_t> bytes, const std::string& name, Sample* sample, std::string* error);

// Reads a sample and applies the acceptance rules of a delivered frame; false with a one-line
// message for an unreadable file or a file that is not a sample (or carries no picture).
bool LoadSample(const std::string& path, Sample* sample, std::string* error);

// Codes a picture of a coded size with quantisation set 0 to 3 through libjpeg-turbo and
// delivers the camera frame behind its header, as the capture driver delivers it.
bool EncodeSample(const Picture& picture, int set, std::vector<uint8_t>* sample, std::string* error);

// Why a delivered frame was refused, in words.
const char* DescribeRefusal(FrameAcceptance acceptance);
