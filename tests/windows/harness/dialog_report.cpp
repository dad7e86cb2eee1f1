/*
 * A report is plain text in which the first word of a line tells its kind, and lines of an unknown
 * kind are skipped. WaitForReport reads and parses the whole file again every 100 milliseconds
 * until the caller's condition accepts the result, so nothing carries over from one reading to the
 * next.
 */
#include "tests/windows/harness/dialog_report.h"

#include <cstdlib>
#include <sstream>
#include <thread>

#include "tests/windows/harness/process.h"

namespace wine_harness {

// The pointer leads into `controls` and is valid only until that list changes or the report is
// overwritten.
const ReportedControl* DialogReport::Control(int id) const {
  for (const ReportedControl& c : controls) {
    if (c.id == id) {
      return &c;
    }
  }
  return nullptr;
}

std::string DialogReport::Text(int id) const {
  const ReportedControl* c = Control(id);
  return c != nullptr ? c->text : "<none>";
}

DialogReport ParseDialogReport(const std::string& text) {
  DialogReport report;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind == "window") {
      words >> report.x >> report.y >> report.width >> report.height;
      // A line with fewer than four numbers does not count as an open window.
      report.open = !words.fail();
    } else if (kind == "item") {
      ReportedControl c;
      words >> c.id >> c.className >> c.x >> c.y >> c.width >> c.height;
      if (words.fail()) {
        continue;
      }
      // The text is the rest of the line, blanks included, less one separator: "item 5 Button 10
      // 20 80 24 Save as" gives "Save as".
      std::getline(words, c.text);
      if (!c.text.empty() && c.text[0] == ' ') {
        c.text.erase(0, 1);
      }
      report.controls.push_back(c);
    } else if (kind == "scroll") {
      int id = 0;
      ScrollState s;
      words >> id >> s.position >> s.minimum >> s.maximum;
      if (!words.fail()) {
        report.scrollBars[id] = s;
      }
    } else if (kind == "busy") {
      std::string answer;
      words >> answer;
      // "busy waiting" marks the question as open; "busy 7" clears the mark and stores 7.
      report.askWaiting = answer == "waiting";
      if (!report.askWaiting && !answer.empty()) {
        report.busyAnswer = std::strtol(answer.c_str(), nullptr, 10);
      }
    }
  }
  return report;
}

bool WaitForReport(const std::string& path, const std::function<bool(const DialogReport&)>& done,
                   std::chrono::milliseconds timeout, DialogReport& report) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // A file that does not exist yet reads as empty text, so the condition must cope with a report
    // that has no window.
    report = ParseDialogReport(ReadFile(path));
    if (done(report)) {
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace wine_harness
