// The output folder of a capture: every file written whole under its name; after the first one
// that cannot be written nothing more is, and that first error fails the run once the driver is
// shut down (the files written by then are removed again).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tools/framesource/picture.h"

struct CaptureOutput {
  std::filesystem::path folder;     // empty: nothing is written
  std::vector<std::string>* files;  // the names written, in order
  std::string error;                // the first failure
};

bool Writing(const CaptureOutput& output);

// Writes `name` through write(temporaryPath, message).
void WriteOutputFile(CaptureOutput& output, const std::string& name,
                     const std::function<bool(const std::string& path, std::string* message)>& write);

// frame-NNN.png, or the "KWJ6" sample as frame-NNN.kwj6.
void WriteFramePicture(CaptureOutput& output, int frame, const Picture& picture);
void WriteFrameSample(CaptureOutput& output, int frame, const uint8_t* sample, size_t size);

// A copy of the host file as `name`.
void CopyIntoOutput(CaptureOutput& output, const std::string& hostPath, const std::string& name);

// Removes every file written (a failed run leaves none of its files behind).
void RemoveOutput(CaptureOutput& output);
