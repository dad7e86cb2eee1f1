// Files on the simulated system drive: handles with Windows sharing rules over host files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

#include "sandbox_paths.h"
#include "win32/sandbox.h"

using win32_sandbox::FileStateLock;
using win32_sandbox::Resolve;
using win32_sandbox::ResolvedPath;

namespace {

// State of one open handle. Device and inode identify the file, so two paths that lead to the same
// file still meet in the sharing checks.
struct OpenFileRecord {
  int fd = -1;
  std::string host;
  dev_t device = 0;
  ino_t inode = 0;
  DWORD access = 0;  // GENERIC_READ / GENERIC_WRITE after mapping GENERIC_ALL
  DWORD share = 0;
  // Kept here because pread and pwrite neither use nor move the descriptor's own offset.
  std::uint64_t position = 0;
};

// This map and the two variables below are read and changed under FileStateLock. A map keeps its
// records in place, so a pointer from Find stays good until that handle is closed.
std::map<std::uintptr_t, OpenFileRecord> g_files;
// Grows by 4 per open (0x1000, 0x1004, ...) and is not wound back, so the value of a closed handle
// is not given out again and its late use is refused.
std::uintptr_t g_nextHandle = 0x1000;
std::map<std::string, std::uint32_t> g_writeFaults;  // host path -> bytes still accepted

// Returns a value so that a caller can write "return Fail(error), FALSE" as one statement.
DWORD Fail(DWORD error) {
  SetLastError(error);
  return error;
}

HANDLE FailHandle(DWORD error) {
  SetLastError(error);
  return INVALID_HANDLE_VALUE;
}

OpenFileRecord* Find(HANDLE h) {
  auto it = g_files.find(reinterpret_cast<std::uintptr_t>(h));
  return it == g_files.end() ? nullptr : &it->second;
}

DWORD MapAccess(DWORD desired) {
  // Only the generic rights count. A request with neither of them gives access 0: such a handle
  // can answer GetFileSize, but ReadFile and WriteFile refuse it.
  DWORD a = desired & (GENERIC_READ | GENERIC_WRITE);
  if (desired & GENERIC_ALL) a |= GENERIC_READ | GENERIC_WRITE;
  return a;
}

bool ReadOnlyOnHost(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

// An open with this access and sharing conflicts with a live handle on the same file.
bool SharingConflict(dev_t device, ino_t inode, DWORD access, DWORD share) {
  // Sharing works both ways: the new open must be allowed by each live handle, and must itself
  // allow what that handle does. If a live reader shares only reading, a new writer fails on the
  // second test, even if it shares everything.
  for (const auto& [h, f] : g_files) {
    if (f.device != device || f.inode != inode) continue;
    if ((access & GENERIC_READ) && !(f.share & FILE_SHARE_READ)) return true;
    if ((access & GENERIC_WRITE) && !(f.share & FILE_SHARE_WRITE)) return true;
    if ((f.access & GENERIC_READ) && !(share & FILE_SHARE_READ)) return true;
    if ((f.access & GENERIC_WRITE) && !(share & FILE_SHARE_WRITE)) return true;
  }
  return false;
}

// The checks ReadFile and WriteFile share: the handle, its access, the caller's arguments. On
// success *at is where the transfer starts (the handle's position, or the OVERLAPPED offset).
OpenFileRecord* StartTransfer(HANDLE h, DWORD needed, LPCVOID buffer, DWORD count, LPDWORD done,
                              LPOVERLAPPED overlapped, std::uint64_t* at) {
  // Cleared before any check, so a caller who ignores the failure still sees a count of 0.
  if (done) *done = 0;
  OpenFileRecord* f = Find(h);
  DWORD error = ERROR_SUCCESS;
  if (f == nullptr) {
    error = ERROR_INVALID_HANDLE;
  } else if (!(f->access & needed)) {
    error = ERROR_ACCESS_DENIED;
  } else if (done == nullptr && overlapped == nullptr) {
    // Without an OVERLAPPED the count is the only way to report a short transfer, so it must be
    // given.
    error = ERROR_INVALID_PARAMETER;
  } else if (buffer == nullptr && count != 0) {
    error = ERROR_INVALID_USER_BUFFER;
  }
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return nullptr;
  }
  *at = overlapped ? (static_cast<std::uint64_t>(overlapped->OffsetHigh) << 32) | overlapped->Offset : f->position;
  return f;
}

}  // namespace

