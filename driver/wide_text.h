// Wide string literals in the platform's WCHAR: wchar_t on Windows, char16_t on the host.
#pragma once

#if defined(_WIN32)
#define ZR_WIDE(text) L##text
#else
#define ZR_WIDE(text) u##text
#endif
// The wide form of a narrow literal named by a macro.
#define ZR_WIDE_OF(name) ZR_WIDE(name)
