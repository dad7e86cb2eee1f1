// Host entry of a Windows GUI program: sets up the simulated system from the environment,
// passes the arguments as the command line to WinMain and prints the message boxes the program
// showed (a host run has no screen).
#include <windows.h>

#include <cstdio>
#include <string>

#include "win32/sandbox.h"
#include "win32/testing.h"

int main(int argc, char** argv) {
  std::string error;
  if (!win32_testing::ConfigureFromEnvironment(&error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  const int code = WinMain(nullptr, nullptr, commandLine.data(), SW_SHOWDEFAULT);
  for (const win32_testing::MessageBoxCall& m : win32_testing::MessageBoxCalls()) {
    std::printf("message box \"%s\": %s\n", m.caption.c_str(), m.text.c_str());
  }
  return code;
}
