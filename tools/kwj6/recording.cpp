/*
 * Narrows the AVI reader to KWJ6 video and turns its chunks into samples. OpenRecording fills the
 * AviRecording that the other functions read without changing it, so it has to succeed first.
 */
#include "tools/kwj6/recording.h"

#include <algorithm>
#include <vector>

#include "decoder/frame_format.h"

bool OpenRecording(const std::string& path, AviRecording* recording, std::string* error) {
  return ReadAviRecording(path, "KWJ6", recording, error);
}

// The cast checks nothing, so recording.video must be a valid index; the reference lives as long
// as the recording.
const AviStreamInfo& RecordingStream(const AviRecording& recording) {
  return recording.streams[static_cast<size_t>(recording.video)];
}

// No branch yields a zero denominator. A frame time of 40000 microseconds gives 1000000 / 40000,
// or 25 per second.
void RecordingRate(const AviRecording& recording, uint32_t* rateNumerator, uint32_t* rateDenominator) {
  const AviStreamInfo& s = RecordingStream(recording);
  if (s.rate != 0 && s.scale != 0) {
    *rateNumerator = s.rate;
    *rateDenominator = s.scale;
  } else if (recording.microSecPerFrame != 0) {
    *rateNumerator = 1000000;
    *rateDenominator = recording.microSecPerFrame;
  } else {
    *rateNumerator = 30;
    *rateDenominator = 1;
  }
}

bool ReadRecordingFrame(const AviRecording& recording, size_t index, bool* dropped, Sample* sample,
                        std::string* error) {
  std::vector<uint8_t> bytes;
  if (!ReadAviFrame(recording, index, &bytes, error)) return false;
  *dropped = bytes.empty() || (bytes.size() >= kEmptyFrameMarkerSize &&
                               std::equal(kEmptyFrameMarker, kEmptyFrameMarker + kEmptyFrameMarkerSize, bytes.begin()));
  // A dropped frame is a success that leaves *sample untouched, so callers must test the flag
  // first.
  if (*dropped) return true;
  const std::string name = "frame " + std::to_string(index);
  if (!SampleFromBytes(std::move(bytes), name, sample, error)) return false;
  if (!sample->complete()) {
    *error = name + ": " + TruncationMessage(*sample);
    return false;
  }
  return true;
}
