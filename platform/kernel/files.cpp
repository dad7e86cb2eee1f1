// Kernel files on a sandbox folder that stands for "\SystemRoot".
#include <wdm.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <unistd.h>

#include "internal.h"

namespace {

// The entry in the handle map owns the stream: ZwClose or ResetFiles closes it when the entry
// goes.
struct OpenFile {
  std::FILE* file;
  std::string hostPath;
};

struct FilesState {
  std::mutex lock;
  std::string root;
  pid_t rootOwner = 0;  // the process that made the root (a forked child leaves it alone)
  std::map<uintptr_t, OpenFile> handles;
  uintptr_t nextHandle = 0x100;
  bool failWrites = false;
  bool failCreation = false;
  // The sandbox goes with the process that made it, files the driver wrote included.
  ~FilesState() {
    if (root.empty() || rootOwner != getpid()) return;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
};

FilesState& State() {
  static FilesState state;
  return state;
}

// Removes the previous sandbox with its contents, then makes an empty one under a new name, so
// host paths obtained earlier no longer apply.
void MakeRoot(FilesState& s) {
  if (!s.root.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(s.root, ignored);
  }
  std::string pattern = (std::filesystem::temp_directory_path() / "zr-systemroot-XXXXXX").string();
  // mkdtemp writes the chosen name over the X characters, so it needs the string's own writable
  // buffer.
  char* made = mkdtemp(pattern.data());
  s.root = made ? made : "";
  s.rootOwner = getpid();
}

// The folder is made on first use; the caller must hold the lock.
const std::string& Root(FilesState& s) {
  if (s.root.empty()) MakeRoot(s);
  return s.root;
}

// Maps "\SystemRoot\a\b" to the sandbox; any other root, and ".." components, are refused.
bool MapPath(FilesState& s, const std::string& kernelPath, std::string& hostPath) {
  static const std::string prefix = "\\systemroot\\";
  // Only the prefix is compared without regard to case. The rest keeps its spelling, so the host
  // file system decides whether "A" and "a" are the same file.
  if (kernel_internal::Fold(kernelPath.substr(0, prefix.size())) != prefix) return false;
  std::string rest = kernelPath.substr(prefix.size());
  std::filesystem::path path(Root(s));
  std::size_t start = 0;
  // The bound includes the size because start ends one past it. For "a\b" start goes 0, 2, 4, and
  // 4 > 3 ends the loop. Empty and "." parts add nothing to the path.
  while (start <= rest.size()) {
    std::size_t end = rest.find('\\', start);
    if (end == std::string::npos) end = rest.size();
    std::string part = rest.substr(start, end - start);
    if (part == "..") return false;
    if (!part.empty() && part != ".") path /= part;
    start = end + 1;
  }
  hostPath = path.string();
  return true;
}

}  // namespace

NTSTATUS NTAPI ZwCreateFile(PHANDLE FileHandle, ACCESS_MASK DesiredAccess, POBJECT_ATTRIBUTES ObjectAttributes,
                            PIO_STATUS_BLOCK IoStatusBlock, PLARGE_INTEGER, ULONG, ULONG, ULONG CreateDisposition,
                            ULONG, PVOID, ULONG) {
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  if (FileHandle == nullptr || ObjectAttributes == nullptr || ObjectAttributes->ObjectName == nullptr ||
      ObjectAttributes->ObjectName->Buffer == nullptr) {
    return STATUS_INVALID_PARAMETER;
  }
  if (s.failCreation) return STATUS_ACCESS_DENIED;
  PUNICODE_STRING name = ObjectAttributes->ObjectName;
  std::string hostPath;
  if (!MapPath(s, kernel_testing::Narrow(name->Buffer, name->Length / sizeof(WCHAR)), hostPath)) {
    return STATUS_OBJECT_PATH_NOT_FOUND;
  }
  std::error_code ec;
  // Folders are not created on the way: the parent must already exist in the sandbox.
  if (!std::filesystem::is_directory(std::filesystem::path(hostPath).parent_path(), ec)) {
    return STATUS_OBJECT_PATH_NOT_FOUND;
  }
  bool exists = std::filesystem::exists(hostPath, ec);
  bool write = (DesiredAccess & (FILE_WRITE_DATA | FILE_APPEND_DATA | GENERIC_WRITE)) != 0;
  const char* mode = nullptr;
  ULONG_PTR information = 0;
  // The "w+b" mode empties an existing file, so FILE_CREATE and FILE_OVERWRITE must test for
  // existence before the open. The requested access matters only when an existing file is opened
  // with its contents kept.
  switch (CreateDisposition) {
    case FILE_SUPERSEDE:
    case FILE_OVERWRITE_IF:
      mode = "w+b";
      information = exists ? 3 : 2;  // FILE_OVERWRITTEN or FILE_CREATED
      break;
    case FILE_CREATE:
      if (exists) return STATUS_OBJECT_NAME_COLLISION;
      mode = "w+b";
      information = 2;
      break;
    case FILE_OVERWRITE:
      if (!exists) return STATUS_OBJECT_NAME_NOT_FOUND;
      mode = "w+b";
      information = 3;
      break;
    case FILE_OPEN:
      if (!exists) return STATUS_OBJECT_NAME_NOT_FOUND;
      mode = write ? "r+b" : "rb";
      information = 1;
      break;
    case FILE_OPEN_IF:
      // An existing file is opened with its contents and reports 1 (FILE_OPENED); a missing one is
      // created and reports 2.
      mode = exists ? (write ? "r+b" : "rb") : "w+b";
      information = exists ? 1 : 2;
      break;
    default:
      return STATUS_INVALID_PARAMETER;
  }
  std::FILE* file = std::fopen(hostPath.c_str(), mode);
  if (file == nullptr) return STATUS_OBJECT_PATH_NOT_FOUND;
  // Handles go 0x100, 0x104 and so on. ResetFiles does not restart the count, so an old handle
  // does not match a newer file.
  uintptr_t handle = s.nextHandle;
  s.nextHandle += 4;
  s.handles[handle] = OpenFile{file, hostPath};
  *FileHandle = reinterpret_cast<HANDLE>(handle);
  if (IoStatusBlock) {
    IoStatusBlock->Status = STATUS_SUCCESS;
    IoStatusBlock->Information = information;
  }
  return STATUS_SUCCESS;
}

NTSTATUS NTAPI ZwWriteFile(HANDLE FileHandle, HANDLE, PIO_APC_ROUTINE, PVOID, PIO_STATUS_BLOCK IoStatusBlock,
                           PVOID Buffer, ULONG Length, PLARGE_INTEGER ByteOffset, PULONG) {
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  auto it = s.handles.find(reinterpret_cast<uintptr_t>(FileHandle));
  if (it == s.handles.end()) return STATUS_INVALID_HANDLE;
  if (s.failWrites) return STATUS_DISK_FULL;
  // With no offset given, the write goes on from the stream's current position.
  if (ByteOffset != nullptr && ByteOffset->QuadPart >= 0) std::fseek(it->second.file, static_cast<long>(ByteOffset->QuadPart), SEEK_SET);
  // A zero length skips fwrite, so Buffer is not touched and the call succeeds.
  std::size_t written = Length ? std::fwrite(Buffer, 1, Length, it->second.file) : 0;
  if (IoStatusBlock) {
    // A short write is reported as a full disk together with the bytes that were taken: 60 of 100
    // gives Information 60.
    IoStatusBlock->Status = written == Length ? STATUS_SUCCESS : STATUS_DISK_FULL;
    IoStatusBlock->Information = written;
  }
  return written == Length ? STATUS_SUCCESS : STATUS_DISK_FULL;
}

NTSTATUS NTAPI ZwClose(HANDLE Handle) {
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  auto it = s.handles.find(reinterpret_cast<uintptr_t>(Handle));
  if (it == s.handles.end()) return STATUS_INVALID_HANDLE;
  // Closing also writes out data still buffered by the stream, so a write error may first show
  // here. The entry is erased even then, because the stream cannot be used after fclose.
  int rc = std::fclose(it->second.file);
  s.handles.erase(it);
  return rc == 0 ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
}

namespace kernel_testing {

std::string SystemRootFolder() {
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  return Root(s);
}

// The file need not exist; a path that MapPath refuses gives an empty string.
std::string HostPath(const std::string& kernelPath) {
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  std::string host;
  return MapPath(s, kernelPath, host) ? host : std::string();
}

std::size_t OpenFileHandles() {
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.handles.size();
}

void FailFileWrites(bool fail) {
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.failWrites = fail;
}

// Affects only new ZwCreateFile calls; handles already open can still be written and closed.
void FailFileCreation(bool fail) {
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.failCreation = fail;
}

}  // namespace kernel_testing

namespace kernel_internal {

void ResetFiles() {
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  // Streams are closed before MakeRoot removes the folder that holds their files.
  for (auto& [handle, file] : s.handles) std::fclose(file.file);
  s.handles.clear();
  s.failWrites = false;
  s.failCreation = false;
  MakeRoot(s);
}

}  // namespace kernel_internal
