// Stand-in for <windows.h> on the host. Declares the Win32 types and functions the user-mode
// deliverables use, with their Windows names, signatures and layouts.
#pragma once

#include "win32/types.h"
#include "win32/memory.h"
#include "win32/message_box.h"
#include "win32/gdi.h"
#include "win32/strings.h"
#include "win32/dialogs.h"
#include "win32/module.h"
#include "win32/last_error.h"
#include "win32/threads.h"
#include "win32/version.h"
#include "win32/files.h"
#include "win32/profile.h"
#include "win32/text.h"
#include "win32/win_main.h"
#include "win32/wow64.h"
#if __has_include(<winreg.h>)
#include <winreg.h>  // the registry, when the program links the advapi32 stand-in
#endif
