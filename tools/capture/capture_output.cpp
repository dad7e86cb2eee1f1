#include "tools/capture/capture_output.h"

#include <cstdio>

#include "tools/framesource/whole_file.h"

namespace {

std::string FrameName(int frame, const char* extension) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%03d.%s", frame, extension);
  return name;
}

}  // namespace

bool Writing(const CaptureOutput& output) { return !output.folder.empty(); }

void WriteOutputFile(CaptureOutput& output, const std::string& name,
                     const std::function<bool(const std::string& path, std::string* message)>& write) {
  if (!Writing(output) || !output.error.empty()) return;
  if (WriteFileWhole((output.folder / name).string(), write, &output.error)) output.files->push_back(name);
}

void WriteFramePicture(CaptureOutput& output, int frame, const Picture& picture) {
  WriteOutputFile(output, FrameName(frame, "png"),
                  [&](const std::string& path, std::string* message) { return SavePng(path, picture, message); });
}

void WriteFrameSample(CaptureOutput& output, int frame, const uint8_t* sample, size_t size) {
  const std::string name = FrameName(frame, "kwj6");
  const std::vector<uint8_t> bytes(sample, sample + size);
  WriteOutputFile(output, name, [&](const std::string& path, std::string* message) {
    if (WriteBytes(path, bytes)) return true;
    *message = "cannot write " + (output.folder / name).string();
    return false;
  });
}

void CopyIntoOutput(CaptureOutput& output, const std::string& hostPath, const std::string& name) {
  WriteOutputFile(output, name, [&](const std::string& path, std::string* message) {
    std::error_code copyError;
    std::filesystem::copy_file(hostPath, path, std::filesystem::copy_options::overwrite_existing, copyError);
    if (copyError) *message = "cannot write " + (output.folder / name).string() + ": " + copyError.message();
    return !copyError;
  });
}

void RemoveOutput(CaptureOutput& output) {
  std::error_code ec;
  for (const std::string& name : *output.files) std::filesystem::remove(output.folder / name, ec);
  output.files->clear();
}
