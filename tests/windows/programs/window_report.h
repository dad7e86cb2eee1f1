// A watcher thread that reports what a dialog window of this process shows, for tests that drive
// the window from outside with real input. While a top-level dialog with the given title is
// open, the report file is rewritten every 100 ms (whole, by a rename), one fact a line:
//   window X Y WIDTH HEIGHT            the window on the screen
//   item ID CLASS X Y WIDTH HEIGHT TEXT   each child control, screen rectangle and text
//   scroll ID POSITION MIN MAX          each scroll bar control
//   busy waiting                        `ask`, put on a thread of its own once the window was
//                                       open, has not come back yet
//   busy ANSWER                         what it answered
#pragma once

typedef long(__stdcall* WatchQuestion)();

void WatchWindow(const char* reportPath, const char* title, WatchQuestion ask);
// Waits for the question to come back and gives its answer; false when it was never asked
// (the window did not appear).
bool WatchedAnswer(long* answer);
