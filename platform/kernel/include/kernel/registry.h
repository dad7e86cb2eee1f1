// Registry access for drivers: RtlWriteRegistryValue and RtlQueryRegistryValues.
#pragma once

#include "kernel/types.h"

// The roots are plain numbers, one per call; only RTL_REGISTRY_OPTIONAL is a bit that may be added
// to one.
#define RTL_REGISTRY_ABSOLUTE 0
#define RTL_REGISTRY_SERVICES 1
#define RTL_REGISTRY_CONTROL 2
#define RTL_REGISTRY_WINDOWS_NT 3
#define RTL_REGISTRY_DEVICEMAP 4
#define RTL_REGISTRY_USER 5
#define RTL_REGISTRY_OPTIONAL 0x80000000

#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_MULTI_SZ 7
#define REG_QWORD 11

#define RTL_QUERY_REGISTRY_SUBKEY 0x00000001
#define RTL_QUERY_REGISTRY_TOPKEY 0x00000002
#define RTL_QUERY_REGISTRY_REQUIRED 0x00000004
#define RTL_QUERY_REGISTRY_NOVALUE 0x00000008
#define RTL_QUERY_REGISTRY_NOEXPAND 0x00000010
#define RTL_QUERY_REGISTRY_DIRECT 0x00000020
#define RTL_QUERY_REGISTRY_DELETE 0x00000040
#define RTL_QUERY_REGISTRY_NOSTATUS 0x00000080
// With DIRECT: the value must have the type named in the top byte of DefaultType, or the query
// fails with STATUS_OBJECT_TYPE_MISMATCH and the target is left alone.
#define RTL_QUERY_REGISTRY_TYPECHECK 0x00000100
#define RTL_QUERY_REGISTRY_TYPECHECK_SHIFT 24
// Covers bits 24 to 31. Expecting REG_DWORD gives 4 << 24 = 0x04000000, and the low 24 bits remain
// free for the type of the default.
#define RTL_QUERY_REGISTRY_TYPECHECK_MASK (0xFFu << RTL_QUERY_REGISTRY_TYPECHECK_SHIFT)

// Called for entries without RTL_QUERY_REGISTRY_DIRECT; a failing status ends the whole query and
// becomes its result.
typedef NTSTATUS(NTAPI* PRTL_QUERY_REGISTRY_ROUTINE)(PWSTR ValueName, ULONG ValueType, PVOID ValueData,
                                                      ULONG ValueLength, PVOID Context, PVOID EntryContext);

// Tables are arrays ended by an entry whose QueryRoutine and Name are both null, so a zeroed last
// entry is required.
typedef struct _RTL_QUERY_REGISTRY_TABLE {
  PRTL_QUERY_REGISTRY_ROUTINE QueryRoutine;
  ULONG Flags;
  PWSTR Name;
  // With DIRECT this is the target to be filled and must not be null; otherwise it is handed to
  // QueryRoutine untouched.
  PVOID EntryContext;
  // REG_NONE means no default: a missing value is then skipped and its target keeps what it held.
  ULONG DefaultType;
  PVOID DefaultData;
  ULONG DefaultLength;
} RTL_QUERY_REGISTRY_TABLE;
typedef RTL_QUERY_REGISTRY_TABLE* PRTL_QUERY_REGISTRY_TABLE;

NTSTATUS NTAPI RtlWriteRegistryValue(ULONG RelativeTo, PCWSTR Path, PCWSTR ValueName, ULONG ValueType,
                                     PVOID ValueData, ULONG ValueLength);
NTSTATUS NTAPI RtlQueryRegistryValues(ULONG RelativeTo, PCWSTR Path, PRTL_QUERY_REGISTRY_TABLE QueryTable,
                                      PVOID Context, PVOID Environment);
