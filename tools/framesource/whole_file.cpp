/*
 * Writes output to a sibling ".part" file and moves it to its real name only once the writer has
 * reported success. The overload for bytes is a thin wrapper that hands WriteBytes to the general
 * one.
 */
#include "tools/framesource/whole_file.h"

#include <filesystem>
#include <fstream>

bool WriteFileWhole(const std::string& path,
                    const std::function<bool(const std::string& temporaryPath, std::string* error)>& write,
                    std::string* error) {
  const std::string temporary = path + ".part";
  std::error_code ec;
  if (!write(temporary, error)) {
    std::filesystem::remove(temporary, ec);
    return false;
  }
  // Replaces an existing target, which has stayed untouched until now.
  std::filesystem::rename(temporary, path, ec);
  if (ec) {
    std::filesystem::remove(temporary, ec);
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the last bytes, and a failure then sets the stream's state, so the result is
  // taken afterwards.
  f.close();
  return static_cast<bool>(f);
}

bool WriteFileWhole(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
  return WriteFileWhole(
      path,
      [&](const std::string& temporary, std::string* message) {
        if (WriteBytes(temporary, bytes)) return true;
        *message = "cannot write " + path;
        return false;
      },
      error);
}
