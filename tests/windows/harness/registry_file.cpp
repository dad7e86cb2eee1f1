#include "tests/windows/harness/registry_file.h"

#include <cctype>
#include <sstream>

#include "tests/windows/harness/process.h"

namespace wine_harness {
namespace {

std::string Lower(std::string text) {
  for (char& c : text) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return text;
}

}  // namespace

std::set<std::string> RegistryKeys(const std::string& regFile) {
  std::set<std::string> keys;
  std::istringstream in(ReadFile(regFile));
  for (std::string line; std::getline(in, line);) {
    // A key starts a line as [Path\\With\\Doubled\\Backslashes] followed by its time stamp.
    if (line.empty() || line[0] != '[') {
      continue;
    }
    size_t end = line.find("] ");
    if (end == std::string::npos) {
      continue;
    }
    std::string path;
    for (size_t i = 1; i < end; ++i) {
      if (line[i] == '\\' && i + 1 < end && line[i + 1] == '\\') {
        ++i;
      }
      path += line[i];
    }
    keys.insert(Lower(path));
  }
  return keys;
}

bool HasRegistryKey(const std::set<std::string>& keys, const std::string& path) {
  return keys.count(Lower(path)) != 0;
}

}  // namespace wine_harness
