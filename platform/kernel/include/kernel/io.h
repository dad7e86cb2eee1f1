// I/O manager objects and services: device objects, symbolic links, device interfaces.
#pragma once

#include "kernel/rtl_string.h"
#include "kernel/types.h"

// DRIVER_OBJECT is named here through its struct tag because the two structures point at each
// other and it is defined only further down.
typedef struct _DEVICE_OBJECT {
  SHORT Type;
  USHORT Size;
  LONG ReferenceCount;
  struct _DRIVER_OBJECT* DriverObject;
  // Next device of the same driver; the chain starts at DRIVER_OBJECT::DeviceObject.
  struct _DEVICE_OBJECT* NextDevice;
  struct _DEVICE_OBJECT* AttachedDevice;
  PVOID CurrentIrp;
  PVOID Timer;
  ULONG Flags;
  ULONG Characteristics;
  PVOID Vpb;
  PVOID DeviceExtension;
} DEVICE_OBJECT;
typedef DEVICE_OBJECT* PDEVICE_OBJECT;

typedef struct _DRIVER_OBJECT {
  SHORT Type;
  SHORT Size;
  PDEVICE_OBJECT DeviceObject;
  ULONG Flags;
  PVOID DriverStart;
  ULONG DriverSize;
  PVOID DriverSection;
  PVOID DriverExtension;
  UNICODE_STRING DriverName;
} DRIVER_OBJECT;
typedef DRIVER_OBJECT* PDRIVER_OBJECT;

// Left incomplete, so code can pass a PIRP around but cannot look inside it.
typedef struct _IRP IRP;
typedef IRP* PIRP;

NTSTATUS NTAPI IoCreateSymbolicLink(PUNICODE_STRING SymbolicLinkName, PUNICODE_STRING DeviceName);
NTSTATUS NTAPI IoDeleteSymbolicLink(PUNICODE_STRING SymbolicLinkName);
// The link name is allocated by the system; the caller frees it with RtlFreeUnicodeString.
NTSTATUS NTAPI IoRegisterDeviceInterface(PDEVICE_OBJECT PhysicalDeviceObject, const GUID* InterfaceClassGuid,
                                         PUNICODE_STRING ReferenceString, PUNICODE_STRING SymbolicLinkName);
// Takes the name that IoRegisterDeviceInterface filled in, so that string must not be freed before
// the last call here.
NTSTATUS NTAPI IoSetDeviceInterfaceState(PUNICODE_STRING SymbolicLinkName, BOOLEAN Enable);
