/*
 * Runs modal dialogs without a screen. DialogBoxParamA builds a dialog and its controls from a
 * template, sends WM_INITDIALOG, then lets a callback set by the test act as the user, and closes
 * the dialog itself if it is still open. The callback drives the dialog through the click, scroll
 * and button helpers, which send the messages Windows would and leave the reaction to the dialog
 * procedure. Windows live in one list, and a handle is the address of an entry, so the public
 * functions look a handle up before they use it.
 */
#include <windows.h>

#include <strings.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "win32/host_module.h"
#include "win32/testing_dialogs.h"

// A window of the stand-in: a dialog, one of its controls, or an application window.
struct HWND__ {
  // The owner for a dialog, the dialog for a control. DestroyWindowTree finds the controls by this
  // field.
  HWND parent = nullptr;
  int id = 0;
  std::string className;
  std::string text;
  DWORD style = 0;
  // Dialog.
  const HostDialogTemplate* dialogTemplate = nullptr;
  // Set on dialogs only. EndDialog and Send use it to tell a dialog from a control or the
  // application window.
  DLGPROC procedure = nullptr;
  std::vector<HWND> children;
  // Set by EndDialog. The window still exists then, but Send delivers nothing more to it.
  bool ended = false;
  INT_PTR result = 0;
  // Scroll bar.
  int scrollMin = 0;
  // A new scroll bar control has the range 0 to 100 until SetScrollRange is called.
  int scrollMax = 100;
  int scrollPos = 0;
};

namespace {

// Guards the list of windows, not their fields. It is not recursive, so it must not be held while
// a dialog procedure or the user callback runs.
std::mutex g_lock;
// Entries are allocated one by one, so a handle stays valid when the vector grows.
std::vector<std::unique_ptr<HWND__>> g_windows;
win32_testing::DialogUser g_user;
bool g_failCreation = false;
int g_shown = 0;
HWND g_lastParent = nullptr;
HWND g_applicationWindow = nullptr;

// Compares addresses without following w, so null and handles of destroyed windows are fine to ask
// about.
bool Alive(HWND w) {
  std::lock_guard<std::mutex> hold(g_lock);
  for (auto& p : g_windows)
    if (p.get() == w) return true;
  return false;
}

HWND NewWindow() {
  std::lock_guard<std::mutex> hold(g_lock);
  g_windows.push_back(std::make_unique<HWND__>());
  return g_windows.back().get();
}

void DestroyWindowTree(HWND w) {
  std::lock_guard<std::mutex> hold(g_lock);
  // Takes the window and its direct children in one pass. The children's handles go stale together
  // with the dialog's.
  auto gone = [w](const std::unique_ptr<HWND__>& p) { return p.get() == w || p->parent == w; };
  g_windows.erase(std::remove_if(g_windows.begin(), g_windows.end(), gone), g_windows.end());
}

// Follows w, so callers test Alive first. Window class names ignore case.
bool IsScrollBar(HWND w) { return w != nullptr && strcasecmp(w->className.c_str(), "ScrollBar") == 0; }

INT_PTR Send(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // An answer of 0 looks the same as "not handled" from the procedure, so callers that care also
  // look at ended.
  if (dialog == nullptr || dialog->procedure == nullptr || dialog->ended) return 0;
  return dialog->procedure(dialog, message, wParam, lParam);
}

WPARAM MakeWParam(int low, int high) {
  // Each half is cut to 16 bits. SB_THUMBTRACK (5) with position 100 gives 0x00640005, and the
  // cast to WORD stops a negative low half from spilling into the high one.
  return static_cast<WPARAM>(static_cast<WORD>(low)) | (static_cast<WPARAM>(static_cast<WORD>(high)) << 16);
}

void SendScroll(HWND dialog, int id, int code, int position) {
  HWND bar = GetDlgItem(dialog, id);
  if (bar == nullptr || dialog->ended) return;
  // The bar's own style picks the message, so a test need not know which way the bar lies.
  const UINT message = (bar->style & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
  Send(dialog, message, MakeWParam(code, position), reinterpret_cast<LPARAM>(bar));
}

}  // namespace

INT_PTR WINAPI DialogBoxParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent,
                               DLGPROC lpDialogFunc, LPARAM dwInitParam) {
  const HostDialogTemplate* t = HostFindDialogTemplate(hInstance, lpTemplateName);
  // These failures come before anything is created, so the call does not count in g_shown and
  // LastDialogParent keeps its value.
  if (t == nullptr || lpDialogFunc == nullptr || g_failCreation) return -1;
  // As documented for the real function: an invalid owner fails with 0, any other failure -1.
  if (hWndParent != nullptr && !IsWindow(hWndParent)) return 0;
  HWND dialog = NewWindow();
  dialog->parent = hWndParent;
  dialog->className = "#32770";
  dialog->text = t->caption ? t->caption : "";
  dialog->style = t->style;
  dialog->dialogTemplate = t;
  dialog->procedure = lpDialogFunc;
  for (int i = 0; i < t->itemCount; ++i) {
    const HostDialogItem& item = t->items[i];
    HWND control = NewWindow();
    control->parent = dialog;
    // A dialog resource holds 16-bit control ids: -1 reads back as 65535, as on Windows.
    control->id = static_cast<WORD>(item.id);
    control->className = item.className;
    control->text = item.text ? item.text : "";
    // Controls are made visible children whatever the template says, and ItemStyle reports those
    // bits too.
    control->style = item.style | WS_CHILD | WS_VISIBLE;
    dialog->children.push_back(control);
  }
  ++g_shown;
  g_lastParent = hWndParent;
  // Sent after all controls exist, because the procedure usually fills them here. It may already
  // call EndDialog, in which case the user callback is skipped.
  Send(dialog, WM_INITDIALOG, 0, dwInitParam);
  // A copy, so that the callback can call SetDialogUser or ResetDialogs without destroying the
  // function that is running.
  win32_testing::DialogUser user = g_user;
  if (user && !dialog->ended) user(dialog);
  if (!dialog->ended) win32_testing::CloseWithSystemMenu(dialog);
  // A dialog procedure that ignores the close as well would keep a real dialog open forever;
  // here it is taken down and the call fails.
  const INT_PTR result = dialog->ended ? dialog->result : -1;
  // Comes after the result is read, since it frees the dialog. Tests must collect texts and
  // positions from inside the callback.
  DestroyWindowTree(dialog);
  return result;
}