HANDLE WINAPI CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPSECURITY_ATTRIBUTES,
                          DWORD dwCreationDisposition, DWORD, HANDLE) {
  // Held until the handle is in g_files, so no other open can slip in between the sharing check
  // and the record it depends on.
  std::lock_guard<std::mutex> hold(FileStateLock());
  const ResolvedPath r = Resolve(lpFileName);
  if (r.error != ERROR_SUCCESS) return FailHandle(r.error);
  const DWORD access = MapAccess(dwDesiredAccess);
  // Relies on the five dispositions being the consecutive numbers 1 to 5.
  if (dwCreationDisposition < CREATE_NEW || dwCreationDisposition > TRUNCATE_EXISTING) {
    return FailHandle(ERROR_INVALID_PARAMETER);
  }
  if (dwCreationDisposition == TRUNCATE_EXISTING && !(access & GENERIC_WRITE)) {
    return FailHandle(ERROR_INVALID_PARAMETER);
  }
  if (r.isDirectory) return FailHandle(ERROR_ACCESS_DENIED);
  if (!r.exists) {
    // A missing folder and a missing file are different errors on Windows, and callers may act on
    // the difference, so the folder is tested first.
    if (!r.parentExists) return FailHandle(ERROR_PATH_NOT_FOUND);
    if (dwCreationDisposition == OPEN_EXISTING || dwCreationDisposition == TRUNCATE_EXISTING) {
      return FailHandle(ERROR_FILE_NOT_FOUND);
    }
  } else if (dwCreationDisposition == CREATE_NEW) {
    return FailHandle(ERROR_FILE_EXISTS);
  }

  bool existed = r.exists;
  if (existed) {
    struct stat st;
    if (stat(r.host.c_str(), &st) != 0) return FailHandle(ERROR_ACCESS_DENIED);
    const bool truncates = dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == TRUNCATE_EXISTING;
    // Checked by the mode bits because the host's open would let a privileged user through.
    // Truncating counts as writing even if the handle will only read.
    if (ReadOnlyOnHost(st) && ((access & GENERIC_WRITE) || truncates)) return FailHandle(ERROR_ACCESS_DENIED);
    // CREATE_ALWAYS with read access still wipes the file, so it is judged as a writer against the
    // live handles.
    if (SharingConflict(st.st_dev, st.st_ino, access | (truncates ? GENERIC_WRITE : 0), dwShareMode)) {
      return FailHandle(ERROR_SHARING_VIOLATION);
    }
  }
  int flags = (access & GENERIC_WRITE) ? ((access & GENERIC_READ) ? O_RDWR : O_WRONLY) : O_RDONLY;
  // O_EXCL makes the open fail if another process has created the file since it was resolved.
  if (!existed) flags |= O_CREAT | O_EXCL;
  if (existed && (dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == TRUNCATE_EXISTING)) {
    // Truncation needs a writable descriptor even when the handle only reads.
    if (!(access & GENERIC_WRITE)) {
      // Empties the file through a short-lived descriptor. The one opened below stays read-only,
      // to match the handle's access.
      const int t = open(r.host.c_str(), O_WRONLY | O_TRUNC);
      if (t < 0) return FailHandle(ERROR_ACCESS_DENIED);
      close(t);
    } else {
      flags |= O_TRUNC;
    }
  }
  const int fd = open(r.host.c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0) return FailHandle(errno == ENOSPC ? ERROR_DISK_FULL : ERROR_ACCESS_DENIED);
  struct stat st;
  // Identity comes from the open descriptor, since a file created just now had none to look up
  // earlier.
  fstat(fd, &st);
  OpenFileRecord rec;
  rec.fd = fd;
  rec.host = r.host;
  rec.device = st.st_dev;
  rec.inode = st.st_ino;
  rec.access = access;
  rec.share = dwShareMode;
  const std::uintptr_t h = g_nextHandle;
  g_nextHandle += 4;
  g_files[h] = rec;
  const bool reportsExisting = dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS;
  // Success can leave ERROR_ALREADY_EXISTS behind: this is how CREATE_ALWAYS and OPEN_ALWAYS tell
  // a caller that the file was there before. Failure must be read from the handle, not from the
  // last error.
  SetLastError(existed && reportsExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return reinterpret_cast<HANDLE>(h);
}

BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                     LPOVERLAPPED lpOverlapped) {
  std::lock_guard<std::mutex> hold(FileStateLock());
  std::uint64_t at = 0;
  OpenFileRecord* f = StartTransfer(hFile, GENERIC_READ, lpBuffer, nNumberOfBytesToRead, lpNumberOfBytesRead,
                                    lpOverlapped, &at);
  if (f == nullptr) return FALSE;
  DWORD done = 0;
  // The host may deliver less than asked, so it is called until the request is full or the file
  // ends.
  while (done < nNumberOfBytesToRead) {
    const ssize_t n = pread(f->fd, static_cast<char*>(lpBuffer) + done, nNumberOfBytesToRead - done,
                            static_cast<off_t>(at + done));
    // Leaves the position and the caller's count of 0 as they were, even if earlier rounds have
    // put bytes in the buffer.
    if (n < 0) return Fail(ERROR_READ_FAULT), FALSE;
    // End of file is a success with a short count. With 10 bytes in the file and the position at
    // 6, asking for 8 gives 4; the next read gives 0 and still returns TRUE.
    if (n == 0) break;
    done += static_cast<DWORD>(n);
  }
  // The handle's position follows an OVERLAPPED transfer as well.
  f->position = at + done;
  if (lpNumberOfBytesRead) *lpNumberOfBytesRead = done;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
                      LPOVERLAPPED lpOverlapped) {
  std::lock_guard<std::mutex> hold(FileStateLock());
  std::uint64_t at = 0;
  OpenFileRecord* f = StartTransfer(hFile, GENERIC_WRITE, lpBuffer, nNumberOfBytesToWrite, lpNumberOfBytesWritten,
                                    lpOverlapped, &at);
  if (f == nullptr) return FALSE;
  DWORD wanted = nNumberOfBytesToWrite;
  bool faulted = false;
  auto fault = g_writeFaults.find(f->host);
  // A write that fits the remaining allowance exactly is not a fault. With 10 bytes allowed, a
  // write of 6 passes and leaves 4; the next write of 6 stores 4 and fails as a full disk.
  if (fault != g_writeFaults.end() && wanted > fault->second) {
    wanted = fault->second;
    faulted = true;
  }
  DWORD done = 0;
  while (done < wanted) {
    const ssize_t n = pwrite(f->fd, static_cast<const char*>(lpBuffer) + done, wanted - done,
                             static_cast<off_t>(at + done));
    // Zero is treated like an error, because trying again without progress would loop forever.
    if (n <= 0) {
      faulted = true;
      break;
    }
    done += static_cast<DWORD>(n);
  }
  // Cannot fall below zero: done is at most wanted, which was cut to the allowance above.
  if (fault != g_writeFaults.end()) fault->second -= done;
  f->position = at + done;
  // Reported before the failure return, so a caller can see how much of a failed write reached the
  // file. The position has moved by the same amount.
  if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = done;
  if (faulted) return Fail(ERROR_DISK_FULL), FALSE;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL WINAPI SetEndOfFile(HANDLE hFile) {
  std::lock_guard<std::mutex> hold(FileStateLock());
  OpenFileRecord* f = Find(hFile);
  if (f == nullptr) return Fail(ERROR_INVALID_HANDLE), FALSE;
  if (!(f->access & GENERIC_WRITE)) return Fail(ERROR_ACCESS_DENIED), FALSE;
  // Cuts or extends the file to the handle's position. At position 40 a file of 100 bytes keeps
  // its first 40; beyond the end the gap reads as zeros.
  if (ftruncate(f->fd, static_cast<off_t>(f->position)) != 0) return Fail(ERROR_DISK_FULL), FALSE;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

DWORD WINAPI SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod) {
  std::lock_guard<std::mutex> hold(FileStateLock());
  OpenFileRecord* f = Find(hFile);
  if (f == nullptr) return Fail(ERROR_INVALID_HANDLE), INVALID_SET_FILE_POINTER;
  // Without a high part the low part is a signed 32-bit distance, so -16 moves backwards.
  std::int64_t distance = lDistanceToMove;
  if (lpDistanceToMoveHigh) {
    // With a high part both halves form one signed 64-bit number. The low half goes through DWORD
    // so that its sign does not overwrite the high half: high -1 and low -16 give -16.
    distance = static_cast<std::int64_t>((static_cast<std::uint64_t>(static_cast<DWORD>(*lpDistanceToMoveHigh)) << 32) |
                                         static_cast<DWORD>(lDistanceToMove));
  }
  std::int64_t base = 0;
  if (dwMoveMethod == FILE_CURRENT) {
    base = static_cast<std::int64_t>(f->position);
  } else if (dwMoveMethod == FILE_END) {
    struct stat st;
    fstat(f->fd, &st);
    base = st.st_size;
  } else if (dwMoveMethod != FILE_BEGIN) {
    return Fail(ERROR_INVALID_PARAMETER), INVALID_SET_FILE_POINTER;
  }
  const std::int64_t to = base + distance;
  // Only positions before the start are refused. One past the end is allowed, and the file does
  // not grow until something is written there or SetEndOfFile is called.
  if (to < 0) return Fail(ERROR_NEGATIVE_SEEK), INVALID_SET_FILE_POINTER;
  // Without a high part the result must fit the return value, and 0xFFFFFFFF is excluded because
  // it is INVALID_SET_FILE_POINTER.
  if (!lpDistanceToMoveHigh && to > 0xFFFFFFFELL) return Fail(ERROR_INVALID_PARAMETER), INVALID_SET_FILE_POINTER;
  f->position = static_cast<std::uint64_t>(to);
  if (lpDistanceToMoveHigh) *lpDistanceToMoveHigh = static_cast<LONG>(f->position >> 32);
  // With a high part, a low half of 0xFFFFFFFF is a valid answer. The cleared error is what tells
  // it from a failure.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(f->position & 0xFFFFFFFFu);
}

DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
  std::lock_guard<std::mutex> hold(FileStateLock());
  OpenFileRecord* f = Find(hFile);
  if (f == nullptr) return Fail(ERROR_INVALID_HANDLE), INVALID_FILE_SIZE;
  struct stat st;
  if (fstat(f->fd, &st) != 0) return Fail(ERROR_ACCESS_DENIED), INVALID_FILE_SIZE;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  // A file of 5368709120 bytes gives high 1 and low 0x40000000. A caller that passes no pointer
  // gets the low half alone.
  if (lpFileSizeHigh) *lpFileSizeHigh = static_cast<DWORD>(size >> 32);
  SetLastError(ERROR_SUCCESS);  // tells a size of INVALID_FILE_SIZE apart from a failure
  return static_cast<DWORD>(size & 0xFFFFFFFFu);
}

