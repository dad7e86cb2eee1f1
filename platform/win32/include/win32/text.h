// kernel32 text functions: locale comparison and string concatenation.
#pragma once

#include "win32/types.h"

typedef DWORD LCID;

#define LOCALE_SYSTEM_DEFAULT 0x0800
#define LOCALE_USER_DEFAULT 0x0400
#define LOCALE_INVARIANT 0x007F

#define NORM_IGNORECASE 0x00000001

#define CSTR_LESS_THAN 1
#define CSTR_EQUAL 2
#define CSTR_GREATER_THAN 3

// Compares cchCount1 bytes of lpString1 with cchCount2 bytes of lpString2 (a negative count
// means "up to the terminator"). Answers CSTR_LESS_THAN, CSTR_EQUAL or CSTR_GREATER_THAN, or 0
// with ERROR_INVALID_PARAMETER for a missing string. Without NORM_IGNORECASE the comparison
// tells case apart. The stand-in orders text by letters first (ASCII letters folded, every
// other byte by its value) and puts a small letter before its capital. Equality is what
// Windows answers for ASCII text; the order is not where Windows weighs characters otherwise:
// it sorts punctuation before digits and digits before letters, weighs a hyphen or an
// apostrophe only after everything else, ignores characters without weight (NUL among them)
// and folds accented letters. It supports the flags 0 and NORM_IGNORECASE and refuses any
// other flag with ERROR_INVALID_FLAGS, so a caller never gets an answer for a comparison it
// did not ask for.
int WINAPI CompareStringA(LCID Locale, DWORD dwCmpFlags, LPCSTR lpString1, int cchCount1,
                          LPCSTR lpString2, int cchCount2);

// Appends lpString2 to lpString1 and answers lpString1; the caller sizes the buffer.
LPSTR WINAPI lstrcatA(LPSTR lpString1, LPCSTR lpString2);
