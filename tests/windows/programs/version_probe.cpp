// Prints the Windows version the system reports, as "major.minor.build platform", and answers
// the exit code given as its first argument (0 without one). The smallest program that shows a
// Windows run works end to end: start, console output, arguments, exit code.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  OSVERSIONINFOA info = {};
  info.dwOSVersionInfoSize = sizeof info;
  if (!GetVersionExA(&info)) {
    std::printf("GetVersionExA failed: %lu\n", GetLastError());
    return 100;
  }
  std::printf("%lu.%lu.%lu %lu\n", info.dwMajorVersion, info.dwMinorVersion, info.dwBuildNumber,
              info.dwPlatformId);
  return argc > 1 ? std::atoi(argv[1]) : 0;
}
