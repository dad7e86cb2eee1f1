// What a Windows test program's watcher thread reported about an open window
// (tests/windows/programs/window_report.h), and waiting for it to show something.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace wine_harness {

struct ReportedControl {
  int id = 0;
  std::string className;
  int x = 0, y = 0, width = 0, height = 0;
  std::string text;
  int centreX() const { return x + width / 2; }
  int centreY() const { return y + height / 2; }
};

struct ScrollState {
  int position = 0, minimum = 0, maximum = 0;
};

struct DialogReport {
  bool open = false;  // a window was reported
  int x = 0, y = 0, width = 0, height = 0;
  std::vector<ReportedControl> controls;
  std::map<int, ScrollState> scrollBars;
  bool askWaiting = false;  // the program's question from another thread has not come back
  long busyAnswer = -1;     // what it answered

  // The control with this id (the first one for shared ids), or null.
  const ReportedControl* Control(int id) const;
  // The text of a control, or "<none>".
  std::string Text(int id) const;
};

DialogReport ParseDialogReport(const std::string& text);
// Reads the report file until the condition holds (true) or the time is over (false; the last
// report read is left in `report`).
bool WaitForReport(const std::string& path, const std::function<bool(const DialogReport&)>& done,
                   std::chrono::milliseconds timeout, DialogReport& report);

}  // namespace wine_harness
