/*
 * Sets up an isolated Wine environment and runs programs in it. A session starts the X server
 * first, because the prefix is created with the display name the server reports. Foreground runs,
 * background starts and registry imports share one way of choosing the loader and one set of
 * environment variables, both derived from the prefix's folder, architecture and display. A run
 * that shows the loader's own start failure is repeated a limited number of times, while other
 * failures go straight back to the caller. Teardown ends the server processes before their folders
 * are removed.
 */
#include "tests/windows/harness/wine.h"

#include <poll.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <thread>

#include "tests/windows/harness/environment.h"
#include "tests/windows/harness/screenshot.h"

namespace wine_harness {
namespace {

using std::chrono::milliseconds;

std::string Describe(const ProcessResult& r) {
  if (!r.started) {
    return "could not be started";
  }
  if (r.timedOut) {
    return "did not end in time";
  }
  return "exit code " + std::to_string(r.exitCode) + (r.errors.empty() ? "" : ": " + r.errors);
}

// Wine's loader maps the shared user data at a fixed address before anything of the program
// runs; once in a while the address is already taken by the randomised layout of the process,
// and the loader gives up (exit status 1, STATUS_CONFLICTING_ADDRESSES). Nothing of the program
// has run then, so the run is simply made again.
constexpr int kStartAttempts = 4;
bool LoaderFailed(const std::string& errors) {
  return errors.find("wine: failed to map the shared user data") != std::string::npos;
}

// The 32-bit loader is the `wine` command (Debian's picks wine32 where it is installed); the
// 64-bit one is not always on the PATH, so the build names it.
constexpr const char* kWine32 = "wine";
constexpr const char* kWine64 = ZR_WINE64;

}  // namespace

ImageMachine MachineOf(const std::string& hostPath) {
  std::string image = ReadFile(hostPath);
  // Reads a little-endian word and gives 0 past the end, so a cut-off file fails the signature
  // test or falls to the default case below.
  auto u32 = [&](size_t at) -> uint32_t {
    return at + 4 <= image.size()
               ? static_cast<uint32_t>(static_cast<unsigned char>(image[at])) |
                     static_cast<uint32_t>(static_cast<unsigned char>(image[at + 1])) << 8 |
                     static_cast<uint32_t>(static_cast<unsigned char>(image[at + 2])) << 16 |
                     static_cast<uint32_t>(static_cast<unsigned char>(image[at + 3])) << 24
               : 0;
  };
  if (image.size() < 0x40 || image.compare(0, 2, "MZ") != 0) {
    return ImageMachine::kUnknown;
  }
  // The word at 0x3C of the DOS header is the file offset of the PE signature.
  size_t pe = u32(0x3C);
  if (u32(pe) != 0x00004550u) {  // "PE\0\0"
    return ImageMachine::kUnknown;
  }
  // The machine is the lower half of the word after the signature; the mask drops the section
  // count that shares it. The bytes 64 86 05 00 (hex) read as 0x00058664 and leave 0x8664.
  switch (u32(pe + 4) & 0xFFFFu) {
    case 0x014C: return ImageMachine::kI386;
    case 0x8664: return ImageMachine::kAmd64;
    default: return ImageMachine::kUnknown;
  }
}

bool VirtualDisplay::Start(int width, int height, std::string& error) {
  // Makes a second Start() possible: the earlier server and its folder go before folder_ is
  // overwritten.
  Stop();
  folder_ = MakeTempFolder("zr415-xvfb");
  if (folder_.empty()) {
    error = "no temporary folder for the frame buffer";
    return false;
  }
  int fds[2];
  if (pipe(fds) != 0) {
    error = "no pipe";
    return false;
  }
  ProcessOptions options;
  std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  bool started = server_.Start({"Xvfb", "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp",
                                "-fbdir", folder_, "-screen", "0", screen},
                               options, fds[1]);
  // The child holds its own copy. With this one closed, an Xvfb that exits early gives end of file
  // on the read side, and the loop below stops without waiting for the deadline.
  close(fds[1]);
  if (!started) {
    close(fds[0]);
    error = "Xvfb could not be started";
    return false;
  }
  // Xvfb writes the display number once it accepts clients.
  std::string number;
  auto deadline = std::chrono::steady_clock::now() + milliseconds(30000);
  while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fds[0], POLLIN, 0};
    // The short poll lets the deadline be looked at about ten times a second while nothing
    // arrives.
    if (poll(&p, 1, 100) > 0) {
      char c[16];
      ssize_t n = read(fds[0], c, sizeof c);
      if (n <= 0) {
        break;
      }
      // The number may come in pieces, so the loop collects until the line end.
      number.append(c, static_cast<size_t>(n));
    }
  }
  close(fds[0]);
  // Takes off the line end: "99\n" becomes "99", and the name ":99".
  while (!number.empty() && !std::isdigit(static_cast<unsigned char>(number.back()))) {
    number.pop_back();
  }
  if (number.empty()) {
    error = "Xvfb did not report a display: " + server_.Errors();
    Stop();
    return false;
  }
  name_ = ":" + number;
  return true;
}

