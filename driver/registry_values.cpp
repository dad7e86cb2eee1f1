#include "driver/registry_values.h"

#include "driver/device_context.h"
#include "driver/shared_flags.h"

void WriteRegistryDword(PCWSTR name, uint32_t value) {
  ULONG data = value;
  RtlWriteRegistryValue(RTL_REGISTRY_ABSOLUTE, ZR_REGISTRY_KEY, name, REG_DWORD, &data, sizeof data);
}

void QueryRegistryDwords(const RegistryDwordQuery* queries, int count) {
  if (count > kMaxRegistryQueries) count = kMaxRegistryQueries;
  RTL_QUERY_REGISTRY_TABLE table[kMaxRegistryQueries + 1];
  __builtin_memset(table, 0, sizeof table);
  for (int i = 0; i < count; ++i) {
    *queries[i].target = -1;
    table[i].Flags = RTL_QUERY_REGISTRY_DIRECT;
    table[i].Name = const_cast<PWSTR>(queries[i].name);
    table[i].EntryContext = queries[i].target;
    table[i].DefaultType = REG_NONE;
  }
  // A value that cannot be read keeps its -1, which every reader treats as missing.
  RtlQueryRegistryValues(RTL_REGISTRY_ABSOLUTE, ZR_REGISTRY_KEY, table, nullptr, nullptr);
}

void SetDriverStatus(DeviceContext* context, uint32_t status) {
  SharedStore(context->driverStatus, status);
  WriteRegistryDword(ZR_WIDE("DriverStatus"), status);
}
