// A watcher thread that reports what a dialog window of this process shows, for tests that drive
// the window from outside with real input. While a top-level dialog with the given title is
// open, the report file is rewritten every 100 ms (whole, by a rename), one fact a line:
//   window X Y WIDTH HEIGHT            the window on the screen
//   item ID CLASS X Y WIDTH HEIGHT TEXT   each child control, screen rectangle and text
//   scroll ID POSITION MIN MAX          each scroll bar control
//   busy ANSWER                         what `ask` answered once the window was open
#pragma once

typedef long(__stdcall* WatchQuestion)();

void WatchWindow(const char* reportPath, const char* title, WatchQuestion ask);
