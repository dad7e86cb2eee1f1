// How a DLL built for the host hands the loader what a Windows image carries in its headers
// and resource section: its entry point and its dialog templates. A DLL's host start-up code
// calls HostRegisterModule from a static constructor, which runs inside LoadLibraryA; the loader
// then calls the entry with DLL_PROCESS_ATTACH and the module handle. Not part of the Windows
// interface.
#pragma once

#include "win32/types.h"

// One control of a dialog template, as a DIALOG resource statement gives it (dialog units).
struct HostDialogItem {
  int id;
  LPCSTR className;  // "Static", "Button", "ScrollBar", ...
  LPCSTR text;
  DWORD style;       // WS_CHILD | WS_VISIBLE are implied, as in a resource script
  short x, y, cx, cy;
};

struct HostDialogTemplate {
  LPCSTR name;  // resource name, compared without regard to case
  WORD language;
  DWORD style;
  short x, y, cx, cy;
  LPCSTR caption;
  WORD pointSize;
  LPCSTR faceName;
  const HostDialogItem* items;
  int itemCount;
};

typedef BOOL(WINAPI* HostDllEntry)(HINSTANCE, DWORD, LPVOID);

struct HostModuleImage {
  HostDllEntry entry;  // may be null
  const HostDialogTemplate* dialogs;
  int dialogCount;
};

// Called by a module's start-up code while it is being loaded. A module linked into the
// program itself (not loaded) registers under the program's own handle.
void WINAPI HostRegisterModule(const HostModuleImage* image);

// The dialog template named lpName in the module, or null.
const HostDialogTemplate* WINAPI HostFindDialogTemplate(HINSTANCE module, LPCSTR lpName);
