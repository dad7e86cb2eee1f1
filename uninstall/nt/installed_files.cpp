#include "uninstall/nt/installed_files.h"

#include "uninstall/nt/wow64.h"

namespace uninstall_nt {
namespace {

// The folder of a table entry; false when it cannot be told.
bool FolderOf(const SystemFolders& folders, const InstalledFile& file, char* folder) {
  return ResolveLocation(folders, file.location, folder, kPathSize);
}

void DeleteInstalledFile(LPCSTR folder, const InstalledFile& file) {
  char path[kPathSize];
  if (JoinPath(path, sizeof path, folder, file.name)) DeleteFileIfExists(path);
}

}  // namespace

void DeleteInstalledFiles(const SystemFolders& folders) {
  for (const InstalledFile& file : kInstalledFiles) {
    char folder[kPathSize];
    if (FolderOf(folders, file, folder)) DeleteInstalledFile(folder, file);
  }
}

void DeleteFromTheOtherSystemFolder(const SystemFolders& folders) {
  if (RunsUnderWow64()) {
    FsRedirection redirection;
    if (!TurnOffFsRedirection(&redirection)) return;
    // Only file calls while the redirection is off: anything that loads a DLL would find the
    // 64-bit one.
    for (const InstalledFile& file : kInstalledFiles) {
      char folder[kPathSize];
      if (FolderOf(folders, file, folder) && BelowSystem32(folders, folder) != nullptr) DeleteInstalledFile(folder, file);
    }
    RestoreFsRedirection(redirection);
    return;
  }
  char wow64Folder[kPathSize];
  if (!ReadWow64SystemFolder(wow64Folder)) return;
  for (const InstalledFile& file : kInstalledFiles) {
    char folder[kPathSize];
    char other[kPathSize];
    if (!FolderOf(folders, file, folder)) continue;
    const LPCSTR rest = BelowSystem32(folders, folder);
    if (rest != nullptr && JoinPath(other, sizeof other, wow64Folder, rest)) DeleteInstalledFile(other, file);
  }
}

}  // namespace uninstall_nt
