// Searching a folder of the simulated system drive with Windows wildcards.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "sandbox_paths.h"
#include "win32/sandbox.h"

using win32_sandbox::FileStateLock;

namespace {

struct FoundEntry {
  std::string name;
  struct stat st;
};

struct Search {
  std::vector<FoundEntry> entries;
  std::size_t next = 0;
};

std::map<std::uintptr_t, Search> g_searches;
std::uintptr_t g_nextSearch = 0x80000;

char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// '*' matches any run of characters, '?' one character; letters match without regard to case.
bool Match(const char* name, const char* pattern) {
  const char* starName = nullptr;
  const char* starPattern = nullptr;
  while (*name) {
    if (*pattern == '*') {
      starPattern = ++pattern;
      starName = name;
    } else if (*pattern == '?' || Fold(*pattern) == Fold(*name)) {
      ++pattern;
      ++name;
    } else if (starPattern) {
      pattern = starPattern;
      name = ++starName;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
}

// Windows' extras: "*.*" and a pattern ending in ".*" also match names without a dot, and a
// pattern ending in "." matches only names without one.
bool MatchWindows(const std::string& name, const std::string& pattern) {
  if (Match(name.c_str(), pattern.c_str())) return true;
  const bool hasDot = name.find('.') != std::string::npos;
  if (!hasDot && pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0) {
    return Match(name.c_str(), pattern.substr(0, pattern.size() - 2).c_str());
  }
  if (!hasDot && pattern.size() >= 1 && pattern.back() == '.') {
    return Match(name.c_str(), pattern.substr(0, pattern.size() - 1).c_str());
  }
  return false;
}

FILETIME ToFileTime(const struct timespec& t) {
  // 100-nanosecond ticks since 1601-01-01.
  const std::uint64_t ticks = (static_cast<std::uint64_t>(t.tv_sec) + 11644473600ULL) * 10000000ULL +
                              static_cast<std::uint64_t>(t.tv_nsec) / 100;
  return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

void Fill(const FoundEntry& e, LPWIN32_FIND_DATAA out) {
  std::memset(out, 0, sizeof *out);
  out->dwFileAttributes = S_ISDIR(e.st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
  if ((e.st.st_mode & S_IWUSR) == 0) out->dwFileAttributes |= FILE_ATTRIBUTE_READONLY;
  out->ftCreationTime = ToFileTime(e.st.st_mtim);
  out->ftLastAccessTime = ToFileTime(e.st.st_atim);
  out->ftLastWriteTime = ToFileTime(e.st.st_mtim);
  if (!S_ISDIR(e.st.st_mode)) {
    const auto size = static_cast<std::uint64_t>(e.st.st_size);
    out->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    out->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
  }
  std::memcpy(out->cFileName, e.name.c_str(), e.name.size() + 1);
}

std::string Upper(const std::string& s) {
  std::string out = s;
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace

HANDLE WINAPI FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData) {
  if (lpFileName == nullptr || lpFindFileData == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::lock_guard<std::mutex> hold(FileStateLock());
  const std::string full = lpFileName;
  const std::size_t cut = full.find_last_of("\\/:");
  const std::string folder = cut == std::string::npos ? std::string("\\") : full.substr(0, cut + 1);
  const std::string pattern = cut == std::string::npos ? full : full.substr(cut + 1);
  if (full.size() >= MAX_PATH) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return INVALID_HANDLE_VALUE;
  }
  const win32_sandbox::ResolvedPath dir = win32_sandbox::Resolve(folder.c_str());
  if (dir.error != ERROR_SUCCESS || !dir.exists || !dir.isDirectory) {
    SetLastError(dir.error != ERROR_SUCCESS ? dir.error : ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  if (pattern.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  Search search;
  if (DIR* d = opendir(dir.host.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      const bool dots = name == "." || name == "..";
      if (dots && dir.isRoot) continue;
      if (!dots && !win32_sandbox::ValidComponent(name)) continue;  // not a name Windows could show
      FoundEntry entry{name, {}};
      if (lstat((dir.host + "/" + name).c_str(), &entry.st) != 0 || S_ISLNK(entry.st.st_mode)) continue;
      if (MatchWindows(name, pattern)) search.entries.push_back(entry);
    }
    closedir(d);
  }
  if (search.entries.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::sort(search.entries.begin(), search.entries.end(), [](const FoundEntry& a, const FoundEntry& b) {
    const std::string ua = Upper(a.name), ub = Upper(b.name);
    return ua != ub ? ua < ub : a.name < b.name;
  });
  Fill(search.entries[0], lpFindFileData);
  search.next = 1;
  const std::uintptr_t h = g_nextSearch;
  g_nextSearch += 4;
  g_searches[h] = std::move(search);
  SetLastError(ERROR_SUCCESS);
  return reinterpret_cast<HANDLE>(h);
}

BOOL WINAPI FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData) {
  std::lock_guard<std::mutex> hold(FileStateLock());
  auto it = g_searches.find(reinterpret_cast<std::uintptr_t>(hFindFile));
  if (it == g_searches.end() || lpFindFileData == nullptr) {
    SetLastError(it == g_searches.end() ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Search& s = it->second;
  if (s.next >= s.entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  Fill(s.entries[s.next++], lpFindFileData);
  return TRUE;
}

BOOL WINAPI FindClose(HANDLE hFindFile) {
  std::lock_guard<std::mutex> hold(FileStateLock());
  if (g_searches.erase(reinterpret_cast<std::uintptr_t>(hFindFile)) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

namespace win32_testing {
std::size_t OpenFindHandles() {
  std::lock_guard<std::mutex> hold(FileStateLock());
  return g_searches.size();
}
}  // namespace win32_testing

void win32_sandbox::CloseAllFinds() {
  std::lock_guard<std::mutex> hold(FileStateLock());
  g_searches.clear();
}
