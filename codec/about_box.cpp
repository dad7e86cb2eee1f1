/*
 * Converts the codec's wide name and description to the ANSI code page for a modal message box.
 */
#include "codec/about_box.h"

LRESULT ShowAboutBox(HWND owner) {
  // The description's 18 characters, terminator included, fit even at two bytes each.
  constexpr int kTextBytes = 36;
  char description[kTextBytes] = {};
  char name[kTextBytes] = {};
  WideCharToMultiByte(CP_ACP, 0, kCodecDescription, -1, description, kTextBytes, nullptr, nullptr);
  WideCharToMultiByte(CP_ACP, 0, kCodecName, -1, name, kTextBytes, nullptr, nullptr);
  MessageBoxA(owner, description, name, MB_ICONINFORMATION);
  return ICERR_OK;
}
