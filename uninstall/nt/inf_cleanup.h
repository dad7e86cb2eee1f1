// Removal of the INF files that describe the camera, with their precompiled PNF twins.
#pragma once

#include <windows.h>

namespace uninstall_nt {

// INF sections are read into buffers of this size.
inline constexpr DWORD kSectionSize = 1024;

// Scans "<Windows>\INF" and then, if the first folder had any INF file, "<Windows>\INF\OTHER".
void CleanInfFiles(LPCSTR windowsDirectory);

// Deletes the INF file and its PNF twin when one of its model sections names the camera's
// hardware id (searchText, in small letters).
void CleanInfFile(LPCSTR infPath, LPCSTR searchText);

}  // namespace uninstall_nt
