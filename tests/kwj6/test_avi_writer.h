// AVI files as Video for Windows applications and OpenDML writers lay them out, for the tests of
// the recording reader: 'rec ' groups, JUNK padding, an idx1 with offsets from the movi list or
// from the file start, or none, an audio stream beside the video, and OpenDML files of several
// RIFF parts with an indx super index and an ix## standard index in each part. Gaps of JUNK are
// left as holes in the file (sparse), so a file can reach past 4 GB without the disk space.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TestAviLayout {
  bool idx1 = true;
  bool idx1FromFileStart = false;  // idx1 offsets from the file start instead of the 'movi' code
  int framesPerRecList = 0;        // 0: no 'rec ' groups
  bool junk = false;               // JUNK chunks after the headers and between frames
  bool audio = false;              // stream 0 is audio (its chunks interleaved), the video is stream 1
  int framesPerRiffPart = 0;       // 0: one RIFF part; otherwise OpenDML with indexes (idx1 only
                                   // over the first part, as OpenDML writers keep it)
  uint64_t gapPerRiffPart = 0;     // a JUNK chunk of this many bytes (a hole) at the start of each
                                   // part's movi list
  const char* handler = "KWJ6";
  const char* compression = "KWJ6";
  uint32_t rate = 15, scale = 1;
};

// Writes the frames (an empty one is a dropped frame: a chunk of no data) as the video stream of
// width x height. False when the file cannot be written.
bool WriteTestAvi(const std::string& path, const TestAviLayout& layout, int width, int height,
                  const std::vector<std::vector<uint8_t>>& frames);
