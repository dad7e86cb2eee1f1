// Searching a folder of the simulated system drive with Windows wildcards.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "sandbox_paths.h"
#include "win32/sandbox.h"

using win32_sandbox::FileStateLock;

namespace {

// Serves wildcard searches of a folder from a snapshot. FindFirstFileA lists the host folder,
// sorts it, works out short aliases for the whole listing, keeps the entries that match and stores
// them in g_searches under a new handle. FindNextFileA steps through that stored list without
// touching the disk again, so later changes in the folder do not show, and FindClose drops it. The
// public functions hold FileStateLock while they use g_searches and g_nextSearch.
struct FoundEntry {
  std::string name;
  std::string alias;  // the short (8.3) name, "" when the name is one itself
  struct stat st;
};

struct Search {
  std::vector<FoundEntry> entries;
  // Index of the entry FindNextFileA hands out next; equal to entries.size() once the search is
  // used up.
  std::size_t next = 0;
};

std::map<std::uintptr_t, Search> g_searches;
// Only moves forward, even when searches are closed, so a stale handle is not mistaken for a newer
// search.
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
  // "README" fails "READ*.*" as written, for want of a dot; without the ".*" it is tried against
  // "READ*" and matches.
  if (!hasDot && pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0) {
    return Match(name.c_str(), pattern.substr(0, pattern.size() - 2).c_str());
  }
  if (!hasDot && pattern.size() >= 1 && pattern.back() == '.') {
    return Match(name.c_str(), pattern.substr(0, pattern.size() - 1).c_str());
  }
  return false;
}

