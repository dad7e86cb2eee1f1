// unKW415: marks the camera's copied OEM INF file on Windows 9x.
#include <windows.h>

#include "uninstall/win9x/oem_inf.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  using namespace uninstall_9x;
  char windowsDirectory[kFolderSize];
  const UINT n = GetWindowsDirectoryA(windowsDirectory, sizeof windowsDirectory);
  if (n == 0 || n >= sizeof windowsDirectory) return 1;
  for (int number = 0; number < kCandidateCount; ++number) {
    char path[kFolderSize];
    if (!CandidatePath(windowsDirectory, number, path)) continue;
    if (MarkIfCameraInf(path)) break;
  }
  return 1;
}
