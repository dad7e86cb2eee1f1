// The output folder of a capture: every file written whole under its name, in the order given,
// by a writer thread of its own, so that coding the pictures overlaps with the capture; after
// the first file that cannot be written nothing more is, and that first error fails the run once
// the driver is shut down (the files written by then are removed again). The frames go to one
// file each, or as the frames of one video file: an uncompressed RGB24 AVI file of the RGB24
// samples as delivered, or a YUV4MPEG2 stream of the "I420" ones.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/framesource/picture.h"
#include "tools/video/avi_writer.h"

enum class VideoFile { none, avi, y4m };

struct CaptureOutput;
// A job of the writer thread; false (with a message) when it failed.
using OutputJob = std::function<bool(CaptureOutput& output, std::string* error)>;
// Writes a file's bytes to path; false (with a message) when it failed.
using OutputWrite = std::function<bool(const std::string& path, std::string* message)>;

struct CaptureOutput {
  std::filesystem::path folder;     // empty: nothing is written
  std::vector<std::string>* files = nullptr;  // the names written, in order
  std::string error;                // the first failure
  VideoFile video = VideoFile::none;
  int width = 0, height = 0;
  int64_t frameInterval = 0;        // 100-ns units
  // The video file being written (by the writer thread).
  AviWriter avi;
  FILE* y4m = nullptr;
  // The writer thread and the jobs waiting for it.
  std::thread writer;
  std::mutex lock;
  std::condition_variable changed;
  std::deque<OutputJob> waiting;
  bool closing = false;

  CaptureOutput() = default;
  CaptureOutput(const CaptureOutput&) = delete;
  CaptureOutput& operator=(const CaptureOutput&) = delete;
  ~CaptureOutput();
};

// The video file's name in the folder.
const char* VideoFileName(VideoFile video);

// Starts the writer when there is a folder (and opens the video file, if one is wanted, for
// frames of width x height at the frame interval).
void StartOutput(CaptureOutput& output, const std::string& folder, std::vector<std::string>* files, VideoFile video,
                 int width, int height, int64_t frameInterval);

bool Writing(const CaptureOutput& output);

// Writes `name` through write(temporaryPath, message), after everything given before it. At
// most a few jobs wait; a further one waits for room.
void WriteOutputFile(CaptureOutput& output, const std::string& name, OutputWrite write);

// A decoded frame: frame-NNN.png, or the next frame of the video file (the sample's bytes).
void WriteFramePicture(CaptureOutput& output, int frame, Picture picture);
void WriteVideoFrame(CaptureOutput& output, const uint8_t* sample, size_t size);
// A "KWJ6" sample as frame-NNN.kwj6.
void WriteFrameSample(CaptureOutput& output, int frame, const uint8_t* sample, size_t size);

// A copy of the host file as `name` (the file must stay until FinishOutput).
void CopyIntoOutput(CaptureOutput& output, const std::string& hostPath, const std::string& name);

// Waits until everything given is written, finishes the video file and ends the writer;
// output.error and the list of files are final then.
void FinishOutput(CaptureOutput& output);

// Removes every file written (a failed run leaves none of its files behind).
void RemoveOutput(CaptureOutput& output);
