/*
 * Two helper threads run beside the thread that owns a dialog. WatchWindow starts the watcher,
 * which finds the dialog by its title, starts the asker, and then describes the window in the
 * report until the window is gone. The threads share the one static Watch. WatchedAnswer ends the
 * search, joins the watcher and then the asker, and reads the answer last, so it belongs after
 * WatchWindow, on the dialog's own thread.
 */
#include "tests/windows/programs/window_report.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

struct Watch {
  std::string report;
  std::string title;
  WatchQuestion ask;
  HANDLE asker;  // the thread that asks, once the window is open
  long answer;
  volatile LONG stop;  // the program no longer waits for the window
};

DWORD WINAPI AskThread(LPVOID param) {
  Watch* watch = static_cast<Watch*>(param);
  watch->answer = watch->ask != nullptr ? watch->ask() : 0L;
  return 0;
}

BOOL CALLBACK DescribeChild(HWND child, LPARAM param) {
  std::string& text = *reinterpret_cast<std::string*>(param);
  char className[64] = {};
  char caption[256] = {};
  GetClassNameA(child, className, sizeof className);
  GetWindowTextA(child, caption, sizeof caption);
  RECT r = {};
  GetWindowRect(child, &r);
  int id = GetDlgCtrlID(child);
  char line[512];
  std::snprintf(line, sizeof line, "item %d %s %ld %ld %ld %ld %s\n", id, className, r.left, r.top,
                r.right - r.left, r.bottom - r.top, caption);
  text += line;
  if (lstrcmpiA(className, "ScrollBar") == 0) {
    SCROLLINFO info = {};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    GetScrollInfo(child, SB_CTL, &info);
    std::snprintf(line, sizeof line, "scroll %d %d %d %d\n", id, info.nPos, info.nMin, info.nMax);
    text += line;
  }
  return TRUE;
}

// The dialog of this process with the title, or null.
HWND FindOwnDialog(const std::string& title) {
  HWND found = nullptr;
  // Each match is handed back as the place to go on from, which passes over hidden dialogs and
  // those of other processes with the same title. Of several that fit, the last one found wins.
  for (HWND w = FindWindowExA(nullptr, nullptr, "#32770", title.c_str()); w != nullptr;
       w = FindWindowExA(nullptr, w, "#32770", title.c_str())) {
    DWORD process = 0;
    GetWindowThreadProcessId(w, &process);
    if (process == GetCurrentProcessId() && IsWindowVisible(w)) {
      found = w;
    }
  }
  return found;
}

void WriteReport(const std::string& path, const std::string& text) {
  // If the side file cannot be opened, the previous report stays as it was.
  std::string temporary = path + ".new";
  FILE* f = std::fopen(temporary.c_str(), "wb");
  if (f == nullptr) {
    return;
  }
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

DWORD WINAPI WatchThread(LPVOID param) {
  Watch* watch = static_cast<Watch*>(param);
  HWND dialog = nullptr;
  // Exchanging 0 for 0 changes nothing, so this is an atomic read of the flag.
  for (int i = 0; i < 1200 && dialog == nullptr && InterlockedCompareExchange(&watch->stop, 0, 0) == 0;
       ++i) {  // at most 2 minutes
    dialog = FindOwnDialog(watch->title);
    if (dialog == nullptr) {
      Sleep(100);
    }
  }
  if (dialog == nullptr) {
    WriteReport(watch->report, "missing\n");
    return 0;
  }
  watch->asker = CreateThread(nullptr, 0, AskThread, watch, 0, nullptr);
  while (IsWindow(dialog)) {
    char busy[64] = "busy waiting\n";
    // A timeout of 0 only polls. The answer is read once the asker has ended; without an asker
    // thread the line is "busy -1".
    if (watch->asker == nullptr || WaitForSingleObject(watch->asker, 0) == WAIT_OBJECT_0) {
      std::snprintf(busy, sizeof busy, "busy %ld\n", watch->asker != nullptr ? watch->answer : -1L);
    }
    RECT r = {};
    GetWindowRect(dialog, &r);
    char line[128];
    // RECT holds edges, so left 100 and right 298 give a width of 198.
    std::snprintf(line, sizeof line, "window %ld %ld %ld %ld\n", r.left, r.top, r.right - r.left,
                  r.bottom - r.top);
    std::string text = line;
    EnumChildWindows(dialog, DescribeChild, reinterpret_cast<LPARAM>(&text));
    text += busy;
    WriteReport(watch->report, text);
    Sleep(100);
  }
  return 0;
}

Watch watch;
HANDLE watcher = nullptr;

}  // namespace

void WatchWindow(const char* reportPath, const char* title, WatchQuestion ask) {
  watch = Watch{reportPath, title, ask, nullptr, 0, 0};
  watcher = CreateThread(nullptr, 0, WatchThread, &watch, 0, nullptr);
}

bool WatchedAnswer(long* answer) {
  if (watcher == nullptr) {
    return false;
  }
  // The flag ends only the search: a watcher that has found its dialog runs on until that window
  // is destroyed.
  InterlockedExchange(&watch.stop, 1);
  // The watcher reads the dialog's texts and scroll bars by messages that this thread, the
  // windows' owner, has to answer, and it may have sent one just before the dialog went: answer
  // such messages while waiting, or both threads wait for ever.
  while (MsgWaitForMultipleObjects(1, &watcher, FALSE, INFINITE, QS_SENDMESSAGE) != WAIT_OBJECT_0) {
    MSG message;
    // Peeking delivers the waiting sent messages, while PM_NOREMOVE leaves posted ones in the
    // queue.
    PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);
  }
  CloseHandle(watcher);
  watcher = nullptr;
  // The watcher has ended, so nothing else writes this handle now.
  if (watch.asker == nullptr) {
    return false;
  }
  WaitForSingleObject(watch.asker, INFINITE);
  CloseHandle(watch.asker);
  watch.asker = nullptr;
  *answer = watch.answer;
  return true;
}
