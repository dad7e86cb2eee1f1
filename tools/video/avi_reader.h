// Reading the video frames of a RIFF AVI file: what Video for Windows writes (an idx1 index or
// none, LIST 'rec ' groups, JUNK padding, empty chunks for dropped frames) and OpenDML files
// (an indx super index per stream, ix## standard indexes, further RIFF 'AVIX' parts, past 4 GB).
// The file is read where it is needed, never whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AviStreamInfo {
  std::string type;         // strh fccType: "vids", "auds", ...
  std::string handler;      // strh fccHandler
  std::string compression;  // the video format's biCompression (empty for other streams)
  uint32_t scale = 0;       // dwRate / dwScale samples per second
  uint32_t rate = 0;
  uint32_t length = 0;      // dwLength
  int32_t width = 0;        // the video format's biWidth and biHeight
  int32_t height = 0;
  uint16_t bitCount = 0;
  bool superIndex = false;  // an OpenDML indx chunk in its strl
};

struct AviFrame {
  uint64_t offset;  // of the chunk's data in the file
  uint32_t size;    // 0 for a dropped frame
};

struct AviRecording {
  std::string path;
  uint64_t fileSize = 0;
  int riffParts = 0;                  // RIFF 'AVI ' and the 'AVIX' parts that follow it
  uint32_t headerTotalFrames = 0;     // avih dwTotalFrames (of the first part only in OpenDML)
  uint32_t openDmlTotalFrames = 0;    // odml dmlh dwTotalFrames, 0 when there is none
  uint32_t microSecPerFrame = 0;
  std::vector<AviStreamInfo> streams;
  int video = -1;                     // the stream whose frames are read
  std::string indexUsed;              // how the frames were found, in words
  std::vector<AviFrame> frames;       // every whole frame of the stream, in order
  std::string damage;                 // where and how the file breaks; empty when it is whole
};

// Whether the file begins like a RIFF file ("RIFF", a size, a form such as "AVI ").
bool LooksLikeRiff(const std::string& path);

// Reads the headers and finds the frames of the first video stream whose handler or format
// compression is `fourcc` (compared without regard to case). False with a one-line message when
// the file cannot be read, is not an AVI file or has no such stream. A damaged or cut-off file is
// read up to the frame where it breaks: the frames before it are listed and `damage` says where.
bool ReadAviRecording(const std::string& path, const char* fourcc, AviRecording* recording, std::string* error);

// The bytes of one frame.
bool ReadAviFrame(const AviRecording& recording, size_t index, std::vector<uint8_t>* bytes, std::string* error);