BOOL WINAPI CloseHandle(HANDLE hObject) {
  std::lock_guard<std::mutex> hold(FileStateLock());
  auto it = g_files.find(reinterpret_cast<std::uintptr_t>(hObject));
  if (it == g_files.end()) return Fail(ERROR_INVALID_HANDLE), FALSE;
  close(it->second.fd);
  // Ends the handle's part in the sharing checks, so an open that it blocked can now succeed.
  g_files.erase(it);
  return TRUE;
}

BOOL WINAPI DeleteFileA(LPCSTR lpFileName) {
  std::lock_guard<std::mutex> hold(FileStateLock());
  const ResolvedPath r = Resolve(lpFileName);
  if (r.error != ERROR_SUCCESS) return Fail(r.error), FALSE;
  if (!r.exists) return Fail(r.parentExists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND), FALSE;
  if (r.isDirectory) return Fail(ERROR_ACCESS_DENIED), FALSE;
  struct stat st;
  if (stat(r.host.c_str(), &st) != 0) return Fail(ERROR_ACCESS_DENIED), FALSE;
  // The host's unlink looks at the folder's permissions, not the file's, so the Windows rule for
  // read-only files has to be applied here.
  if (ReadOnlyOnHost(st)) return Fail(ERROR_ACCESS_DENIED), FALSE;
  for (const auto& [h, f] : g_files) {
    // Each live handle on the file must have been opened with FILE_SHARE_DELETE. One that was not
    // is enough to refuse.
    if (f.device == st.st_dev && f.inode == st.st_ino && !(f.share & FILE_SHARE_DELETE)) {
      return Fail(ERROR_SHARING_VIOLATION), FALSE;
    }
  }
  if (unlink(r.host.c_str()) != 0) return Fail(ERROR_ACCESS_DENIED), FALSE;
  return TRUE;
}

