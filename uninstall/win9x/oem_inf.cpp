#include "uninstall/win9x/oem_inf.h"

namespace uninstall_9x {
namespace {

DWORD Length(LPCSTR text) {
  DWORD n = 0;
  while (text[n]) ++n;
  return n;
}

bool Exists(LPCSTR path) {
  OFSTRUCT of;
  return OpenFile(path, &of, OF_EXIST) != HFILE_ERROR;
}

// The whole file into a LocalAlloc block with kMarkLength bytes to spare, or null when it
// cannot be read, is too short to be the camera's or too long for the rewrite to size.
BYTE* ReadCandidate(HANDLE file, DWORD* size) {
  DWORD high = 0;
  const DWORD low = GetFileSize(file, &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return nullptr;
  if (high != 0 || low > 0xFFFFFFFFu - kMarkLength || low < kShortestCandidate) return nullptr;
  BYTE* content = static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, low + kMarkLength));
  if (content == nullptr) return nullptr;
  DWORD got = 0;
  if (!ReadFile(file, content, low, &got, nullptr) || got < low) {
    LocalFree(content);
    return nullptr;
  }
  *size = low;
  return content;
}

bool StartsWithMarker(const BYTE* content, DWORD size) {
  // A file shorter than the marker cannot start with it; nothing past its end is compared.
  const int compared = size < static_cast<DWORD>(kMarkerLength) ? static_cast<int>(size) : kMarkerLength;
  return CompareStringA(LOCALE_USER_DEFAULT, 0, reinterpret_cast<LPCSTR>(content), compared, kMarkerLine,
                        kMarkerLength) == CSTR_EQUAL;
}

// Writes content and mark over the file from its start, then ends the file there. The old
// content is rewritten byte for byte before anything new, so a write that fails part way leaves
// the INF as Windows knows it (at most with part of the mark after it).
bool Rewrite(LPCSTR path, const BYTE* content, DWORD total) {
  HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(file, content, total, &written, nullptr) && written == total && SetEndOfFile(file);
  CloseHandle(file);
  return ok;
}

}  // namespace

bool CandidatePath(LPCSTR windowsDirectory, int number, char* out) {
  char name[16] = "oem";
  DWORD at = 3;
  if (number >= 10) name[at++] = static_cast<char>('0' + number / 10);
  name[at++] = static_cast<char>('0' + number % 10);
  name[at] = '\0';
  lstrcatA(name, ".inf");
  const char kInfFolder[] = "\\INF\\";
  if (Length(windowsDirectory) + (sizeof kInfFolder - 1) + Length(name) + 1 > kFolderSize) {
    out[0] = '\0';
    return false;
  }
  out[0] = '\0';
  lstrcatA(out, windowsDirectory);
  lstrcatA(out, kInfFolder);
  lstrcatA(out, name);
  return true;
}

bool MarkIfCameraInf(LPCSTR path) {
  if (!Exists(path)) return false;
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD size = 0;
  BYTE* content = ReadCandidate(file, &size);
  CloseHandle(file);
  if (content == nullptr) return false;
  bool marked = false;
  if (StartsWithMarker(content, size)) {
    for (DWORD i = 0; i < kMarkLength; ++i) content[size + i] = static_cast<BYTE>(kMark[i]);
    marked = Rewrite(path, content, size + kMarkLength);
  }
  LocalFree(content);
  return marked;
}

}  // namespace uninstall_9x