void VirtualDisplay::Stop() {
  // The server goes first, since it keeps its frame buffer in the folder removed next. Calling
  // this again, or before any start, finds an empty folder_ and removes nothing.
  server_.Stop();
  if (!folder_.empty()) {
    RemoveTree(folder_);
    folder_.clear();
  }
  name_.clear();
}

bool VirtualDisplay::Screenshot(const std::string& pngPath, std::string& error) const {
  // Xvfb gives the file of screen 0 this name in its -fbdir folder. The display has to be running,
  // as Stop() removes the folder.
  return XwdToPng(folder_ + "/Xvfb_screen0", pngPath, error);
}

ProcessOptions WinePrefix::Options(milliseconds timeout) const {
  ProcessOptions options;
  options.timeout = timeout;
  options.environment["WINEPREFIX"] = prefix_;
  options.environment["WINEARCH"] = arch_ == WineArch::kWin32 ? "win32" : "win64";
  // Quiets two noisy message classes but leaves the error class on, so real failures still show in
  // the collected errors.
  options.environment["WINEDEBUG"] = "fixme-all,warn-all";
  // No Mono and no Gecko: their installers would ask on screen.
  options.environment["WINEDLLOVERRIDES"] = "mscoree,mshtml=";
  if (display_.empty()) {
    // Without this the programs would inherit the display of whoever runs the tests.
    options.unset.push_back("DISPLAY");
  } else {
    options.environment["DISPLAY"] = display_;
  }
  // Keeps Wine from reaching a Wayland desktop in place of the chosen X display.
  options.unset.push_back("WAYLAND_DISPLAY");
  return options;
}

std::vector<std::string> WinePrefix::Command(const std::string& program,
                                            const std::vector<std::string>& args) const {
  bool wide = arch_ == WineArch::kWin64;
  if (wide) {
    // A file of this machine or of the prefix's drive is started as what it is built for;
    // anything else is a built-in tool, which the prefix has in its own architecture.
    std::string file = program;
    if (program.size() >= 2 && program[1] == ':') {
      // Z: is the root folder, so Z:\tmp\a.exe is looked up as /tmp/a.exe, while C:\a.exe goes to
      // the prefix's drive_c. This path serves the lookup alone; the loader gets the program as it
      // was passed.
      file = (program[0] == 'Z' || program[0] == 'z') ? program.substr(2) : HostPath(program);
      for (char& c : file) {
        c = c == '\\' ? '/' : c;
      }
    }
    // A bare tool name such as regedit normally has no file to read here, gives kUnknown and so
    // gets the 64-bit loader.
    wide = MachineOf(file) != ImageMachine::kI386;
  }
  std::vector<std::string> argv = {wide ? kWine64 : kWine32, program};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

bool WinePrefix::Create(const std::string& display, std::string& error, WineArch arch) {
  // Runs before the members are overwritten, because ending the old wineserver needs the old
  // prefix path.
  Destroy();
  display_ = display;
  arch_ = arch;
  folder_ = MakeTempFolder("zr415-wine");
  if (folder_.empty()) {
    error = "no temporary folder for the prefix";
    return false;
  }
  // Has to be set before wineboot runs, since Options() passes it on as WINEPREFIX.
  prefix_ = folder_ + "/prefix";
  ProcessResult boot;
  for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
    boot = RunProcess(Command("wineboot", {"-i"}), Options(milliseconds(240000)));
    // Only the loader's own failure is worth another attempt; success, a time-out or any other
    // exit code ends the loop.
    if (!(boot.started && !boot.timedOut && boot.exitCode != 0 && LoaderFailed(boot.errors))) {
      break;
    }
  }
  if (!boot.started || boot.timedOut || boot.exitCode != 0) {
    error = "wineboot -i: " + Describe(boot);
    return false;
  }
  // The check of the system folder and the registry import below start from a prefix that is fully
  // written.
  if (!WaitForServer(milliseconds(60000))) {
    error = "the wineserver of the new prefix did not end";
    return false;
  }
  // A 64-bit prefix has the 32-bit system folder beside the native one; a 32-bit prefix none.
  if (FileExists(DriveC() + "/windows/syswow64") != (arch_ == WineArch::kWin64)) {
    error = "wineboot made a prefix of the other architecture";
    return false;
  }
  // Without a window manager Wine draws the window frames itself, so that screenshots show
  // captions and borders.
  return ImportRegistry(
      "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\n\"Managed\"=\"N\"\n", error);
}

void WinePrefix::Destroy() {
  if (!prefix_.empty()) {
    // The kill is followed by a wait, because a server still shutting down could write into the
    // tree while it is being removed. The paths are cleared last, as Options() needs prefix_ here.
    RunProcess({"wineserver", "-k"}, Options(milliseconds(30000)));
    WaitForServer(milliseconds(30000));
  }
  if (!folder_.empty()) {
    RemoveTree(folder_);
  }
  folder_.clear();
  prefix_.clear();
}

