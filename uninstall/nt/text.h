// Plain text helpers of the uninstaller (letters are ASCII; the names it handles are).
#pragma once

#include <windows.h>

namespace uninstall_nt {

char LowerLetter(char c);
void LowerInPlace(char* text);
// Whether text, lowered to small letters, contains needle (given in small letters).
bool ContainsLowered(LPCSTR text, LPCSTR needle);
// Whether text starts with prefix, compared without regard to case.
bool StartsWithNoCase(LPCSTR text, LPCSTR prefix);
// Exact comparison, case included.
bool SameText(LPCSTR a, LPCSTR b);
DWORD TextLength(LPCSTR text);

}  // namespace uninstall_nt
