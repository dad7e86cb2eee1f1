/* The "CONFIGURE" dialog: its control ids, its template and the procedure behind it.
   The template is written once, as preprocessor lists, so that the resource script and the
   host build make the same dialog from it; this part must stay plain preprocessor text that a
   resource compiler reads. */
#pragma once

#define IDC_DROP_RATIO_BAR 101
#define IDC_DROP_RATIO_TEXT 102
#define IDC_DROP_BITS_BAR 103
#define IDC_DROP_BITS_TEXT 104

#define CONFIGURE_DIALOG_NAME "CONFIGURE"
#define CONFIGURE_DIALOG_STYLE (WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT)
#define CONFIGURE_DIALOG_CAPTION "Configure"
#define CONFIGURE_DIALOG_FONT_SIZE 8
#define CONFIGURE_DIALOG_FONT "Helv"
#define CONFIGURE_DIALOG_X 20
#define CONFIGURE_DIALOG_Y 24
#define CONFIGURE_DIALOG_CX 198
#define CONFIGURE_DIALOG_CY 114

#define CONFIGURE_BANNER_LINE_1 "ZA-Zaruv KWJ6 video decompressor"
#define CONFIGURE_BANNER_LINE_2 "for pictures of the ZR415 USB camera"

/* The controls in template order: CONTROL(id, class, text, style, x, y, width, height). */
#define CONFIGURE_DIALOG_CONTROLS(CONTROL)                                                       \
  CONTROL(-1, "Static", CONFIGURE_BANNER_LINE_1, SS_CENTER | WS_GROUP, 0, 2, 198, 20)            \
  CONTROL(-1, "Static", CONFIGURE_BANNER_LINE_2, SS_CENTER | WS_GROUP, 0, 14, 198, 20)           \
  CONTROL(-1, "Static", "Version: ", SS_RIGHT | WS_GROUP, 0, 24, 98, 20)                         \
  CONTROL(-1, "Static", "4.00", SS_LEFT | WS_GROUP, 100, 24, 98, 20)                             \
  CONTROL(1, "Button", "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 155, 61, 40, 14)                     \
  CONTROL(2, "Button", "Cancel", BS_PUSHBUTTON | WS_TABSTOP, 155, 86, 40, 14)                    \
  CONTROL(-1, "Static", "", SS_BLACKRECT, 1, 48, 197, 2)                                         \
  CONTROL(-1, "Static", "&Pixel Drop Ratio:", SS_LEFT | WS_GROUP, 7, 55, 103, 8)                 \
  CONTROL(IDC_DROP_RATIO_TEXT, "Static", "Text", SS_RIGHT, 103, 55, 44, 10)                      \
  CONTROL(IDC_DROP_RATIO_BAR, "ScrollBar", "", SBS_HORZ | WS_TABSTOP, 7, 68, 140, 11)            \
  CONTROL(-1, "Static", "&Drop Color Bits:", SS_LEFT | WS_GROUP, 7, 84, 103, 8)                  \
  CONTROL(IDC_DROP_BITS_TEXT, "Static", "Text2", SS_RIGHT, 103, 84, 44, 10)                      \
  CONTROL(IDC_DROP_BITS_BAR, "ScrollBar", "", SBS_HORZ | WS_TABSTOP, 7, 97, 140, 11)

#ifdef __cplusplus
#include "codec/codec_instance.h"

// ICM_CONFIGURE with a parent window: runs the modal dialog on the instance's state. Answers 1
// after OK, 0 after Cancel, -1 when the dialog cannot be created.
LRESULT RunConfigureDialog(CodecInstance* instance, HWND parent);
INT_PTR CALLBACK ConfigureDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
#endif
