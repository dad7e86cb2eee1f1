// Building paths in fixed buffers, and deleting a file only when it is there.
#pragma once

#include <windows.h>

namespace uninstall_nt {

// Paths are built in buffers of this size.
inline constexpr DWORD kPathSize = MAX_PATH;

// out = first + "\" (unless first already ends in "\") + second without its leading "\".
// Answers false, leaving out empty, when the result does not fit in outSize bytes: a path is
// never cut short into the name of some other file.
bool JoinPath(char* out, DWORD outSize, LPCSTR first, LPCSTR second);

// Copies text into out when it fits; false (out empty) otherwise.
bool CopyPath(char* out, DWORD outSize, LPCSTR text);

// Deletes the file if the existence test finds it. A failure is not an error.
void DeleteFileIfExists(LPCSTR path);

}  // namespace uninstall_nt
