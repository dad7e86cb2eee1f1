// zr415unnt: removes the camera software from a Windows NT-family system.
#include <windows.h>

#include "uninstall/nt/build_settings.h"
#include "uninstall/nt/device_removal.h"
#include "uninstall/nt/inf_cleanup.h"
#include "uninstall/nt/installed_files.h"
#include "uninstall/nt/system_folders.h"
#include "uninstall/nt/text.h"

namespace {

// "install" anywhere in the command line, in any case, asks for the INF clean-up only.
bool InfCleanupOnly(LPCSTR commandLine) { return commandLine != nullptr && uninstall_nt::ContainsLowered(commandLine, "install"); }

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR lpCmdLine, int) {
  using namespace uninstall_nt;
  char windowsDirectory[kPathSize];
  const bool haveWindowsDirectory = ReadWindowsDirectory(windowsDirectory);

  if (InfCleanupOnly(lpCmdLine)) {
    if (haveWindowsDirectory) CleanInfFiles(windowsDirectory);
    return 0;
  }

  // From Windows 2000 on the devices are reached only through SetupAPI; earlier versions have
  // their device keys deleted.
  const bool windows2000OrLater = IsWindows2000OrLater();
  if (windows2000OrLater) {
    RemoveCameraDevices();
  } else {
    DeleteDeviceKeys();
  }
  if (haveWindowsDirectory) {
    CleanInfFiles(windowsDirectory);
    SystemFolders folders;
    FillSystemFolders(windowsDirectory, windows2000OrLater, &folders);
    DeleteInstalledFiles(folders);
    DeleteFromTheOtherSystemFolder(folders);
  }
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, kUninstallKey);
  MessageBoxA(nullptr, "Please restart your computer!", "Information", MB_OK | MB_ICONINFORMATION);
  return 0;
}
