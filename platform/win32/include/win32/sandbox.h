// Test-side control of the simulated system: the folder that stands for drive C:, the Windows
// folder and version the system reports, and faults on file writes. Not part of the Windows
// interface; deliverable sources never include it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace win32_testing {

// The host folder that stands for the system drive C:. Until one is set, every file call fails
// with ERROR_PATH_NOT_FOUND. A Windows path may name C: or start at the root ("\WINNT"); a
// relative path counts from the root. A path whose ".." would leave the drive, another drive,
// a UNC path or a name with characters Windows forbids is refused.
void SetSystemDrive(const std::string& hostFolder);
const std::string& SystemDrive();

// The Windows folder GetWindowsDirectoryA reports ("C:\WINNT" unless set).
void SetWindowsDirectory(const std::string& windowsPath);

// The version GetVersionExA reports (Windows 2000, NT 5.0.2195, unless set).
void SetWindowsVersion(std::uint32_t platformId, std::uint32_t major, std::uint32_t minor,
                       std::uint32_t build, const std::string& servicePack = "");

// 32-bit or 64-bit Windows, and on 64-bit Windows whether the program is a 32-bit one running
// under WOW64: IsWow64Process says so and "<Windows>\System32" is "<Windows>\SysWOW64" for every
// thread until it turns the redirection off. On 64-bit Windows GetSystemWow64DirectoryA tells
// "<Windows>\SysWOW64". 32-bit Windows unless set; setting it turns the calling thread's
// redirection on.
enum class Bitness { k32BitWindows, k32BitProgramOn64BitWindows, k64BitProgramOn64BitWindows };
void SetBitness(Bitness bitness);
// Whether the calling thread has the redirection turned off.
bool Wow64RedirectionOff();

// The host path a Windows path maps to, "" if it is refused. Components that exist are matched
// without regard to case; the rest are taken as written.
std::string HostPath(const std::string& windowsPath);

// From now on WriteFile on the named file accepts acceptBytes more bytes in all and then fails
// with ERROR_DISK_FULL (having written what it accepted). ClearWriteFaults ends all of them.
void InjectWriteFault(const std::string& windowsPath, std::uint32_t acceptBytes);
void ClearWriteFaults();

// Handles and searches that are still open.
std::size_t OpenFileHandles();
std::size_t OpenFindHandles();

// Back to the starting state: no drive, C:\WINNT, 32-bit Windows 2000, no faults. Open handles
// are closed.
void ResetSystem();

// A host run reads the same settings from the environment: ZR_SYSTEM_DRIVE (host folder),
// ZR_WINDOWS_DIRECTORY (Windows path), ZR_WINDOWS_VERSION ("5.0", "4.0", "5.1", "9x"...) and
// ZR_WINDOWS_WOW64 ("1": 64-bit Windows, the program a 32-bit one; "0": not).
// Answers false, with a message in *error, for a value it cannot use.
bool ConfigureFromEnvironment(std::string* error);

}  // namespace win32_testing
