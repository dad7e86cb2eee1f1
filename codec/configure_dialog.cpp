// The configuration dialog: edits the pixel drop ratio and the colour bits dropped of one
// instance's state. OK stores them into the instance, Cancel leaves it as it was.
#include "codec/configure_dialog.h"

namespace {

constexpr int kRatioMin = 1;
constexpr int kRatioMax = 16;
constexpr int kBitsMin = 0;
constexpr int kBitsMax = 4;
constexpr int kPageStep = 4;

// The dialog's working values; one dialog at a time (the busy guard and the modal loop).
CodecInstance* g_edited = nullptr;
int g_ratio = 0;
int g_bits = 0;

void ShowValue(HWND dialog, int textId, int value) {
  char text[16];
  wsprintfA(text, "%02d", value);
  SetDlgItemTextA(dialog, textId, text);
}

void InitBar(HWND dialog, int barId, int textId, int minPos, int maxPos, int value) {
  HWND bar = GetDlgItem(dialog, barId);
  SetScrollRange(bar, SB_CTL, minPos, maxPos, TRUE);
  SetScrollPos(bar, SB_CTL, value, TRUE);
  ShowValue(dialog, textId, value);
}

// One scroll action on a bar: the new value from the bar's position and the scroll code,
// clamped to the bar's range, then shown. Codes without a step change nothing.
void Scroll(HWND dialog, HWND bar, WPARAM wParam, int textId, int minPos, int maxPos, int* value) {
  *value = GetScrollPos(bar, SB_CTL);
  switch (LOWORD(wParam)) {
    case SB_LINEUP:
      *value -= 1;
      break;
    case SB_LINEDOWN:
      *value += 1;
      break;
    case SB_PAGEUP:
      *value -= kPageStep;
      break;
    case SB_PAGEDOWN:
      *value += kPageStep;
      break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      *value = static_cast<SHORT>(HIWORD(wParam));
      break;
    default:
      return;
  }
  if (*value > maxPos) *value = maxPos;
  if (*value < minPos) *value = minPos;
  SetScrollPos(bar, SB_CTL, *value, TRUE);
  ShowValue(dialog, textId, *value);
}

}  // namespace

INT_PTR CALLBACK ConfigureDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      g_edited = reinterpret_cast<CodecInstance*>(lParam);
      g_ratio = g_edited->state.dropRatio;
      InitBar(dialog, IDC_DROP_RATIO_BAR, IDC_DROP_RATIO_TEXT, kRatioMin, kRatioMax, g_ratio);
      g_bits = g_edited->state.dropBits;
      InitBar(dialog, IDC_DROP_BITS_BAR, IDC_DROP_BITS_TEXT, kBitsMin, kBitsMax, g_bits);
      return TRUE;
    case WM_HSCROLL: {
      HWND bar = reinterpret_cast<HWND>(lParam);
      const int id = GetDlgCtrlID(bar);
      if (id == IDC_DROP_RATIO_BAR)
        Scroll(dialog, bar, wParam, IDC_DROP_RATIO_TEXT, kRatioMin, kRatioMax, &g_ratio);
      else if (id == IDC_DROP_BITS_BAR)
        Scroll(dialog, bar, wParam, IDC_DROP_BITS_TEXT, kBitsMin, kBitsMax, &g_bits);
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        g_edited->state.dropRatio = static_cast<WORD>(g_ratio);
        g_edited->state.dropBits = static_cast<WORD>(g_bits);
        EndDialog(dialog, 1);
      } else if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, 0);
      }
      return FALSE;
    default:
      return FALSE;
  }
}

LRESULT RunConfigureDialog(CodecInstance* instance, HWND parent) {
  return DialogBoxParamA(CodecModuleHandle(), "Configure", parent, ConfigureDialogProc,
                         reinterpret_cast<LPARAM>(instance));
}
