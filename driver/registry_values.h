// The driver's registry key and its values: written one DWORD at a time, read one value a query
// with targets preset to -1 so that a missing value reads as -1.
#pragma once

#include <wdm.h>

#include <cstdint>

#include "driver/wide_text.h"

#define ZR_REGISTRY_KEY_NAME "\\Registry\\MACHINE\\SOFTWARE\\KW\\ZR372"
#define ZR_REGISTRY_KEY ZR_WIDE_OF(ZR_REGISTRY_KEY_NAME)

// Writes a REG_DWORD under the driver's key; failures are ignored.
void WriteRegistryDword(PCWSTR name, uint32_t value);

struct RegistryDwordQuery {
  PCWSTR name;
  int32_t* target;  // set to -1, then to the stored value when there is one
};

// Reads each value with its own RtlQueryRegistryValues call; a value that is missing or not a
// REG_DWORD leaves its target at -1.
void QueryRegistryDwords(const RegistryDwordQuery* queries, int count);

// Sets driverStatus and mirrors it to "DriverStatus".
struct DeviceContext;
void SetDriverStatus(DeviceContext* context, uint32_t status);
