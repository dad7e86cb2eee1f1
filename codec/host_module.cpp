// Host start-up of the DLL: hands the loader the entry point and the dialog template that a
// Windows image carries in its headers and its resource section (zr415dec.rc there).
#include <windows.h>

#include "codec/configure_dialog.h"
#include "win32/host_module.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID lpvReserved);

namespace {

#define CONFIGURE_HOST_CONTROL(id, cls, text, style, x, y, cx, cy) {id, cls, text, style, x, y, cx, cy},
constexpr HostDialogItem kConfigureControls[] = {CONFIGURE_DIALOG_CONTROLS(CONFIGURE_HOST_CONTROL)};
#undef CONFIGURE_HOST_CONTROL

constexpr WORD kLanguageEnglishUs = 0x0409;

constexpr HostDialogTemplate kDialogs[] = {
    {CONFIGURE_DIALOG_NAME, kLanguageEnglishUs, CONFIGURE_DIALOG_STYLE, CONFIGURE_DIALOG_X, CONFIGURE_DIALOG_Y,
     CONFIGURE_DIALOG_CX, CONFIGURE_DIALOG_CY, CONFIGURE_DIALOG_CAPTION, CONFIGURE_DIALOG_FONT_SIZE,
     CONFIGURE_DIALOG_FONT, kConfigureControls, sizeof(kConfigureControls) / sizeof(kConfigureControls[0])},
};

constexpr HostModuleImage kImage = {DllMain, kDialogs, 1};

__attribute__((constructor)) void RegisterWithLoader() { HostRegisterModule(&kImage); }

}  // namespace
