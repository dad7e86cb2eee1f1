// The kernel32 stand-in on 64-bit Windows: which versions export the WOW64 functions, and the
// per-thread redirection of System32 to SysWOW64 for a 32-bit program.
#include <windows.h>

#include <string>
#include <thread>

#include "tests/uninstall/system_drive.h"
#include "win32/sandbox.h"

namespace uninstall_tests {
namespace {

class Wow64 : public SystemDrive {
 protected:
  // The content of a file read through CreateFileA, as the calling thread sees the path; "" if
  // it cannot be opened.
  static std::string ReadThroughWin32(const char* path) {
    // Going through CreateFileA applies the redirection, unlike Read and Put, which work on the
    // host files. At most 64 bytes are returned, enough for the short texts used here. An empty
    // file also gives "", so the tests give each file some content.
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "";
    char buffer[64];
    DWORD read = 0;
    const BOOL ok = ReadFile(file, buffer, sizeof buffer, &read, nullptr);
    CloseHandle(file);
    return ok ? std::string(buffer, read) : "";
  }
};

// IsWow64Process appears with version 5.1 and the other three functions with 5.2. The module
// handle is fetched once and stays usable while the version changes, because each lookup answers
// for the version set at that moment.
TEST_F(Wow64, Kernel32OffersTheLaterFunctionsOnlyFromTheVersionsThatHaveThem) {
  struct Case {
    const char* name;
    DWORD platform;
    DWORD major;
    DWORD minor;
    bool isWow64Process;
    bool later;  // the redirection functions and GetSystemWow64DirectoryA
  };
  const Case cases[] = {
      {"Windows 98", VER_PLATFORM_WIN32_WINDOWS, 4, 10, false, false},
      {"NT 4.0", VER_PLATFORM_WIN32_NT, 4, 0, false, false},
      {"Windows 2000", VER_PLATFORM_WIN32_NT, 5, 0, false, false},
      {"XP", VER_PLATFORM_WIN32_NT, 5, 1, true, false},
      {"XP x64", VER_PLATFORM_WIN32_NT, 5, 2, true, true},
      {"7", VER_PLATFORM_WIN32_NT, 6, 1, true, true},
      {"10", VER_PLATFORM_WIN32_NT, 10, 0, true, true},
  };
  HMODULE kernel32 = GetModuleHandleA("kernel32.dll");
  ASSERT_NE(kernel32, nullptr);
  EXPECT_EQ(GetModuleHandleA("KERNEL32"), kernel32);
  EXPECT_NE(GetModuleHandleA(nullptr), kernel32) << "the program is a module of its own";
  EXPECT_EQ(GetModuleHandleA("nosuch.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    win32_testing::SetWindowsVersion(c.platform, c.major, c.minor, 0);
    EXPECT_EQ(GetProcAddress(kernel32, "IsWow64Process") != nullptr, c.isWow64Process);
    EXPECT_EQ(GetProcAddress(kernel32, "Wow64DisableWow64FsRedirection") != nullptr, c.later);
    EXPECT_EQ(GetProcAddress(kernel32, "Wow64RevertWow64FsRedirection") != nullptr, c.later);
    EXPECT_EQ(GetProcAddress(kernel32, "GetSystemWow64DirectoryA") != nullptr, c.later);
    // Clears the code left by earlier failed lookups, so the error checked below must come from
    // this call.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(GetProcAddress(kernel32, "NoSuchFunction"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  }
  // What is found is the function itself.
  win32_testing::SetBitness(win32_testing::Bitness::k32BitProgramOn64BitWindows);
  // The loop ended with version 10.0, which exports the function. The pointer is called to prove
  // that the lookup gives working code and not just a non-null value.
  auto isWow64 = reinterpret_cast<BOOL(WINAPI*)(HANDLE, PBOOL)>(
      reinterpret_cast<void*>(GetProcAddress(kernel32, "IsWow64Process")));
  ASSERT_NE(isWow64, nullptr);
  BOOL answer = FALSE;
  EXPECT_TRUE(isWow64(GetCurrentProcess(), &answer));
  EXPECT_TRUE(answer);
}

TEST_F(Wow64, System32IsSysWow64UntilTheThreadTurnsTheRedirectionOff) {
  win32_testing::SetWindowsDirectory("C:\\WINDOWS");
  win32_testing::SetWindowsVersion(VER_PLATFORM_WIN32_NT, 6, 1, 7601);
  win32_testing::SetBitness(win32_testing::Bitness::k32BitProgramOn64BitWindows);
  // Put is not redirected, so both folders can be filled directly. Each text names the side it
  // lies on, which lets a read show where the path led.
  Put("WINDOWS/System32/a.dll", "native");
  Put("WINDOWS/SysWOW64/a.dll", "32-bit");
  Put("WINDOWS/SysWOW64/only32.dll", "32-bit");
  Put("WINDOWS/System32/drivers/etc/hosts", "shared");
  Put("WINDOWS/System32/spool/job", "shared");
  Put("WINDOWS/SysWOW64/drivers/x.sys", "32-bit");
  Put("System32/a.dll", "not the Windows folder");

  BOOL wow64 = FALSE;
  ASSERT_TRUE(IsWow64Process(GetCurrentProcess(), &wow64));
  EXPECT_TRUE(wow64);
  struct Case {
    const char* path;
    const char* redirected;  // what the path reads as with the redirection on
    const char* native;      // and off
  };
  // The table covers case, a path with "..", and the exempt folders: drivers\etc and spool read
  // the same either way, but drivers\x.sys is redirected and so is missing natively. C:\System32
  // is not below the Windows folder and is never redirected.
  const Case cases[] = {
      {"C:\\WINDOWS\\System32\\a.dll", "32-bit", "native"},
      {"c:\\windows\\SYSTEM32\\A.DLL", "32-bit", "native"},
      {"C:\\WINDOWS\\System32\\only32.dll", "32-bit", ""},
      {"C:\\WINDOWS\\System32\\..\\System32\\a.dll", "32-bit", "native"},
      {"C:\\WINDOWS\\SysWOW64\\a.dll", "32-bit", "32-bit"},
      {"C:\\WINDOWS\\System32\\drivers\\etc\\hosts", "shared", "shared"},
      {"C:\\WINDOWS\\System32\\spool\\job", "shared", "shared"},
      {"C:\\WINDOWS\\System32\\drivers\\x.sys", "32-bit", ""},
      {"C:\\System32\\a.dll", "not the Windows folder", "not the Windows folder"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadThroughWin32(c.path), c.redirected) << c.path;
  WIN32_FIND_DATAA found;
  // Searches are redirected like opens: only32.dll exists in SysWOW64 alone, yet it is found under
  // System32.
  HANDLE search = FindFirstFileA("C:\\WINDOWS\\System32\\only*", &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(found.cFileName, "only32.dll");
  FindClose(search);

  // Receives the state before the first call, redirection on, which the last revert needs to
  // restore it.
  PVOID outer = nullptr;
  ASSERT_TRUE(Wow64DisableWow64FsRedirection(&outer));
  for (const Case& c : cases) EXPECT_EQ(ReadThroughWin32(c.path), c.native) << c.path;
  // Another thread keeps its own redirection.
  std::string otherThread;
  // The new thread starts with redirection on although this one has turned it off. join() makes
  // the string complete before it is compared.
  std::thread([&] { otherThread = ReadThroughWin32("C:\\WINDOWS\\System32\\a.dll"); }).join();
  EXPECT_EQ(otherThread, "32-bit");
  // Turned off twice, put back once: still off, as the inner old value says.
  PVOID inner = nullptr;
  ASSERT_TRUE(Wow64DisableWow64FsRedirection(&inner));
  ASSERT_TRUE(Wow64RevertWow64FsRedirection(inner));
  // With redirection still off, this deletes the native a.dll. The file list below confirms it:
  // the SysWOW64 copy is still there and the one in WINDOWS/System32 is gone.
  EXPECT_TRUE(DeleteFileA("C:\\WINDOWS\\System32\\a.dll"));
  // A value that no disable call handed out is refused, and the outer value can still be put back
  // afterwards.
  EXPECT_FALSE(Wow64RevertWow64FsRedirection(reinterpret_cast<PVOID>(static_cast<ULONG_PTR>(0x1234))));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  ASSERT_TRUE(Wow64RevertWow64FsRedirection(outer));
  EXPECT_FALSE(win32_testing::Wow64RedirectionOff());
  EXPECT_EQ(AllFiles(), (std::vector<std::string>{"System32/a.dll", "WINDOWS/SysWOW64/a.dll", "WINDOWS/SysWOW64/drivers/x.sys",
                                                  "WINDOWS/SysWOW64/only32.dll", "WINDOWS/System32/drivers/etc/hosts",
                                                  "WINDOWS/System32/spool/job"}));
  // The native file no longer exists, so this text can only come from SysWOW64, which proves that
  // redirection is on again.
  EXPECT_EQ(ReadThroughWin32("C:\\WINDOWS\\System32\\a.dll"), "32-bit");
}

// Version 6.1 exports the redirection functions, but here there is nothing to redirect, so both
// fail with ERROR_INVALID_FUNCTION. No bitness is set, so the test relies on the state that the
// base SetUp leaves.
TEST_F(Wow64, On32BitWindowsNothingIsRedirectedAndTheRedirectionCannotBeTurnedOff) {
  win32_testing::SetWindowsVersion(VER_PLATFORM_WIN32_NT, 6, 1, 7601);
  Put("WINNT/System32/a.dll", "native");
  Put("WINNT/SysWOW64/a.dll", "32-bit");
  // Starts as TRUE so that the FALSE checked below must have been written by the call.
  BOOL wow64 = TRUE;
  ASSERT_TRUE(IsWow64Process(GetCurrentProcess(), &wow64));
  EXPECT_FALSE(wow64);
  // The number is not a handle to any process, so the call has to fail instead of answering.
  EXPECT_FALSE(IsWow64Process(reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(0x1000)), &wow64));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(ReadThroughWin32("C:\\WINNT\\System32\\a.dll"), "native");
  PVOID old = nullptr;
  EXPECT_FALSE(Wow64DisableWow64FsRedirection(&old));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
  EXPECT_FALSE(Wow64RevertWow64FsRedirection(old));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
}

TEST_F(Wow64, TheThirtyTwoBitSystemFolderIsKnownOnlyOn64BitWindows) {
  win32_testing::SetWindowsDirectory("C:\\WINDOWS");
  struct Case {
    win32_testing::Bitness bitness;
    BOOL wow64;
    const char* folder;  // null: GetSystemWow64DirectoryA fails
  };
  // The folder depends on Windows and not on the program: a 64-bit program gets it too, although
  // IsWow64Process answers FALSE for it.
  const Case cases[] = {
      {win32_testing::Bitness::k32BitWindows, FALSE, nullptr},
      {win32_testing::Bitness::k32BitProgramOn64BitWindows, TRUE, "C:\\WINDOWS\\SysWOW64"},
      {win32_testing::Bitness::k64BitProgramOn64BitWindows, FALSE, "C:\\WINDOWS\\SysWOW64"},
  };
  for (const Case& c : cases) {
    win32_testing::SetBitness(c.bitness);
    // 2 is neither TRUE nor FALSE, so a call that left the variable alone would fail the
    // comparison in each case.
    BOOL wow64 = 2;
    ASSERT_TRUE(IsWow64Process(GetCurrentProcess(), &wow64));
    EXPECT_EQ(wow64, c.wow64);
    char folder[MAX_PATH] = "#";
    const UINT n = GetSystemWow64DirectoryA(folder, sizeof folder);
    if (c.folder == nullptr) {
      EXPECT_EQ(n, 0u);
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED));
      continue;
    }
    // On success the result leaves out the null: 19 for "C:\WINDOWS\SysWOW64". With a buffer of 5
    // it is 20, the size including the null, so a caller can tell the two apart by comparing the
    // result with its buffer size.
    EXPECT_EQ(n, std::string(c.folder).size());
    EXPECT_STREQ(folder, c.folder);
    EXPECT_EQ(GetSystemWow64DirectoryA(folder, 5), std::string(c.folder).size() + 1) << "too small: the size needed";
  }
}

}  // namespace
}  // namespace uninstall_tests