std::string Upper(const std::string& s) {
  std::string out = s;
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

char UpperLetter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsShortNameChar(unsigned char c) {
  if (c >= 0x80 || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

// An 8.3 name: one to eight characters, optionally a dot and one to three more, all of the
// short-name set (no blank, no second dot).
bool IsShortName(const std::string& name) {
  const std::size_t dot = name.find('.');
  const std::string base = name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3 || (dot != std::string::npos && ext.empty())) return false;
  for (unsigned char c : base + ext) {
    if (!IsShortNameChar(c)) return false;
  }
  return true;
}

// Up to max characters of text in capitals, without blanks and dots, others made '_'.
std::string ShortPart(const std::string& text, std::size_t max) {
  std::string out;
  for (unsigned char c : text) {
    // Skipped before the length test, so blanks and dots use up none of max: "My File" gives
    // "MYFILE" for 6.
    if (c == ' ' || c == '.') continue;
    if (out.size() == max) break;
    out.push_back(IsShortNameChar(c) ? UpperLetter(static_cast<char>(c)) : '_');
  }
  return out;
}

// The alias the file system gives a long name: its first characters, "~" and the first free
// number, and the first three characters of its extension ("Camera Setup.info": CAMERA~1.INF).
std::string ShortAlias(const std::string& name, const std::set<std::string>& taken) {
  const std::size_t dot = name.find_last_of('.');
  // A dot at the very start belongs to the base: ".profile" becomes "PROFIL~1" with no extension.
  std::string base = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  std::string ext = dot == std::string::npos || dot == 0 ? "" : ShortPart(name.substr(dot + 1), 3);
  base = ShortPart(base, 6);
  if (base.empty()) base = "_";
  for (int n = 1;; ++n) {
    const std::string number = "~" + std::to_string(n);
    // The base gives way as the number grows, keeping the part before the dot within eight
    // characters: "CAMERA~9", then "CAMER~10".
    const std::string alias = base.substr(0, 8 - number.size()) + number + (ext.empty() ? "" : "." + ext);
    if (taken.count(alias) == 0) return alias;
  }
}

// Gives every entry that is not an 8.3 name its alias, in the order of the names.
void AssignAliases(std::vector<FoundEntry>& entries) {
  std::set<std::string> taken;
  for (const FoundEntry& e : entries) {
    if (IsShortName(e.name)) taken.insert(Upper(e.name));
  }
  for (FoundEntry& e : entries) {
    if (e.name == "." || e.name == ".." || IsShortName(e.name)) continue;
    e.alias = ShortAlias(e.name, taken);
    taken.insert(e.alias);
  }
}

// The offset is the seconds from 1601 to 1970. Times before 1970 work too: a tv_sec of -1 wraps
// when cast, and the addition brings it back to 11644473599.
FILETIME ToFileTime(const struct timespec& t) {
  // 100-nanosecond ticks since 1601-01-01.
  const std::uint64_t ticks = (static_cast<std::uint64_t>(t.tv_sec) + 11644473600ULL) * 10000000ULL +
                              static_cast<std::uint64_t>(t.tv_nsec) / 100;
  return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

void Fill(const FoundEntry& e, LPWIN32_FIND_DATAA out) {
  // Leaves the reserved fields zero, and the size zero for folders.
  std::memset(out, 0, sizeof *out);
  out->dwFileAttributes = S_ISDIR(e.st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
  if ((e.st.st_mode & S_IWUSR) == 0) out->dwFileAttributes |= FILE_ATTRIBUTE_READONLY;
  // POSIX stat has no creation time, so the modification time stands in.
  out->ftCreationTime = ToFileTime(e.st.st_mtim);
  out->ftLastAccessTime = ToFileTime(e.st.st_atim);
  out->ftLastWriteTime = ToFileTime(e.st.st_mtim);
  if (!S_ISDIR(e.st.st_mode)) {
    const auto size = static_cast<std::uint64_t>(e.st.st_size);
    // A file of 5368709120 bytes gives high 1 and low 1073741824.
    out->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    out->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
  }
  std::memcpy(out->cFileName, e.name.c_str(), e.name.size() + 1);
  // An alias has at most 12 characters, so with its terminator it fits the 14 of the field.
  std::memcpy(out->cAlternateFileName, e.alias.c_str(), e.alias.size() + 1);
}

}  // namespace

HANDLE WINAPI FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData) {
  if (lpFileName == nullptr || lpFindFileData == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  // Held to the end of the call. The mutex is not recursive, so nothing called from here may lock
  // it again.
  std::lock_guard<std::mutex> hold(FileStateLock());
  const std::string full = lpFileName;
  const std::size_t cut = full.find_last_of("\\/:");
  // The separator stays with the folder, so "\*.INF" searches "\" and not an empty path.
  // "C:\DATA\*.INF" splits into "C:\DATA\" and "*.INF"; a bare pattern searches the root.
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
  // A path ending in a separator names nothing to find. It is tested after the folder, so a
  // missing folder reports its own error first.
  if (pattern.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::vector<FoundEntry> all;
  // A folder that cannot be opened leaves the list empty and ends as ERROR_FILE_NOT_FOUND below.
  if (DIR* d = opendir(dir.host.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      const bool dots = name == "." || name == "..";
      if (dots && dir.isRoot) continue;
      if (!dots && !win32_sandbox::ValidComponent(name)) continue;  // not a name Windows could show
      FoundEntry entry{name, "", {}};
      // lstat does not follow links, so symbolic links can be recognised and left out; an entry
      // that vanished since readdir is dropped too.
      if (lstat((dir.host + "/" + name).c_str(), &entry.st) != 0 || S_ISLNK(entry.st.st_mode)) continue;
      all.push_back(entry);
    }
    closedir(d);
  }
  std::sort(all.begin(), all.end(), [](const FoundEntry& a, const FoundEntry& b) {
    const std::string ua = Upper(a.name), ub = Upper(b.name);
    // Host names may differ only in case; comparing the exact names then keeps the order, and so
    // the alias numbers, fixed.
    return ua != ub ? ua < ub : a.name < b.name;
  });
  // Runs on the whole listing before filtering, so a file's alias does not depend on the pattern.
  AssignAliases(all);
  // As on Windows, a name matches when its long name or its short alias does.
  Search search;
  for (const FoundEntry& e : all) {
    // The empty alias must be excluded: the pattern "." would match it, and so every entry with an
    // 8.3 name.
    if (MatchWindows(e.name, pattern) || (!e.alias.empty() && MatchWindows(e.alias, pattern))) {
      search.entries.push_back(e);
    }
  }
  if (search.entries.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  Fill(search.entries[0], lpFindFileData);
  // Entry 0 has just been handed to the caller.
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
  // The handle is judged first, so a bad handle with a null buffer reports ERROR_INVALID_HANDLE.
  if (it == g_searches.end() || lpFindFileData == nullptr) {
    SetLastError(it == g_searches.end() ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Search& s = it->second;
  // The search stays open at its end, and further calls repeat this error until FindClose.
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
// Counts searches not yet closed, including those already read to the end.
std::size_t OpenFindHandles() {
  std::lock_guard<std::mutex> hold(FileStateLock());
  return g_searches.size();
}
}  // namespace win32_testing

// Makes every outstanding search handle invalid. It takes the lock itself, so the caller must not
// hold it.
void win32_sandbox::CloseAllFinds() {
  std::lock_guard<std::mutex> hold(FileStateLock());
  g_searches.clear();
}
