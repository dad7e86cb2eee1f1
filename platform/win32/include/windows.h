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