BOOL WINAPI EndDialog(HWND hDlg, INT_PTR nResult) {
  if (!Alive(hDlg) || hDlg->procedure == nullptr) return FALSE;
  // Only marks the dialog. The procedure is usually still running with this handle, so
  // DialogBoxParamA removes the window later. A second call replaces the result.
  hDlg->ended = true;
  hDlg->result = nResult;
  return TRUE;
}

HWND WINAPI GetDlgItem(HWND hDlg, int nIDDlgItem) {
  if (!Alive(hDlg)) return nullptr;
  // The first control with the id wins. Stored ids lie in 0 to 65535, so a control declared with
  // -1 is found by 65535 and not by -1.
  for (HWND c : hDlg->children)
    if (c->id == nIDDlgItem) return c;
  return nullptr;
}

int WINAPI GetDlgCtrlID(HWND hWnd) { return Alive(hWnd) && hWnd->parent ? hWnd->id : 0; }

BOOL WINAPI SetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPCSTR lpString) {
  HWND c = GetDlgItem(hDlg, nIDDlgItem);
  if (c == nullptr) return FALSE;
  c->text = lpString ? lpString : "";
  return TRUE;
}

UINT WINAPI GetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPSTR lpString, int cchMax) {
  if (lpString == nullptr || cchMax <= 0) return 0;
  HWND c = GetDlgItem(hDlg, nIDDlgItem);
  if (c == nullptr) {
    lpString[0] = 0;
    return 0;
  }
  // cchMax includes the terminator: "HELLO" with cchMax 4 copies "HEL" and returns 3.
  const size_t n = std::min(c->text.size(), static_cast<size_t>(cchMax - 1));
  c->text.copy(lpString, n);
  lpString[n] = 0;
  return static_cast<UINT>(n);
}

BOOL WINAPI IsWindow(HWND hWnd) { return hWnd != nullptr && Alive(hWnd); }

// Scroll bars: only the SB_CTL form (a scroll bar control) exists in the stand-in.
BOOL WINAPI SetScrollRange(HWND hWnd, int nBar, int nMinPos, int nMaxPos, BOOL) {
  if (nBar != SB_CTL || !Alive(hWnd) || !IsScrollBar(hWnd)) return FALSE;
  hWnd->scrollMin = nMinPos;
  hWnd->scrollMax = nMaxPos;
  // A position outside the new range moves to its nearer end: 80 becomes 50 for the range 0 to 50.
  // Min and max are sorted first because std::clamp needs its low bound first, and a caller may
  // pass a reversed range.
  hWnd->scrollPos = std::clamp(hWnd->scrollPos, std::min(nMinPos, nMaxPos), std::max(nMinPos, nMaxPos));
  return TRUE;
}

BOOL WINAPI GetScrollRange(HWND hWnd, int nBar, LPINT lpMinPos, LPINT lpMaxPos) {
  if (nBar != SB_CTL || !Alive(hWnd) || !IsScrollBar(hWnd) || !lpMinPos || !lpMaxPos) return FALSE;
  *lpMinPos = hWnd->scrollMin;
  *lpMaxPos = hWnd->scrollMax;
  return TRUE;
}

// Like the real bar, the position is kept inside the range; the previous position is answered.
int WINAPI SetScrollPos(HWND hWnd, int nBar, int nPos, BOOL) {
  // The checks run left to right, and IsScrollBar is reached only for a live window. The 0
  // returned here can also be a real previous position.
  if (nBar != SB_CTL || !Alive(hWnd) || !IsScrollBar(hWnd)) return 0;
  const int previous = hWnd->scrollPos;
  // With range 0 to 100 and position 30, asking for 150 stores 100 and returns 30.
  hWnd->scrollPos = std::clamp(nPos, std::min(hWnd->scrollMin, hWnd->scrollMax),
                               std::max(hWnd->scrollMin, hWnd->scrollMax));
  return previous;
}

