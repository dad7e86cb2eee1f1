// Shows a message box with the text and caption of its two arguments (an information icon, one
// OK button) and prints the button that closed it. Shows that windows appear on the display the
// tests look at and that real input reaches them.
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::printf("usage: message_probe TEXT CAPTION\n");
    return 2;
  }
  int answer = MessageBoxA(nullptr, argv[1], argv[2], MB_OK | MB_ICONINFORMATION);
  std::printf("answer %d\n", answer);
  return answer == IDOK ? 0 : 1;
}
