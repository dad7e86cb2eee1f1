// Output files that appear whole or not at all: written under a temporary name beside the
// target and renamed into place, so a failed write leaves no partial file behind.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Writes the file through write(temporaryPath) and renames it into place. write returns false
// (with a message) to give up; the temporary file is removed then.
bool WriteFileWhole(const std::string& path,
                    const std::function<bool(const std::string& temporaryPath, std::string* error)>& write,
                    std::string* error);
bool WriteFileWhole(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error);

// The bytes into the file at path as they come, without the temporary name; false when they
// could not all be written.
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
