// String functions of kernel32 and user32: code-page conversion and formatted printing.
#pragma once

#include "win32/types.h"

#ifndef WINAPIV
#define WINAPIV
#endif

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_UTF8 65001

// Converts UTF-16 text. The ANSI and OEM code pages of the stand-in are Windows-1252 for the
// characters below 256; other characters become lpDefaultChar (or '?'). cchWideChar -1 means
// "up to and including the terminator". cbMultiByte 0 asks for the size needed. A buffer that
// is too small gets nothing past its end and the call answers 0 with ERROR_INSUFFICIENT_BUFFER;
// an invalid call (no text, no buffer for a size, a default character for UTF-8) answers 0
// with ERROR_INVALID_PARAMETER. MultiByteToWideChar fails in the same two ways.
int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                               LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                               LPBOOL lpUsedDefaultChar);
int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                               LPWSTR lpWideCharStr, int cchWideChar);

// user32 printf: writes at most 1024 characters including the terminator, as the real one does.
// Supports the conversions of wsprintf: %c %d %i %u %x %X %s %% with flags '-', '0', '#',
// a width, a precision and the 'l' and 'h' size prefixes. Answers the characters written (no terminator).
int WINAPIV wsprintfA(LPSTR buffer, LPCSTR format, ...);