std::string WinePrefix::HostPath(const std::string& windowsPath) const {
  std::string rest = windowsPath;
  if (rest.size() >= 2 && (rest[0] == 'C' || rest[0] == 'c') && rest[1] == ':') {
    rest = rest.substr(2);
  }
  for (char& c : rest) {
    if (c == '\\') {
      c = '/';
    }
  }
  // A path without a leading separator counts from the drive's root: C:\windows and windows both
  // end as drive_c/windows. The case of the letters is kept, which matters on a Linux file system.
  if (!rest.empty() && rest[0] != '/') {
    rest = "/" + rest;
  }
  return DriveC() + rest;
}

ProcessResult WinePrefix::Run(const std::string& program, const std::vector<std::string>& args,
                              milliseconds timeout) const {
  // Saying that nothing took effect makes each loader failure count as a run to repeat, up to the
  // attempt limit.
  return Run(program, args, [] { return false; }, timeout);
}

ProcessResult WinePrefix::Run(const std::string& program, const std::vector<std::string>& args,
                              const std::function<bool()>& tookEffect, milliseconds timeout) const {
  std::vector<std::string> argv = Command(program, args);
  ProcessResult result;
  for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
    result = RunProcess(argv, Options(timeout));
    // tookEffect is asked only after a run that looks like a loader failure, thanks to the order
    // of the operands. When the last attempt fails too, its result is returned as it is.
    if (!(result.started && !result.timedOut && result.exitCode != 0 && LoaderFailed(result.errors)) ||
        tookEffect()) {
      break;
    }
  }
  result.output = UnixLines(result.output);
  return result;
}

bool WinePrefix::Start(BackgroundProcess& process, const std::string& program,
                       const std::vector<std::string>& args) const {
  std::vector<std::string> argv = Command(program, args);
  for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
    if (!process.Start(argv, Options(milliseconds(0)))) {
      return false;
    }
    // The loader fails, if it does, long before a program shows anything.
    auto deadline = std::chrono::steady_clock::now() + milliseconds(1500);
    // A program that keeps running holds the caller here for the full 1.5 seconds; one that ends
    // leaves the loop within about 20 ms.
    while (std::chrono::steady_clock::now() < deadline && !process.Wait(milliseconds(0))) {
      std::this_thread::sleep_for(milliseconds(20));
    }
    // An early end for any other reason also returns true, with the exit code left in the process
    // object for the caller.
    if (!(process.Wait(milliseconds(0)) && process.ExitCode() != 0 && LoaderFailed(process.Errors()))) {
      return true;
    }
  }
  return true;
}

bool WinePrefix::ImportRegistry(const std::string& regText, std::string& error) const {
  std::string file = folder_ + "/import.reg";
  if (!WriteFile(file, regText)) {
    error = "cannot write " + file;
    return false;
  }
  // /S imports without a message box, which nobody could answer on the virtual display. Going
  // through Run() gives the import the same repeated attempts as other programs.
  ProcessResult r = Run("regedit", {"/S", file}, milliseconds(60000));
  if (!r.started || r.timedOut || r.exitCode != 0) {
    error = "regedit: " + Describe(r);
    return false;
  }
  return true;
}

bool WinePrefix::SetWindowsVersion(const std::string& version, std::string& error) const {
  return ImportRegistry(
      "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Wine]\n\"Version\"=\"" + version + "\"\n", error);
}

bool WinePrefix::WaitForServer(milliseconds timeout) const {
  ProcessResult r = RunProcess({"wineserver", "-w"}, Options(timeout));
  // The exit code is not part of the answer: true means that the wait itself ended within the time
  // limit.
  return r.started && !r.timedOut;
}

WineArch TestedArch() {
  const char* arch = std::getenv("ZR_WINE_ARCH");
  return arch != nullptr && std::string(arch) == "win32" ? WineArch::kWin32 : WineArch::kWin64;
}

std::string TestedFile(const std::string& relative) {
  return TestedArch() == WineArch::kWin32 ? Mingw32File(relative) : MingwFile(relative);
}

std::string WindowsPath(const std::string& hostPath) {
  // The path must be absolute: /tmp/a.exe becomes Z:\tmp\a.exe, which Command() can turn back to
  // find the image.
  std::string path = "Z:" + hostPath;
  for (char& c : path) {
    if (c == '/') {
      c = '\\';
    }
  }
  return path;
}

bool WineSession::Start(std::string& error, WineArch arch) {
  // The prefix needs the display's name, and it is not touched when the display fails. At
  // destruction the members go in reverse order, so the Wine programs end before their X server.
  return display.Start(1024, 768, error) && prefix.Create(display.Name(), error, arch);
}

}  // namespace wine_harness
