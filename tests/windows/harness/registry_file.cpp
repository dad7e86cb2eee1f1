/*
 * Parses the saved registry text line by line, where a bracketed key line opens a block of value
 * lines. A call reads the whole file again, so nothing is cached between calls. Paths and value
 * names are folded to small letters on both sides of a comparison, which makes lookups ignore
 * case. An unreadable file ends in an empty result, not in an error.
 */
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

// The text between the quotes that open `text` at `start`, with the file's escapes undone;
// `end` is left after the closing quote.
std::string Unquote(const std::string& text, size_t start, size_t& end) {
  std::string out;
  size_t i = start + 1;
  for (; i < text.size() && text[i] != '"'; ++i) {
    // An escaped quote is consumed here together with its backslash, so it does not end the loop.
    if (text[i] == '\\' && i + 1 < text.size()) {
      ++i;
      out += text[i] == 'n' ? '\n' : text[i] == '0' ? '\0' : text[i];
    } else {
      out += text[i];
    }
  }
  // Without a closing quote this is one past the size, so the caller compares it with the length
  // before indexing.
  end = i + 1;
  return out;
}

// A key's path as a key line of the file writes it (backslashes doubled).
std::string KeyLine(const std::string& path) {
  std::string line = "[";
  for (char c : path) {
    line += c;
    if (c == '\\') line += '\\';
  }
  // Software\Wine becomes "[Software\\Wine] "; the bracket and space at the end keep it from
  // matching Software\Wine\X11 Driver.
  return line + "] ";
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

std::map<std::string, std::string> RegistryValues(const std::string& regFile, const std::string& path) {
  std::map<std::string, std::string> values;
  std::istringstream in(ReadFile(regFile));
  const std::string wanted = Lower(KeyLine(path));
  bool inKey = false;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] == '[') {
      if (inKey) break;
      inKey = Lower(line).rfind(wanted, 0) == 0;
      continue;
    }
    if (!inKey || line.empty() || (line[0] != '"' && line[0] != '@')) continue;
    std::string name;
    // Fits the default value as well: in @="text" the equals sign is at index 1 and the name stays
    // empty.
    size_t after = 1;
    if (line[0] == '"') name = Unquote(line, 0, after);
    if (after >= line.size() || line[after] != '=') continue;
    std::string value = line.substr(after + 1);
    size_t quote = value.find('"');
    // str(2):"text" is cut down to its text like a plain string, while dword:00000003 has no quote
    // and stays whole.
    if (quote == 0 || (value.rfind("str(", 0) == 0 && quote != std::string::npos)) {
      size_t end = 0;
      value = Unquote(value, quote, end);
    }
    values[Lower(name)] = value;
  }
  return values;
}

}  // namespace wine_harness