int WINAPI GetScrollPos(HWND hWnd, int nBar) {
  if (nBar != SB_CTL || !Alive(hWnd) || !IsScrollBar(hWnd)) return 0;
  return hWnd->scrollPos;
}

namespace win32_testing {

void SetDialogUser(DialogUser user) { g_user = std::move(user); }
void SetDialogCreationFails(bool fail) { g_failCreation = fail; }
int DialogsShown() { return g_shown; }
// Restores the settings and counters between tests. The application window is kept.
void ResetDialogs() {
  g_shown = 0;
  g_lastParent = nullptr;
  g_user = nullptr;
  g_failCreation = false;
}
HWND LastDialogParent() { return g_lastParent; }
const HostDialogTemplate* DialogTemplateOf(HWND dialog) { return Alive(dialog) ? dialog->dialogTemplate : nullptr; }
// A destroyed dialog counts as ended, so this can still be asked after DialogBoxParamA has
// returned.
bool DialogEnded(HWND dialog) { return !Alive(dialog) || dialog->ended; }

// Created at the first call and then reused, for tests that need a valid owner. It has no
// procedure, so messages to it are dropped.
HWND ApplicationWindow() {
  if (g_applicationWindow == nullptr) {
    g_applicationWindow = NewWindow();
    g_applicationWindow->className = "Application";
    g_applicationWindow->style = WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE;
  }
  return g_applicationWindow;
}

std::string ItemText(HWND dialog, int id) {
  HWND c = GetDlgItem(dialog, id);
  return c ? c->text : std::string();
}

int ScrollPosition(HWND dialog, int id) { return GetScrollPos(GetDlgItem(dialog, id), SB_CTL); }

// The zeros are what a missing control reports, because GetScrollRange leaves its outputs alone
// when it fails.
void ScrollRange(HWND dialog, int id, int* minPos, int* maxPos) {
  *minPos = *maxPos = 0;
  GetScrollRange(GetDlgItem(dialog, id), SB_CTL, minPos, maxPos);
}

DWORD ItemStyle(HWND dialog, int id) {
  HWND c = GetDlgItem(dialog, id);
  return c ? c->style : 0;
}

// Only notifies the dialog. The bar moves if the procedure answers with SetScrollPos. SB_LINEDOWN
// and SB_LINERIGHT have the same value, so this serves horizontal bars too.
void ClickScrollArrow(HWND dialog, int id, bool towardsMax) {
  SendScroll(dialog, id, towardsMax ? SB_LINEDOWN : SB_LINEUP, 0);
  SendScroll(dialog, id, SB_ENDSCROLL, 0);
}

void ClickScrollPage(HWND dialog, int id, bool towardsMax) {
  SendScroll(dialog, id, towardsMax ? SB_PAGEDOWN : SB_PAGEUP, 0);
  SendScroll(dialog, id, SB_ENDSCROLL, 0);
}

void ScrollToEnd(HWND dialog, int id, bool towardsMax) {
  SendScroll(dialog, id, towardsMax ? SB_BOTTOM : SB_TOP, 0);
  SendScroll(dialog, id, SB_ENDSCROLL, 0);
}

void DragScrollThumb(HWND dialog, int id, std::initializer_list<int> positions) {
  HWND bar = GetDlgItem(dialog, id);
  if (bar == nullptr || positions.size() == 0) return;
  // Taken once at the start, so a range changed by the procedure during the drag does not affect
  // the later positions.
  const int low = std::min(bar->scrollMin, bar->scrollMax);
  const int high = std::max(bar->scrollMin, bar->scrollMax);
  int last = bar->scrollPos;
  for (int p : positions) {
    // A thumb cannot leave its bar. With range 0 to 100, positions 40 and 150 send THUMBTRACK 40,
    // THUMBTRACK 100, THUMBPOSITION 100 and then ENDSCROLL.
    last = std::clamp(p, low, high);
    SendScroll(dialog, id, SB_THUMBTRACK, last);
  }
  SendScroll(dialog, id, SB_THUMBPOSITION, last);
  SendScroll(dialog, id, SB_ENDSCROLL, 0);
}

void PressButton(HWND dialog, int id) {
  HWND button = GetDlgItem(dialog, id);
  if (button == nullptr || dialog->ended) return;
  // Low word the id, high word the notification, lParam the button, as a real button reports a
  // click to its dialog.
  Send(dialog, WM_COMMAND, MakeWParam(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

void CloseWithSystemMenu(HWND dialog) {
  // Alive comes first because ended can only be read from a window that exists. Closing twice does
  // nothing.
  if (!Alive(dialog) || dialog->ended) return;
  // A dialog procedure that does not handle WM_CLOSE gets IDCANCEL from the dialog manager.
  if (!Send(dialog, WM_CLOSE, 0, 0) && !dialog->ended)
    Send(dialog, WM_COMMAND, MakeWParam(IDCANCEL, BN_CLICKED),
         reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
}

}  // namespace win32_testing
