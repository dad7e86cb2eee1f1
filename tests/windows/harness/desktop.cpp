/*
 * Each action on the display is a separate xdotool process, run with DISPLAY set to the stored
 * display name and stopped after 20 seconds. FindWindow repeats a search until one window matches
 * and then asks for its geometry, while Click and Keys put the pointer move and the press into a
 * single command. The display name is the only state, so the calls need no set order.
 */
#include "tests/windows/harness/desktop.h"

#include <sstream>
#include <thread>
#include <vector>

#include "tests/windows/harness/process.h"

namespace wine_harness {
namespace {

// Runs of white space count as one separator, so blank text gives an empty list.
std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) {
    words.push_back(w);
  }
  return words;
}

}  // namespace

// The arguments are split at white space with no quoting, so none of them can contain a space. The
// title searches therefore build their own argument list, which keeps a title of several words
// whole.
bool Desktop::Xdotool(const std::string& args, std::string& output, std::string& error) const {
  std::vector<std::string> argv = {"xdotool"};
  for (const std::string& w : Words(args)) {
    argv.push_back(w);
  }
  ProcessOptions options;
  options.environment["DISPLAY"] = display_;
  options.timeout = std::chrono::milliseconds(20000);
  ProcessResult r = RunProcess(argv, options);
  output = r.output;
  if (!r.started || r.timedOut || r.exitCode != 0) {
    error = "xdotool " + args + " failed: " + r.errors;
    return false;
  }
  return true;
}

// The anchors make the pattern cover the whole title, which xdotool reads as a regular expression.
// Several matches also count as shown here, whereas FindWindow reports them as an error.
bool Desktop::WindowShown(const std::string& title) const {
  ProcessOptions options;
  options.environment["DISPLAY"] = display_;
  options.timeout = std::chrono::milliseconds(20000);
  ProcessResult r =
      RunProcess({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}, options);
  return r.exitCode == 0 && !Words(r.output).empty();
}

bool Desktop::FindWindow(const std::string& title, std::chrono::milliseconds timeout,
                         WindowBox& box, std::string& error) const {
  // The deadline is looked at only after a search, so even a zero timeout searches once.
  auto deadline = std::chrono::steady_clock::now() + timeout;
  ProcessOptions options;
  options.environment["DISPLAY"] = display_;
  options.timeout = std::chrono::milliseconds(20000);
  for (;;) {
    ProcessResult r =
        RunProcess({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}, options);
    std::vector<std::string> ids = Words(r.output);
    if (r.exitCode == 0 && ids.size() == 1) {
      std::string out;
      if (!Xdotool("getwindowgeometry --shell " + ids[0], out, error)) {
        return false;
      }
      // Starting from an empty box keeps values of an earlier call out of it.
      box = WindowBox{};
      box.id = std::stol(ids[0]);
      std::istringstream in(out);
      for (std::string line; std::getline(in, line);) {
        auto eq = line.find('=');
        if (eq == std::string::npos) {
          continue;
        }
        std::string key = line.substr(0, eq);
        // A line such as "WIDTH=640" gives the key "WIDTH" and the value 640. The number is
        // converted before the key is compared, so every line with an equals sign must carry one.
        int value = std::stoi(line.substr(eq + 1));
        if (key == "X") box.x = value;
        if (key == "Y") box.y = value;
        if (key == "WIDTH") box.width = value;
        if (key == "HEIGHT") box.height = value;
      }
      return true;
    }
    if (ids.size() > 1) {
      error = "more than one window titled \"" + title + "\"";
      return false;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      error = "no window titled \"" + title + "\" appeared";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

// The pointer moves without --sync: xdotool's wait for the motion never ends when the pointer is
// already there, and the X server handles the motion and the button in the order they came.
bool Desktop::Click(int x, int y, std::string& error) const {
  std::string out;
  return Xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1",
                 out, error);
}

// Names separated by spaces in `keys` become separate arguments, which xdotool presses one after
// another.
bool Desktop::Keys(int x, int y, const std::string& keys, std::string& error) const {
  std::string out;
  return Xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " key " + keys,
                 out, error);
}

}  // namespace wine_harness
