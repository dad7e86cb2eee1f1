// kwj6 info RECORDING.avi: the file's streams, and of its "KWJ6" stream the frame count, rate,
// sizes, dropped frames, how the frames were found and where the file breaks, if it does.
#include <algorithm>
#include <cstdio>
#include <string>

#include "tools/kwj6/commands.h"
#include "tools/kwj6/options.h"
#include "tools/kwj6/recording.h"
#include "tools/kwj6/sample_decode.h"

// Opens the recording, prints what its headers claim, then walks the frames to report what is
// really there. Sizes come from the frame list alone, while counting pictures and drops means
// reading the frames, which stops at the first one that fails. The exit status is 1 when the file
// does not open, when a frame breaks or when the AVI reader noted damage, and 0 otherwise.
int RecordingInfoCommand(const std::string& path) {
  std::string error;
  AviRecording recording;
  if (!OpenRecording(path, &recording, &error)) return Fail("info", error);
  std::printf("file:           %s (%llu bytes, %d RIFF part%s)\n", path.c_str(),
              static_cast<unsigned long long>(recording.fileSize), recording.riffParts,
              recording.riffParts == 1 ? "" : "s");
  for (size_t i = 0; i < recording.streams.size(); ++i) {
    const AviStreamInfo& s = recording.streams[i];
    std::printf("stream %zu:       %s, handler '%s'", i, s.type.c_str(), s.handler.c_str());
    if (s.type == "vids") {
      std::printf(", format '%s' %d x %d, %u bits", s.compression.c_str(), s.width, s.height, s.bitCount);
    }
    std::printf(", %u / %u per second, length %u%s%s\n", s.rate, s.scale, s.length,
                s.superIndex ? ", OpenDML index" : "", static_cast<int>(i) == recording.video ? "  <- KWJ6 video" : "");
  }
  uint32_t numerator = 0, denominator = 0;
  RecordingRate(recording, &numerator, &denominator);
  // RecordingRate does not give a zero denominator, so the division needs no test.
  std::printf("frame rate:     %.3f per second (%u / %u)\n", double(numerator) / denominator, numerator, denominator);
  // A zero OpenDML count means there is none to show, and the main header's count is printed
  // instead.
  std::printf("header frames:  %u%s\n", recording.openDmlTotalFrames ? recording.openDmlTotalFrames : recording.headerTotalFrames,
              recording.openDmlTotalFrames ? " (OpenDML header)" : "");
  std::printf("index:          %s\n", recording.indexUsed.c_str());
  size_t dropped = 0, pictures = 0, smallest = SIZE_MAX, largest = 0;
  std::string coded, bad;
  // A separate pass, so that the size range also covers frames behind a damaged one. With no
  // frames smallest stays at SIZE_MAX, which is why the range is printed only for a non-empty
  // list.
  for (const AviFrame& frame : recording.frames) {
    smallest = std::min<size_t>(smallest, frame.size);
    largest = std::max<size_t>(largest, frame.size);
  }
  // If frame 40 of 100 breaks, counting from 0, pictures and dropped add up to 40 while the total
  // still prints as 100.
  for (size_t i = 0; i < recording.frames.size() && bad.empty(); ++i) {
    bool empty = false;
    Sample sample;
    if (!ReadRecordingFrame(recording, i, &empty, &sample, &bad)) break;
    if (empty) {
      ++dropped;
      continue;
    }
    ++pictures;
    // Searched for the first picture alone, since it costs trial decodes. The failure text is
    // non-empty too, so later pictures do not repeat the search, and it leaves the exit status as
    // it is.
    if (coded.empty()) {
      CodedSize c;
      uint32_t used = 0;
      coded = FindCodedSize(sample, &c, &used) ? std::to_string(c.width) + " x " + std::to_string(c.height)
                                               : "none (the first picture does not decode)";
    }
  }
  std::printf("frames:         %zu (%zu pictures, %zu dropped)\n", recording.frames.size(), pictures, dropped);
  if (!recording.frames.empty()) std::printf("frame sizes:    %zu to %zu bytes\n", smallest, largest);
  if (!coded.empty()) std::printf("coded size:     %s\n", coded.c_str());
  if (!bad.empty()) {
    std::printf("damaged:        %s\n", bad.c_str());
    return 1;
  }
  if (!recording.damage.empty()) {
    std::printf("damaged:        %s\n", recording.damage.c_str());
    return 1;
  }
  std::printf("damaged:        no\n");
  return 0;
}
