#include "uninstall/nt/installed_files.h"

namespace uninstall_nt {

void DeleteInstalledFiles(const SystemFolders& folders) {
  for (const InstalledFile& file : kInstalledFiles) {
    char folder[kPathSize];
    char path[kPathSize];
    if (!ResolveLocation(folders, file.location, folder, sizeof folder)) continue;
    if (!JoinPath(path, sizeof path, folder, file.name)) continue;
    DeleteFileIfExists(path);
  }
}

}  // namespace uninstall_nt
