// A fresh simulated system drive for each test: a temporary host folder that stands for C:,
// with helpers to lay out files by their Windows paths and to read them back.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace uninstall_tests {

// The bytes of a UTF-16 file with its byte-order mark holding text given in Windows-1252 (only
// ASCII, 0xE9 and 0x80 are converted).
std::string Utf16File(const std::string& text, bool bigEndian = false);

class SystemDrive : public ::testing::Test {
 protected:
  void SetUp() override;
  // Fails the test if the code under test left memory blocks, files or searches open.
  void TearDown() override;

  // Writes a file at a Windows path below C: (for example "WINNT\\INF\\oem0.inf"), making
  // the folders it needs. The path is taken as written on the host (its case kept).
  void Put(const std::string& windowsPath, const std::string& content = "");
  void MakeFolder(const std::string& windowsPath);
  // Whether the file exists, looked up as Windows would (without regard to case).
  bool Has(const std::string& windowsPath) const;
  std::string Read(const std::string& windowsPath) const;
  // Every file on the drive, as "WINNT/INF/x.inf" host paths, sorted.
  std::vector<std::string> AllFiles() const;

  std::string root_;
};

}  // namespace uninstall_tests
