// Reading a section of an initialisation file the way the Windows profile functions do.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sandbox_paths.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// For text that is all blanks b runs up to e, so the result is empty.
std::string Trimmed(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

bool ReadHostFile(const std::string& host, std::string* out) {
  // Binary mode keeps the bytes as stored; AnsiText needs the byte-order mark and Lines handles
  // the line ends itself.
  std::FILE* f = std::fopen(host.c_str(), "rb");
  if (f == nullptr) return false;
  char chunk[4096];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) out->append(chunk, n);
  std::fclose(f);
  return true;
}

// A file that starts with a UTF-16 byte-order mark holds Unicode text; the ANSI functions see
// it in the ANSI code page.
std::string AnsiText(const std::string& bytes) {
  if (bytes.size() < 2) return bytes;
  const auto b0 = static_cast<unsigned char>(bytes[0]), b1 = static_cast<unsigned char>(bytes[1]);
  const bool little = b0 == 0xFF && b1 == 0xFE, big = b0 == 0xFE && b1 == 0xFF;
  if (!little && !big) return bytes;
  std::u16string wide;
  // Starts behind the mark and drops an odd last byte. FF FE 41 00 is little-endian: lo is 0x41,
  // hi is 0, giving 'A'.
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
    const auto lo = static_cast<unsigned char>(bytes[little ? i : i + 1]);
    const auto hi = static_cast<unsigned char>(bytes[little ? i + 1 : i]);
    wide.push_back(static_cast<char16_t>(lo | (hi << 8)));
  }
  // A file holding only the mark must stop here, because an output size of 0 would ask
  // WideCharToMultiByte for the size needed.
  if (wide.empty()) return "";
  // One byte per UTF-16 unit is enough, as the ANSI code page here is the single-byte
  // Windows-1252.
  std::string out(wide.size(), '\0');
  const int n = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), out.data(),
                                    static_cast<int>(out.size()), nullptr, nullptr);
  out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return out;
}

// CR, LF and CR LF each end one line, so "a\r\n\r\nb" gives "a", "" and "b".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string current;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(current);
      current.clear();
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      current.push_back(c);
    }
  }
  // Keeps a last line that has no line end; text that does end with one gets no extra empty line.
  if (!current.empty()) lines.push_back(current);
  return lines;
}

// The lines of the first section called name, in the form the profile functions return them.
std::vector<std::string> SectionLines(const std::string& text, const std::string& name) {
  std::vector<std::string> out;
  const std::string wanted = win32_sandbox::Lowered(Trimmed(name));
  bool inside = false;
  bool seen = false;
  for (const std::string& raw : Lines(text)) {
    const std::string line = Trimmed(raw);
    if (!line.empty() && line[0] == '[') {
      // The next header ends the wanted section, even one of the same name, so later duplicates
      // are ignored.
      if (seen) break;
      const std::size_t close = line.find(']');
      // The name starts at index 1, hence close - 1 characters: in "[Abc]" close is 4 and the
      // length 3. Without a "]" the rest of the line is the name.
      const std::string header = Trimmed(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
      inside = win32_sandbox::Lowered(header) == wanted;
      seen = inside;
      continue;
    }
    if (!inside || line.empty()) continue;
    // Only the first "=" splits the line: "a = b = c" becomes "a=b = c".
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) {
      out.push_back(line);
    } else {
      out.push_back(Trimmed(line.substr(0, eq)) + "=" + Trimmed(line.substr(eq + 1)));
    }
  }
  return out;
}

}  // namespace

DWORD WINAPI GetPrivateProfileSectionA(LPCSTR lpAppName, LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName) {
  if (lpReturnedString == nullptr || nSize == 0) return 0;
  lpReturnedString[0] = '\0';
  // From here on every early return leaves an empty list, ended by two nulls if the buffer has
  // room for them.
  if (nSize >= 2) lpReturnedString[1] = '\0';
  if (lpAppName == nullptr || lpFileName == nullptr || nSize < 2) return 0;
  // A bare file name lives in the Windows folder.
  std::string path = lpFileName;
  if (path.find_first_of("\\/:") == std::string::npos) path = win32_sandbox::WindowsDirectory() + "\\" + path;
  win32_sandbox::ResolvedPath r;
  {
    // The lock covers only the path lookup; the file is read after it is released.
    std::lock_guard<std::mutex> hold(win32_sandbox::FileStateLock());
    r = win32_sandbox::Resolve(path.c_str());
  }
  std::string text;
  if (r.error != ERROR_SUCCESS || !r.exists || r.isDirectory || !ReadHostFile(r.host, &text)) {
    // An error from Resolve takes precedence; a missing file, a folder or a file that cannot be
    // opened reports ERROR_FILE_NOT_FOUND.
    SetLastError(r.error != ERROR_SUCCESS ? r.error : ERROR_FILE_NOT_FOUND);
    return 0;
  }
  DWORD pos = 0;
  for (const std::string& line : SectionLines(AnsiText(text), lpAppName)) {
    const DWORD need = static_cast<DWORD>(line.size()) + 1;
    // pos stays at or below nSize - 2. With nSize 10, "abc=1" takes 6, then "x=2" needs 4 and 10 >
    // 8, so room is 2: "x=" is copied, nulls go to 8 and 9, and the answer is 8.
    if (pos + need > nSize - 2) {  // an exact fit counts as cut, as on Windows
      // Does not fit: keep what does, and end the buffer with two nulls.
      const DWORD room = pos + 2 <= nSize ? nSize - 2 - pos : 0;
      std::memcpy(lpReturnedString + pos, line.data(), room);
      lpReturnedString[nSize - 2] = '\0';
      lpReturnedString[nSize - 1] = '\0';
      return nSize - 2;
    }
    std::memcpy(lpReturnedString + pos, line.c_str(), need);
    pos += need;
  }
  lpReturnedString[pos] = '\0';
  if (pos == 0 && nSize >= 2) lpReturnedString[1] = '\0';
  // Lets a caller tell an empty or missing section from a missing file, as both answer 0.
  SetLastError(ERROR_SUCCESS);
  return pos;
}
