// Test-side view of the dialog manager stand-in: a test acts as the user of the dialogs that
// DialogBoxParamA shows. Not part of the Windows interface; deliverable sources never include it.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>

#include <windows.h>

#include "win32/host_module.h"

namespace win32_testing {

// What the user does while a modal dialog is open; runs inside DialogBoxParamA after
// WM_INITDIALOG. If the dialog is still open when it returns, the user closes it with the
// system menu (WM_CLOSE, which a dialog turns into IDCANCEL). Applies to every later dialog
// until replaced; an empty function (the default) just closes the dialog.
using DialogUser = std::function<void(HWND dialog)>;
void SetDialogUser(DialogUser user);
// Makes the next DialogBoxParamA calls fail as if the dialog could not be created.
void SetDialogCreationFails(bool fail);

// Dialogs shown since the last reset and the last one's caption, parent and template.
int DialogsShown();
void ResetDialogs();
HWND LastDialogParent();
const HostDialogTemplate* DialogTemplateOf(HWND dialog);
bool DialogEnded(HWND dialog);

// A top-level window an application owns (a parent for dialogs and message boxes).
HWND ApplicationWindow();

// Reading the controls.
std::string ItemText(HWND dialog, int id);
int ScrollPosition(HWND dialog, int id);
void ScrollRange(HWND dialog, int id, int* minPos, int* maxPos);
DWORD ItemStyle(HWND dialog, int id);

// The user's actions. Each sends what a real control sends to the dialog procedure; nothing
// happens once the dialog has ended. Scroll actions end with SB_ENDSCROLL, as a real bar does.
void ClickScrollArrow(HWND dialog, int id, bool towardsMax);
void ClickScrollPage(HWND dialog, int id, bool towardsMax);
void ScrollToEnd(HWND dialog, int id, bool towardsMax);  // SB_TOP / SB_BOTTOM (keyboard Home/End)
// Drags the thumb through the positions (SB_THUMBTRACK for each, clamped to the range as the
// bar does) and lets go at the last one (SB_THUMBPOSITION).
void DragScrollThumb(HWND dialog, int id, std::initializer_list<int> positions);
void PressButton(HWND dialog, int id);
void CloseWithSystemMenu(HWND dialog);

}  // namespace win32_testing
