/*
 * Turns files or raw bytes into checked samples and codes pictures into new ones. LoadSample reads
 * the whole file and hands the bytes to SampleFromBytes, which stores them in the Sample and then
 * has the acceptance rules fill its frame from that stored copy. EncodeSample goes the other way,
 * from picture to camera frame to delivered sample. Failures come back as false.
 */
#include "tools/kwj6/sample_file.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tools/framesource/camera_frame_source.h"

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
  std::error_code ec;
  // A folder can be opened like a file on some platforms, so it is ruled out first; a missing path
  // is no folder and fails at the open below.
  if (std::filesystem::is_directory(path, ec)) {
    *error = path + " is a folder, not a file";
    return false;
  }
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    *error = "cannot open " + path;
    return false;
  }
  bytes->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  if (f.bad()) {
    *error = "cannot read " + path;
    return false;
  }
  return true;
}

const char* DescribeRefusal(FrameAcceptance acceptance) {
  switch (acceptance) {
    case kFrameAccepted: return "accepted";
    case kFrameEmpty: return "it is an empty frame (the marker 00 01 02 03 04 05 06), no picture";
    case kFrameBadMagic: return "its magic is not \"KWJ6\"";
    case kFrameBadVersion: return "its header version is below 256";
    case kFrameBadSelector: return "its quantisation-set selector is not 0 to 3";
    case kFrameTooShort: return "it is too short for a 172-byte header and a camera frame head";
  }
  return "it is not a sample";
}

bool SampleFromBytes(std::vector<uint8_t> bytes, const std::string& name, Sample* sample, std::string* error) {
  // The bytes move in before the check because the frame points into them. Whether the camera
  // frame is complete is not tested here.
  sample->bytes = std::move(bytes);
  const FrameAcceptance acceptance =
      AcceptDeliveredFrame(sample->bytes.data(), static_cast<uint32_t>(sample->bytes.size()), &sample->frame);
  if (acceptance != kFrameAccepted) {
    *error = name + " is not a KWJ6 sample: " + DescribeRefusal(acceptance);
    return false;
  }
  return true;
}

bool LoadSample(const std::string& path, Sample* sample, std::string* error) {
  std::vector<uint8_t> bytes;
  return ReadFileBytes(path, &bytes, error) && SampleFromBytes(std::move(bytes), path, sample, error);
}

bool EncodeSample(const Picture& picture, int set, std::vector<uint8_t>* sample, std::string* error) {
  EncodedFrame frame;
  if (!EncodeCameraFrame(picture, set, &frame, error)) return false;
  sample->assign(kFrameHeaderSize + frame.cameraFrame.size(), 0);
  const uint32_t length = static_cast<uint32_t>(frame.cameraFrame.size());
  // The returned count must equal the whole buffer, 1172 for a camera frame of 1000 bytes.
  if (DeliverCompressedFrame(frame.cameraFrame.data(), length, 0, 0, sample->data(),
                             static_cast<uint32_t>(sample->size())) != sample->size()) {
    *error = "the camera frame could not be delivered";
    return false;
  }
  return true;
}

// The sample must hold at least the 172 header bytes, which cameraFrameSize subtracts: a 1000-byte
// file holds 828.
std::string TruncationMessage(const Sample& sample) {
  return "the sample is truncated: its stored length is " + std::to_string(sample.frame.streamLength) +
         " bytes, the file holds " + std::to_string(sample.cameraFrameSize()) + " bytes of camera frame";
}
