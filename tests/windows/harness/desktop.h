// Real input on the virtual display, through xdotool (XTEST events, as a keyboard and a mouse
// would make them), and the X windows Wine shows there.
#pragma once

#include <chrono>
#include <string>

namespace wine_harness {

struct WindowBox {
  long id = 0;
  int x = 0, y = 0, width = 0, height = 0;  // position on the screen, size in pixels
};

class Desktop {
 public:
  explicit Desktop(std::string display) : display_(std::move(display)) {}

  // Waits until a visible window with exactly this title is on the screen.
  bool FindWindow(const std::string& title, std::chrono::milliseconds timeout, WindowBox& box,
                  std::string& error) const;
  // True while a visible window with exactly this title exists.
  bool WindowShown(const std::string& title) const;
  // Moves the pointer to the screen position and clicks the left button there.
  bool Click(int x, int y, std::string& error) const;
  // Moves the pointer to the screen position and presses and releases the keys (xdotool names,
  // for example "Right" or "Return").
  bool Keys(int x, int y, const std::string& keys, std::string& error) const;

 private:
  bool Xdotool(const std::string& args, std::string& output, std::string& error) const;
  std::string display_;
};

}  // namespace wine_harness
