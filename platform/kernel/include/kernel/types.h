// Basic kernel types with their Windows sizes (ILP32/LLP64 model: ULONG and LONG are 32 bits).
#pragma once

#include <cstddef>
#include <cstdint>

#define NTAPI
#define STREAMAPI
#ifndef __cdecl
#define __cdecl
#endif
#define DDKAPI
#define IN
#define OUT
#define OPTIONAL
#define VOID void

typedef void* PVOID;
typedef const void* PCVOID;
typedef char CHAR;
typedef unsigned char UCHAR;
typedef short SHORT;
typedef unsigned short USHORT;
// A fixed-width type instead of long, which has 64 bits on many non-Windows hosts and would change
// the structure layouts.
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int INT;
typedef unsigned int UINT;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef ULONG_PTR SIZE_T;
typedef ULONG_PTR KAFFINITY;
// One byte wide: storing a masked flag such as 0x100 yields 0, so compare the mask with zero
// before assigning.
typedef UCHAR BOOLEAN;
typedef int BOOL;
typedef UCHAR BYTE;
typedef USHORT WORD;
typedef ULONG DWORD;
// Two bytes as on Windows, where the host's wchar_t may have four; string literals therefore need
// the u prefix.
typedef char16_t WCHAR;
typedef LONG NTSTATUS;
typedef ULONG ACCESS_MASK;
typedef UCHAR KIRQL;
typedef CHAR KPROCESSOR_MODE;
typedef void* HANDLE;

typedef UCHAR* PUCHAR;
typedef USHORT* PUSHORT;
typedef ULONG* PULONG;
typedef LONG* PLONG;
typedef BOOLEAN* PBOOLEAN;
typedef CHAR* PCHAR;
typedef CHAR* PSTR;
typedef const CHAR* PCSTR;
typedef const CHAR* PCSZ;
typedef WCHAR* PWCHAR;
typedef WCHAR* PWSTR;
typedef const WCHAR* PCWSTR;
typedef HANDLE* PHANDLE;
typedef SIZE_T* PSIZE_T;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#ifndef NULL
#define NULL nullptr
#endif

// The halves overlay QuadPart with the low one first, as little-endian hosts store it: 0x100000002
// reads as LowPart 2 and HighPart 1.
typedef union _LARGE_INTEGER {
  struct {
    ULONG LowPart;
    LONG HighPart;
  };
  LONGLONG QuadPart;
} LARGE_INTEGER;
typedef LARGE_INTEGER* PLARGE_INTEGER;

#ifndef GUID_DEFINED
#define GUID_DEFINED
typedef struct _GUID {
  ULONG Data1;
  USHORT Data2;
  USHORT Data3;
  UCHAR Data4[8];
} GUID;
#endif
typedef GUID* LPGUID;
typedef const GUID* LPCGUID;

// Tests the sign bit after the cast, so 0xC0000001 is a failure even when written as an unsigned
// constant.
#define NT_SUCCESS(Status) (static_cast<NTSTATUS>(Status) >= 0)

typedef enum _KPROCESSOR_MODE_VALUES { KernelMode = 0, UserMode = 1 } MODE;

// Pointer-sized types are left out because their size depends on the host.
static_assert(sizeof(ULONG) == 4 && sizeof(LONG) == 4 && sizeof(USHORT) == 2 && sizeof(GUID) == 16 &&
                  sizeof(LARGE_INTEGER) == 8,
              "kernel integer sizes");