HFILE WINAPI OpenFile(LPCSTR lpFileName, LPOFSTRUCT lpReOpenBuff, UINT uStyle) {
  if (lpReOpenBuff == nullptr) return Fail(ERROR_INVALID_PARAMETER), HFILE_ERROR;
  lpReOpenBuff->cBytes = sizeof(OFSTRUCT);
  lpReOpenBuff->fFixedDisk = 1;
  // Puts the error in both places a caller may look: the structure and the thread's last error.
  auto failed = [&](DWORD error) {
    lpReOpenBuff->nErrCode = static_cast<WORD>(error);
    SetLastError(error);
    return HFILE_ERROR;
  };
  // OF_READ is 0 and needs no bit here. Other styles are refused rather than ignored.
  if ((uStyle & ~static_cast<UINT>(OF_EXIST | OF_WRITE | OF_READWRITE)) != 0) return failed(ERROR_INVALID_PARAMETER);
  ResolvedPath r;
  {
    // Released before CreateFileA is called, which takes the same lock; a std::mutex locked twice
    // by one thread would hang.
    std::lock_guard<std::mutex> hold(FileStateLock());
    r = Resolve(lpFileName);
  }
  if (r.error != ERROR_SUCCESS) return failed(r.error);
  // szPathName holds OFS_MAXPATHNAME characters with the terminator, so the copy below needs a
  // strictly shorter path.
  if (r.windows.size() >= OFS_MAXPATHNAME) return failed(ERROR_INVALID_DATA);
  // Filled in before the existence check, so the caller learns the full path even when the file is
  // not found.
  std::memcpy(lpReOpenBuff->szPathName, r.windows.c_str(), r.windows.size() + 1);
  if (!r.exists) return failed(r.parentExists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
  if (r.isDirectory) return failed(ERROR_ACCESS_DENIED);
  DWORD access = GENERIC_READ;
  if (uStyle & OF_WRITE) access = GENERIC_WRITE;
  // Comes last, so it wins if both write styles are given.
  if (uStyle & OF_READWRITE) access = GENERIC_READ | GENERIC_WRITE;
  HANDLE h = CreateFileA(r.windows.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return failed(GetLastError());
  lpReOpenBuff->nErrCode = 0;
  // The file is really opened, so OF_EXIST also fails when it is there but cannot be opened. The 1
  // returned is a plain "yes" and not a handle.
  if (uStyle & OF_EXIST) {
    CloseHandle(h);
    return 1;
  }
  // The same number CreateFileA gave, so the result works with ReadFile and CloseHandle after a
  // cast back.
  return static_cast<HFILE>(reinterpret_cast<std::uintptr_t>(h));
}

namespace win32_testing {

// The allowance is kept per file, not per handle, and is shared by all writes until it is cleared.
// Calling again replaces it, and 0 makes the first write that is not empty fail.
void InjectWriteFault(const std::string& windowsPath, std::uint32_t acceptBytes) {
  std::lock_guard<std::mutex> hold(FileStateLock());
  g_writeFaults[win32_sandbox::Resolve(windowsPath.c_str()).host] = acceptBytes;
}

void ClearWriteFaults() {
  std::lock_guard<std::mutex> hold(FileStateLock());
  g_writeFaults.clear();
}

// Lets a test compare the number before and after an operation to find handles left open.
std::size_t OpenFileHandles() {
  std::lock_guard<std::mutex> hold(FileStateLock());
  return g_files.size();
}

}  // namespace win32_testing

// g_nextHandle keeps its value, so handles from before the call stay invalid instead of matching
// files opened later.
void win32_sandbox::CloseAllFileHandles() {
  std::lock_guard<std::mutex> hold(FileStateLock());
  for (auto& [h, f] : g_files) close(f.fd);
  g_files.clear();
  g_writeFaults.clear();
}
