// A Wine prefix of its own in a temporary folder, a virtual X display, and the runs of Windows
// programs in them. Every step has a time limit.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "tests/windows/harness/process.h"

namespace wine_harness {

// Xvfb on a free display number, its frame buffer in a file for screenshots.
class VirtualDisplay {
 public:
  ~VirtualDisplay() { Stop(); }
  bool Start(int width, int height, std::string& error);
  void Stop();
  const std::string& Name() const { return name_; }  // ":N"
  // Writes the whole screen as a PNG file.
  bool Screenshot(const std::string& pngPath, std::string& error) const;

 private:
  BackgroundProcess server_;
  std::string folder_;
  std::string name_;
};

// The architecture of a prefix: a 64-bit one (with the 32-bit view of WoW64) or a 32-bit one.
enum class WineArch { kWin64, kWin32 };

// The processor a Windows image is built for, from its PE header.
enum class ImageMachine { kUnknown, kI386, kAmd64 };
ImageMachine MachineOf(const std::string& hostPath);

class WinePrefix {
 public:
  ~WinePrefix() { Destroy(); }
  // Makes a new prefix in a temporary folder (wineboot -i) and waits until it is written.
  // display: the X display its programs use ("" for none).
  bool Create(const std::string& display, std::string& error, WineArch arch = WineArch::kWin64);
  void Destroy();
  WineArch Arch() const { return arch_; }

  const std::string& Path() const { return prefix_; }
  // The Linux path of the prefix's C: drive ("…/drive_c").
  std::string DriveC() const { return prefix_ + "/drive_c"; }
  // A Windows path ("C:\\windows\\system32") as a path of this machine.
  std::string HostPath(const std::string& windowsPath) const;

  // Runs a Windows program (a path of this machine or a Windows path) and waits for it, at
  // most the timeout. Its console output comes with Windows line ends; they are turned into
  // "\n". The registry reaches the prefix's files only once the wineserver has ended: tests
  // that read them call WaitForServer() first.
  ProcessResult Run(const std::string& program, const std::vector<std::string>& args,
                    std::chrono::milliseconds timeout = std::chrono::milliseconds(60000)) const;
  // The same for a program that fails with the loader's own exit status by design: a run that
  // shows the loader's failure is made again only while `tookEffect` says the program left no
  // trace. The message can come from a helper process Wine starts during the run (its services
  // write to the same error output), and then the program itself has run.
  ProcessResult Run(const std::string& program, const std::vector<std::string>& args,
                    const std::function<bool()>& tookEffect,
                    std::chrono::milliseconds timeout = std::chrono::milliseconds(60000)) const;
  // Starts a Windows program in the background (for programs that show windows).
  bool Start(BackgroundProcess& process, const std::string& program,
             const std::vector<std::string>& args) const;
  // Imports a registry file (REGEDIT4 text) with the regedit of the prefix's own architecture,
  // so that the keys land in the native view of the registry (not in Wow6432Node).
  bool ImportRegistry(const std::string& regText, std::string& error) const;
  // Sets the Windows version Wine reports ("win2k", "winxp64", "win7", "win10").
  bool SetWindowsVersion(const std::string& version, std::string& error) const;
  // Waits for the prefix's wineserver to end (all programs done, registry saved).
  bool WaitForServer(std::chrono::milliseconds timeout = std::chrono::milliseconds(30000)) const;

  ProcessOptions Options(std::chrono::milliseconds timeout) const;
  // The command line that starts a Windows program with the loader of its architecture:
  // wine64 for a 64-bit image or a built-in tool of a 64-bit prefix ("regedit", "sc"),
  // wine for a 32-bit one.
  std::vector<std::string> Command(const std::string& program,
                                   const std::vector<std::string>& args) const;

 private:
  WineArch arch_ = WineArch::kWin64;
  std::string folder_;  // the temporary folder that holds the prefix
  std::string prefix_;
  std::string display_;
};

// The architecture a Wine test program runs the images of: ZR_WINE_ARCH=win32 in its
// environment picks the i686 cross build and 32-bit prefixes, anything else the x86-64 build and
// 64-bit prefixes. The same test program is registered once for each.
WineArch TestedArch();
// A file of the cross build tree of that architecture ("images/…", "test-programs/…").
std::string TestedFile(const std::string& relative);

// A path of this machine as Windows programs under Wine see it (on drive Z:, which Wine maps
// to the root folder).
std::string WindowsPath(const std::string& hostPath);

// A virtual display and a prefix whose programs use it, for one test program.
struct WineSession {
  VirtualDisplay display;
  WinePrefix prefix;
  // Starts both; false with the reason in `error`.
  bool Start(std::string& error, WineArch arch = WineArch::kWin64);
};

}  // namespace wine_harness
