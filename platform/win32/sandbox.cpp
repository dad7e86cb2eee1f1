// The folder that stands for drive C:, and the mapping of Windows paths onto it.
#include "sandbox_paths.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "win32/sandbox.h"

namespace win32_sandbox {
namespace {

// Empty means no drive is set, and Resolve then fails every path with ERROR_PATH_NOT_FOUND.
std::string g_drive;  // host folder, no trailing '/'
std::string g_windowsDirectory = "C:\\WINNT";

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Splits the part after the drive into components, dropping empty and "." ones. Windows drops
// trailing dots and blanks of a name, so "INF." names "INF".
std::vector<std::string> Components(const char* p) {
  std::vector<std::string> out;
  std::string current;
  auto flush = [&] {
    // Exactly ".." must escape the trimming, which would empty it, because Resolve needs it to
    // step up a folder. A name such as "..." is trimmed to nothing and dropped.
    if (current != "." && current != "..") {
      while (!current.empty() && (current.back() == '.' || current.back() == ' ')) current.pop_back();
    }
    if (!current.empty() && current != ".") out.push_back(current);
    current.clear();
  };
  for (; *p; ++p) {
    if (IsSeparator(*p)) flush();
    else current.push_back(*p);
  }
  // The last component has no separator behind it and needs its own flush. After "a\b\" current is
  // already empty, so nothing is added twice.
  flush();
  return out;
}

// The entry of hostFolder whose name equals name without regard to case ("" if none); a name
// that matches exactly wins over one that differs in case.
std::string FindEntry(const std::string& hostFolder, const std::string& name) {
  DIR* dir = opendir(hostFolder.c_str());
  // A folder that cannot be opened looks the same to the caller as one without the entry.
  if (dir == nullptr) return "";
  const std::string wanted = Lowered(name);
  std::string found;
  while (dirent* e = readdir(dir)) {
    const std::string entry = e->d_name;
    if (entry == "." || entry == "..") continue;
    if (entry == name) {
      found = entry;
      break;
    }
    // The search goes on after this match, since an exact one may still follow. Among names that
    // differ only in case, the first that readdir returns is kept.
    if (found.empty() && Lowered(entry) == wanted) found = entry;
  }
  closedir(dir);
  return found;
}

// The Windows folder's components below the drive.
std::vector<std::string> WindowsDirectoryParts() {
  const char* p = g_windowsDirectory.c_str();
  if (p[0] != '\0' && p[1] == ':') p += 2;
  return Components(p);
}

// Folders below System32 that 32-bit and 64-bit programs share on 64-bit Windows.
bool SharedBelowSystem32(const std::vector<std::string>& parts, std::size_t below) {
  // Here below is the index just after System32. A path that ends at System32 itself has no such
  // component and is not shared.
  if (parts.size() <= below) return false;
  const std::string next = Lowered(parts[below]);
  for (const char* shared : {"catroot", "catroot2", "driverstore", "logfiles", "spool"}) {
    if (next == shared) return true;
  }
  // Of "drivers" only the "etc" branch is shared: "drivers\etc\hosts" stays in System32, while
  // "drivers\a.sys" is redirected.
  return next == "drivers" && parts.size() > below + 1 && Lowered(parts[below + 1]) == "etc";
}

// For a 32-bit program on 64-bit Windows, "<Windows>\System32" is "<Windows>\SysWOW64"
// while the thread's redirection is on.
void RedirectSystem32(std::vector<std::string>& parts) {
  if (!System32Redirected()) return;
  const std::vector<std::string> windows = WindowsDirectoryParts();
  const std::size_t n = windows.size();
  // parts[n] is read below, so the path must reach at least one component past the Windows folder.
  // With "C:\WINNT", n is 1, "System32" is expected at parts[1] and the shared names at parts[2].
  if (parts.size() <= n) return;
  for (std::size_t i = 0; i < n; ++i) {
    if (Lowered(parts[i]) != Lowered(windows[i])) return;
  }
  if (Lowered(parts[n]) != "system32" || SharedBelowSystem32(parts, n + 1)) return;
  parts[n] = "SysWOW64";
}

}  // namespace

std::string Lowered(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    // Bytes outside A to Z, including those above 0x7F, stay as they are, so the result does not
    // depend on the host's locale.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool ValidComponent(const std::string& name) {
  if (name.empty() || name.size() >= MAX_PATH) return false;
  for (unsigned char c : name) {
    // The test for c < 32 comes first and also catches zero, which strchr would find as the list's
    // terminator. Separators are not listed because Resolve passes components already split at
    // them.
    if (c < 32 || std::strchr("<>:\"|?*", c) != nullptr) return false;
  }
  return true;
}

std::string WindowsDirectory() { return g_windowsDirectory; }

std::mutex& FileStateLock() {
  // Constructed on the first call, so it is ready even for code that runs during static
  // initialisation.
  static std::mutex lock;
  return lock;
}

// Works in two stages: the text is first reduced to clean components without touching the disk,
// then these are looked up one by one from g_drive down. Failures can return with host and windows
// empty or half built, so a caller must check error before using them.
ResolvedPath Resolve(const char* windowsPath) {
  ResolvedPath r;
  if (g_drive.empty() || windowsPath == nullptr || *windowsPath == '\0') {
    r.error = ERROR_PATH_NOT_FOUND;
    return r;
  }
  if (std::strlen(windowsPath) >= MAX_PATH) {
    r.error = ERROR_FILENAME_EXCED_RANGE;
    return r;
  }
  const char* p = windowsPath;
  // This must be caught before the split: Components drops empty parts, so "\\server\x" would
  // otherwise turn into "C:\server\x".
  if (IsSeparator(p[0]) && IsSeparator(p[1])) {  // UNC or device path: not on this drive
    r.error = ERROR_ACCESS_DENIED;
    return r;
  }
  // A path without a drive, or one like "C:a.txt", is taken from the root, as there is no current
  // folder here.
  if (p[0] != '\0' && p[1] == ':') {
    if (p[0] != 'C' && p[0] != 'c') {
      r.error = ERROR_PATH_NOT_FOUND;
      return r;
    }
    p += 2;
  }
  std::vector<std::string> parts;
  for (const std::string& c : Components(p)) {
    if (c == "..") {
      if (parts.empty()) {  // would leave the drive
        r.error = ERROR_ACCESS_DENIED;
        return r;
      }
      // The step up works on the text alone, so "C:\missing\..\a" becomes "C:\a" without the
      // missing folder being looked up.
      parts.pop_back();
      continue;
    }
    if (!ValidComponent(c)) {
      r.error = ERROR_INVALID_NAME;
      return r;
    }
    parts.push_back(c);
  }
  // Runs after ".." is resolved, so "C:\WINNT\x\..\System32" is recognised too, and before the
  // lookup, so that the disk is searched under the mapped name.
  RedirectSystem32(parts);

  r.host = g_drive;
  r.windows = "C:";
  r.isRoot = parts.empty();
  bool present = true;  // every component so far exists
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    // At this point present covers only the components before the last, which is exactly the
    // parent folder.
    if (last) r.parentExists = present;
    std::string name = parts[i];
    if (present) {
      const std::string entry = FindEntry(r.host, name);
      if (entry.empty()) {
        // If this is the last component, the result is still a success: exists stays false,
        // parentExists is true and the name keeps the caller's spelling, which is what creating a
        // new file needs.
        present = false;
      } else {
        name = entry;
        struct stat st;
        // lstat describes the link itself, where stat would report on its target.
        if (lstat((r.host + "/" + entry).c_str(), &st) != 0 || S_ISLNK(st.st_mode)) {
          // Links could lead out of the drive; the stand-in never follows them.
          r.error = ERROR_ACCESS_DENIED;
          return r;
        }
        if (!last && !S_ISDIR(st.st_mode)) {
          r.error = ERROR_PATH_NOT_FOUND;
          return r;
        }
        if (last) r.isDirectory = S_ISDIR(st.st_mode);
      }
    } else if (!last) {
      // A missing folder in the middle: nothing below it can exist.
      r.error = ERROR_PATH_NOT_FOUND;
      return r;
    }
    // Both paths grow together and take the spelling found on disk, so "c:\winnt" can come back as
    // "C:\WINNT".
    r.host += "/" + name;
    r.windows += "\\" + name;
  }
  // The loop did not run, so windows is still "C:" and needs its backslash to name the root.
  if (r.isRoot) {
    r.windows += "\\";
    r.isDirectory = true;
    r.parentExists = true;
  }
  r.exists = present;
  return r;
}

}  // namespace win32_sandbox

