// SetupAPI device information sets over the device table of the simulated system.
#pragma once

#include <windows.h>

typedef PVOID HDEVINFO;
typedef DWORD DEVINST;
typedef const char* PCSTR;

typedef struct _SP_DEVINFO_DATA {
  DWORD cbSize;
  GUID ClassGuid;
  DWORD DevInst;
  ULONG_PTR Reserved;
} SP_DEVINFO_DATA, *PSP_DEVINFO_DATA;

#define DIGCF_DEFAULT 0x00000001u
#define DIGCF_PRESENT 0x00000002u
#define DIGCF_ALLCLASSES 0x00000004u
#define DIGCF_PROFILE 0x00000008u
#define DIGCF_DEVICEINTERFACE 0x00000010u

#define SPDRP_DEVICEDESC 0x00000000u
#define SPDRP_HARDWAREID 0x00000001u
#define SPDRP_MFG 0x0000000Bu
#define SPDRP_FRIENDLYNAME 0x0000000Cu
#define SPDRP_MAXIMUM_PROPERTY 0x00000025u

#define ERROR_INVALID_REG_PROPERTY 0xE0000209u
#define ERROR_NO_SUCH_DEVINST 0xE000020Bu

// The devices of one setup class (or of all classes with DIGCF_ALLCLASSES), as they are when
// the call is made; DIGCF_PRESENT keeps the present ones, DIGCF_PROFILE those of the current
// hardware profile. INVALID_HANDLE_VALUE on failure.
HDEVINFO WINAPI SetupDiGetClassDevsA(const GUID* ClassGuid, PCSTR Enumerator, HWND hwndParent, DWORD Flags);
// The device at MemberIndex; ERROR_NO_MORE_ITEMS past the last one. DeviceInfoData->cbSize must
// be sizeof(SP_DEVINFO_DATA) (ERROR_INVALID_USER_BUFFER otherwise).
BOOL WINAPI SetupDiEnumDeviceInfo(HDEVINFO DeviceInfoSet, DWORD MemberIndex, PSP_DEVINFO_DATA DeviceInfoData);
// A text property (REG_SZ, with its terminator). With no buffer or one that is too small the
// call fails with ERROR_INSUFFICIENT_BUFFER and *RequiredSize tells the bytes needed; a device
// without the property fails with ERROR_INVALID_DATA.
BOOL WINAPI SetupDiGetDeviceRegistryPropertyA(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                              DWORD Property, PDWORD PropertyRegDataType, PBYTE PropertyBuffer,
                                              DWORD PropertyBufferSize, PDWORD RequiredSize);
// Removes the device from the system. It stays a member of the set, so enumeration by index
// goes on unchanged.
BOOL WINAPI SetupDiRemoveDevice(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData);
BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO DeviceInfoSet);
