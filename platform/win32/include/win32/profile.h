// kernel32 initialisation files (.ini, .inf): reading a section.
#pragma once

#include "win32/types.h"

// Copies every line of [lpAppName] (name compared without regard to case) from the file into
// lpReturnedString: each line with leading and trailing blanks removed and blanks around its
// first "=" removed, followed by a null, and a second null after the last line. Empty lines are
// left out; comment lines (";" first) are returned like any other line. Answers the characters
// copied, not counting the final null. When the lines do not fit, the buffer holds as much as
// fits, ends in two nulls, and the answer is nSize - 2. A missing file or section answers 0. A
// file that starts with a UTF-16 byte-order mark (either order) is Unicode text and is returned
// in the ANSI code page.
DWORD WINAPI GetPrivateProfileSectionA(LPCSTR lpAppName, LPSTR lpReturnedString, DWORD nSize,
                                       LPCSTR lpFileName);