using win32_sandbox::WindowsDirectory;

namespace {

// Success returns the length without the terminator, a short or null buffer the size needed with
// it. For "C:\WINNT" that is 8 or 9, so a result of at least uSize means nothing was copied.
UINT CopyFolder(const std::string& folder, LPSTR lpBuffer, UINT uSize) {
  if (lpBuffer == nullptr || folder.size() + 1 > uSize) return static_cast<UINT>(folder.size() + 1);
  std::memcpy(lpBuffer, folder.c_str(), folder.size() + 1);
  return static_cast<UINT>(folder.size());
}

}  // namespace

UINT WINAPI GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize) {
  return CopyFolder(WindowsDirectory(), lpBuffer, uSize);
}

UINT WINAPI GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize) {
  OSVERSIONINFOA v{};
  // GetVersionExA refuses a structure whose size field is not set beforehand.
  v.dwOSVersionInfoSize = sizeof v;
  GetVersionExA(&v);
  const char* sub = v.dwPlatformId == VER_PLATFORM_WIN32_NT ? "\\System32" : "\\System";
  return CopyFolder(WindowsDirectory() + sub, lpBuffer, uSize);
}

namespace win32_testing {

void SetSystemDrive(const std::string& hostFolder) {
  // Resolve joins names with its own '/', so trailing ones are cut. A lone "/" is kept, since
  // cutting it would mean no drive.
  std::string folder = hostFolder;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  win32_sandbox::g_drive = folder;
}

// The reference is to the live setting and shows later changes.
const std::string& SystemDrive() { return win32_sandbox::g_drive; }

void SetWindowsDirectory(const std::string& windowsPath) { win32_sandbox::g_windowsDirectory = windowsPath; }

std::string HostPath(const std::string& windowsPath) {
  const win32_sandbox::ResolvedPath r = win32_sandbox::Resolve(windowsPath.c_str());
  // A path whose last component is missing still gives its host path; only a failed mapping gives
  // "".
  return r.error == ERROR_SUCCESS ? r.host : std::string();
}

void ResetSystem() {
  // Handles and searches are closed while the drive they were opened on is still set.
  win32_sandbox::CloseAllFileHandles();
  win32_sandbox::CloseAllFinds();
  SetSystemDrive("");
  SetWindowsDirectory("C:\\WINNT");
  SetWindowsVersion(VER_PLATFORM_WIN32_NT, 5, 0, 2195);
  SetBitness(Bitness::k32BitWindows);
}

// An unset variable leaves its setting alone. The variables are applied in turn, so a bad version
// returns false with the drive and Windows folder already changed.
bool ConfigureFromEnvironment(std::string* error) {
  if (const char* drive = std::getenv("ZR_SYSTEM_DRIVE")) {
    struct stat st;
    // stat follows links, so the drive folder itself may be a link, although Resolve refuses links
    // below it.
    if (stat(drive, &st) != 0 || !S_ISDIR(st.st_mode)) {
      if (error) *error = std::string("ZR_SYSTEM_DRIVE is not a folder: ") + drive;
      return false;
    }
    SetSystemDrive(drive);
  }
  if (const char* windir = std::getenv("ZR_WINDOWS_DIRECTORY")) SetWindowsDirectory(windir);
  if (const char* version = std::getenv("ZR_WINDOWS_VERSION")) {
    const std::string v = version;
    // tail catches anything after the two numbers: "5.1" converts 2 items and is accepted, "5.1x"
    // converts 3 and "5" only 1, and both are refused.
    unsigned major = 0, minor = 0;
    char tail = 0;
    if (v == "9x" || v == "95" || v == "98" || v == "me") {
      // "95" gives 4.0, "me" gives 4.90, and "98" and "9x" give 4.10.
      SetWindowsVersion(VER_PLATFORM_WIN32_WINDOWS, 4, v == "95" ? 0 : v == "me" ? 90 : 10, 0);
    } else if (std::sscanf(v.c_str(), "%u.%u%c", &major, &minor, &tail) == 2) {
      SetWindowsVersion(VER_PLATFORM_WIN32_NT, major, minor, 0);
    } else {
      if (error) *error = "ZR_WINDOWS_VERSION must be like 5.0, 4.0, 5.1 or 9x, not " + v;
      return false;
    }
  }
  if (const char* wow64 = std::getenv("ZR_WINDOWS_WOW64")) {
    const std::string w = wow64;
    if (w != "0" && w != "1") {
      if (error) *error = "ZR_WINDOWS_WOW64 must be 0 or 1, not " + w;
      return false;
    }
    SetBitness(w == "1" ? Bitness::k32BitProgramOn64BitWindows : Bitness::k32BitWindows);
  }
  return true;
}

}  // namespace win32_testing
