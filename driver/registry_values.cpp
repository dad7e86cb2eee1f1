#include "driver/registry_values.h"

#include "driver/device_context.h"
#include "driver/shared_flags.h"

// Older DDK headers lack the type check of direct registry queries.
#ifndef RTL_QUERY_REGISTRY_TYPECHECK
#define RTL_QUERY_REGISTRY_TYPECHECK 0x00000100
#define RTL_QUERY_REGISTRY_TYPECHECK_SHIFT 24
#endif

void WriteRegistryDword(PCWSTR name, uint32_t value) {
  ULONG data = value;
  RtlWriteRegistryValue(RTL_REGISTRY_ABSOLUTE, ZR_REGISTRY_KEY, name, REG_DWORD, &data, sizeof data);
}

// The key is shared with the camera's other programs, so a value may have any type: each is
// read with a type check, which leaves a value that is not a DWORD unread instead of taking its
// target for a string or a sized buffer, and alone, so that one such value hides no other.
void QueryRegistryDwords(const RegistryDwordQuery* queries, int count) {
  for (int i = 0; i < count; ++i) {
    *queries[i].target = -1;
    RTL_QUERY_REGISTRY_TABLE table[2];
    __builtin_memset(table, 0, sizeof table);
    table[0].Flags = RTL_QUERY_REGISTRY_DIRECT | RTL_QUERY_REGISTRY_TYPECHECK;
    table[0].Name = const_cast<PWSTR>(queries[i].name);
    table[0].EntryContext = queries[i].target;
    table[0].DefaultType = (REG_DWORD << RTL_QUERY_REGISTRY_TYPECHECK_SHIFT) | REG_NONE;
    // A value that cannot be read keeps its -1, which every reader treats as missing.
    RtlQueryRegistryValues(RTL_REGISTRY_ABSOLUTE, ZR_REGISTRY_KEY, table, nullptr, nullptr);
  }
}

void SetDriverStatus(DeviceContext* context, uint32_t status) {
  SharedStore(context->driverStatus, status);
  WriteRegistryDword(ZR_WIDE("DriverStatus"), status);
}
