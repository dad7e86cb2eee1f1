// The Win32 file stand-in: the mapping of Windows paths onto the drive folder, handles with
// sharing, and the documented results and last errors.
#include <windows.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "tests/uninstall/system_drive.h"
#include "win32/sandbox.h"

namespace uninstall_tests {
namespace {

// Gives these tests a suite name of their own; TEST_F takes the suite name from the fixture class.
// The drive folder and the helpers Put, Read, Has and MakeFolder come from SystemDrive.
class Files : public SystemDrive {};

struct PathCase {
  const char* path;
  DWORD error;  // ERROR_SUCCESS when the file opens
};

TEST_F(Files, PathsMapWithoutRegardToCaseAndNeverLeaveTheDrive) {
  // The two files differ in content, so the byte read tells which one was opened. outside.txt lies
  // in the drive's root: if \"..\" simply stopped at the root, C:\\..\\outside.txt would open, so
  // the expected denial shows that climbing is refused.
  Put("WINNT/Inf/Oem0.INF", "x");
  Put("outside.txt", "y");
  const PathCase cases[] = {
      {"C:\\WINNT\\Inf\\Oem0.INF", ERROR_SUCCESS},
      {"c:\\winnt\\INF\\oem0.inf", ERROR_SUCCESS},
      {"\\WINNT/inf\\\\oem0.inf", ERROR_SUCCESS},
      {"WINNT\\inf\\.\\oem0.inf", ERROR_SUCCESS},
      {"C:\\WINNT\\System32\\..\\INF\\oem0.inf", ERROR_SUCCESS},
      {"C:\\WINNT\\inf.\\oem0.inf", ERROR_SUCCESS},  // trailing dots are dropped, as on Windows
      {"C:\\..\\outside.txt", ERROR_ACCESS_DENIED},
      {"C:\\WINNT\\..\\..\\outside.txt", ERROR_ACCESS_DENIED},
      {"..\\..\\etc\\passwd", ERROR_ACCESS_DENIED},
      {"\\\\server\\share\\x", ERROR_ACCESS_DENIED},
      {"D:\\outside.txt", ERROR_PATH_NOT_FOUND},
      {"C:\\WINNT\\INF\\oem?.inf", ERROR_INVALID_NAME},
      {"C:\\WINNT\\INF\\missing.inf", ERROR_FILE_NOT_FOUND},
      {"C:\\WINNT\\NOPE\\oem0.inf", ERROR_PATH_NOT_FOUND},
      {"C:\\WINNT\\INF\\oem0.inf\\x", ERROR_PATH_NOT_FOUND},
      {"", ERROR_PATH_NOT_FOUND},
  };
  for (const PathCase& c : cases) {
    // A value that no case expects, so a call that fails without setting the last error is caught
    // instead of passing on a leftover code.
    SetLastError(0xDEAD);
    HANDLE h = CreateFileA(c.path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (c.error == ERROR_SUCCESS) {
      ASSERT_NE(h, INVALID_HANDLE_VALUE) << c.path;
      char b = 0;
      DWORD got = 0;
      EXPECT_TRUE(ReadFile(h, &b, 1, &got, nullptr));
      EXPECT_EQ(b, 'x') << c.path;
      CloseHandle(h);
    } else {
      EXPECT_EQ(h, INVALID_HANDLE_VALUE) << c.path;
      EXPECT_EQ(GetLastError(), c.error) << c.path;
    }
  }
  // ".." above the drive is refused even where the target would exist inside it.
  EXPECT_EQ(win32_testing::HostPath("C:\\..\\WINNT"), "");
}

TEST_F(Files, LinksAreNeverFollowed) {
  Put("WINNT/real.txt", "x");
  // The link leads out of the drive folder. The open must fail with access denied, not with file
  // not found, so the result does not depend on what the host keeps in that folder.
  std::filesystem::create_symlink("/etc", root_ + "/WINNT/etc");
  HANDLE h = CreateFileA("C:\\WINNT\\etc\\hostname", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST_F(Files, TooLongPathsFailAsTheAnsiFunctionsDo) {
  // Three characters of root plus MAX_PATH (260) letters make 263, over the limit before any file
  // is looked for.
  const std::string longPath = "C:\\" + std::string(MAX_PATH, 'a');
  EXPECT_EQ(CreateFileA(longPath.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
  EXPECT_FALSE(DeleteFileA(longPath.c_str()));
}

TEST_F(Files, CreateReadWriteSizeAndEndOfFile) {
  MakeFolder("data");
  HANDLE h = CreateFileA("C:\\data\\f.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // CREATE_NEW has to leave a clean last error on success; OPEN_ALWAYS further down succeeds too,
  // but reports ERROR_ALREADY_EXISTS.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  DWORD done = 0;
  ASSERT_TRUE(WriteFile(h, "hello world", 11, &done, nullptr));
  EXPECT_EQ(done, 11u);
  // Starts at 7 to show that GetFileSize really writes the high half, even when it is zero.
  DWORD high = 7;
  EXPECT_EQ(GetFileSize(h, &high), 11u);
  EXPECT_EQ(high, 0u);
  // SetEndOfFile cuts at the file pointer, so the pointer has to be moved first: at 5, \"hello
  // world\" becomes \"hello\".
  EXPECT_EQ(SetFilePointer(h, 5, nullptr, FILE_BEGIN), 5u);
  EXPECT_TRUE(SetEndOfFile(h));
  EXPECT_EQ(GetFileSize(h, nullptr), 5u);
  // The pointer still stands at 5, now the end of the file; without going back, the read would
  // return nothing.
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_BEGIN), 0u);
  char buf[16] = {};
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &done, nullptr));
  EXPECT_EQ(done, 5u);
  EXPECT_STREQ(buf, "hello");
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &done, nullptr));  // at the end: success, nothing read
  EXPECT_EQ(done, 0u);
  EXPECT_TRUE(CloseHandle(h));
  // The first close ended the handle's life, so the same value must now be refused.
  EXPECT_FALSE(CloseHandle(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  EXPECT_EQ(CreateFileA("C:\\data\\f.bin", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  // OPEN_ALWAYS with other capitals must find the existing file and keep its content, which the
  // later comparison with \"hello\" confirms.
  h = CreateFileA("C:\\DATA\\F.BIN", GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_FALSE(ReadFile(h, buf, 1, &done, nullptr));  // opened for writing only
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CloseHandle(h);
  EXPECT_EQ(Read("data/f.bin"), "hello");
  // A folder cannot be opened as a file without FILE_FLAG_BACKUP_SEMANTICS; Windows reports that
  // as access denied.
  EXPECT_EQ(CreateFileA("C:\\data", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST_F(Files, SharingModesAreEnforcedBetweenHandles) {
  Put("f.txt", "abc");
  HANDLE reader = CreateFileA("C:\\f.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  HANDLE second = CreateFileA("C:\\f.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(second, INVALID_HANDLE_VALUE);
  CloseHandle(second);
  // Sharing is checked both ways. This open allows others everything, but the reader still open
  // allows only reading, so asking for write access fails.
  EXPECT_EQ(CreateFileA("C:\\f.txt", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                        nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  // Deleting needs every open handle to share deletion, and the reader does not.
  EXPECT_FALSE(DeleteFileA("C:\\f.txt"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  CloseHandle(reader);
  // Once the reader is closed, nothing is left to conflict with, and the same write access is
  // granted.
  HANDLE writer = CreateFileA("C:\\f.txt", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  CloseHandle(writer);
  EXPECT_TRUE(DeleteFileA("C:\\F.TXT"));
  EXPECT_FALSE(Has("f.txt"));
  EXPECT_FALSE(DeleteFileA("C:\\f.txt"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(Files, ReadOnlyFilesCannotBeWrittenOrDeleted) {
  Put("ro.txt", "abc");
  // Taking the write bits off the host file is what makes it read-only for the Win32 calls.
  chmod((root_ + "/ro.txt").c_str(), 0444);
  EXPECT_EQ(CreateFileA("C:\\ro.txt", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(DeleteFileA("C:\\ro.txt"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(Has("ro.txt"));
}

TEST_F(Files, InjectedWriteFaultWritesWhatItAcceptsThenFails) {
  Put("f.txt", "");
  // The fault is set for a path with other capitals than the open below uses, so it must be
  // matched without regard to case. It accepts 3 bytes.
  win32_testing::InjectWriteFault("C:\\F.txt", 3);
  HANDLE h = CreateFileA("C:\\f.txt", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD done = 99;
  EXPECT_FALSE(WriteFile(h, "abcdef", 6, &done, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
  // The failing write still reports its partial count: of \"abcdef\" 3 bytes are taken, and
  // \"abc\" is what stays in the file. The 99 set before shows that the count was written.
  EXPECT_EQ(done, 3u);
  CloseHandle(h);
  EXPECT_EQ(Read("f.txt"), "abc");
}

TEST_F(Files, OpenFileExistenceTest) {
  Put("WINNT/INF/oem1.inf", "x");
  OFSTRUCT of;
  EXPECT_NE(OpenFile("c:\\winnt\\inf\\OEM1.INF", &of, OF_EXIST), HFILE_ERROR);
  // The path comes back in the spelling on the drive, not in the one the caller used.
  EXPECT_STREQ(of.szPathName, "C:\\WINNT\\INF\\oem1.inf");
  EXPECT_EQ(win32_testing::OpenFileHandles(), 0u);  // the existence test closes what it opened
  EXPECT_EQ(OpenFile("C:\\WINNT\\INF\\oem2.inf", &of, OF_EXIST), HFILE_ERROR);
  EXPECT_EQ(of.nErrCode, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(OpenFile("C:\\WINNT\\INF", &of, OF_EXIST), HFILE_ERROR);  // a folder is no file
  // The full path must fit into the 128-byte szPathName.
  const std::string deep = "D" + std::string(120, 'x');
  Put(deep + "/a.inf", "x");
  EXPECT_EQ(OpenFile(("C:\\" + deep + "\\a.inf").c_str(), &of, OF_EXIST), HFILE_ERROR);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
}

TEST_F(Files, FindMatchesWildcardsWithoutRegardToCaseInOrder) {
  Put("WINNT/INF/b.inf");
  Put("WINNT/INF/A.INF");
  Put("WINNT/INF/c.Inf");
  Put("WINNT/INF/d.info");
  Put("WINNT/INF/e.pnf");
  Put("WINNT/INF/noext");
  Put("WINNT/INF/d.infx");
  Put("WINNT/INF/Camera Setup.inf");
  Put("WINNT/INF/x.in");
  // A folder whose name fits the pattern has to be listed like a file.
  MakeFolder("WINNT/INF/sub.inf");
  struct Case {
    const char* pattern;
    std::vector<std::string> names;
  };
  // A name that is not itself an 8.3 name also has a short alias (d.info: D~1.INF), and the
  // search matches the pattern against both, so "*.INF" finds extensions that start with INF.
  const Case cases[] = {
      {"C:\\WINNT\\INF\\*.INF", {"A.INF", "b.inf", "c.Inf", "Camera Setup.inf", "d.info", "d.infx", "sub.inf"}},
      {"C:\\winnt\\inf\\?.inf", {"A.INF", "b.inf", "c.Inf"}},
      {"C:\\WINNT\\INF\\*.*",
       {".", "..", "A.INF", "b.inf", "c.Inf", "Camera Setup.inf", "d.info", "d.infx", "e.pnf", "noext", "sub.inf",
        "x.in"}},
      {"C:\\WINNT\\INF\\*.", {".", "..", "noext"}},
      {"C:\\WINNT\\INF\\*f*", {"A.INF", "b.inf", "c.Inf", "Camera Setup.inf", "d.info", "d.infx", "e.pnf", "sub.inf"}},
      {"C:\\WINNT\\INF\\d~2.inf", {"d.infx"}},
  };
  // The last pattern is no file's long name: d.infx is found only by its alias D~2.INF, numbered
  // after d.info's D~1.INF. \"?.inf\" takes one character before the dot, which keeps out the
  // three-character D~1 and D~2. In the expected order c.Inf comes before Camera Setup.inf because
  // a dot sorts before a letter.
  for (const Case& c : cases) {
    std::vector<std::string> got;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(c.pattern, &fd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << c.pattern;
    // FindFirstFileA has already filled fd with the first match, so it must be used before
    // FindNextFileA overwrites it.
    do {
      got.push_back(fd.cFileName);
      if (got.back() == "sub.inf") {
        EXPECT_TRUE(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
      }
      const std::map<std::string, std::string> aliases = {
          {"d.info", "D~1.INF"}, {"d.infx", "D~2.INF"}, {"Camera Setup.inf", "CAMERA~1.INF"}};
      // A name that already fits 8.3 has no separate alias, and its alternate name must be empty.
      const auto alias = aliases.find(got.back());
      EXPECT_STREQ(fd.cAlternateFileName, alias == aliases.end() ? "" : alias->second.c_str()) << got.back();
    } while (FindNextFileA(h, &fd));
    // Tells a finished search from a broken one; it is read before FindClose, which could change
    // the last error.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(h));
    EXPECT_EQ(got, c.names) << c.pattern;
  }
  WIN32_FIND_DATAA fd;
  // A folder without a match and a missing folder give different errors.
  EXPECT_EQ(FindFirstFileA("C:\\WINNT\\INF\\*.sys", &fd), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(FindFirstFileA("C:\\WINNT\\NONE\\*.INF", &fd), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_FALSE(FindClose(reinterpret_cast<HANDLE>(0x1234)));
}

TEST_F(Files, WindowsDirectoryAndVersionFollowTheSettings) {
  win32_testing::SetWindowsDirectory("C:\\WINDOWS");
  char buf[MAX_PATH];
  // On success the length excludes the closing null (10 for C:\\WINDOWS); when the buffer is too
  // small, the size returned includes it (11).
  EXPECT_EQ(GetWindowsDirectoryA(buf, sizeof buf), 10u);
  EXPECT_STREQ(buf, "C:\\WINDOWS");
  buf[0] = '#';
  EXPECT_EQ(GetWindowsDirectoryA(buf, 10), 11u);  // too small: the size needed, buffer untouched
  EXPECT_EQ(buf[0], '#');
  // 10 characters of C:\\WINDOWS plus 9 of \\System32.
  EXPECT_EQ(GetSystemDirectoryA(buf, sizeof buf), 19u);
  EXPECT_STREQ(buf, "C:\\WINDOWS\\System32");

  win32_testing::SetWindowsVersion(VER_PLATFORM_WIN32_NT, 5, 1, 2600, "Service Pack 2");
  OSVERSIONINFOA v;
  // The caller must set the size before the call, as it tells GetVersionExA which structure it was
  // given. The plain and the extended sizes are accepted; one byte less than the plain one is
  // refused.
  v.dwOSVersionInfoSize = sizeof v;
  ASSERT_TRUE(GetVersionExA(&v));
  EXPECT_EQ(v.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
  EXPECT_EQ(v.dwMajorVersion, 5u);
  EXPECT_EQ(v.dwMinorVersion, 1u);
  EXPECT_EQ(v.dwBuildNumber, 2600u);
  EXPECT_STREQ(v.szCSDVersion, "Service Pack 2");
  OSVERSIONINFOEXA ex;
  ex.dwOSVersionInfoSize = sizeof ex;
  EXPECT_TRUE(GetVersionExA(reinterpret_cast<LPOSVERSIONINFOA>(&ex)));
  v.dwOSVersionInfoSize = sizeof v - 1;
  EXPECT_FALSE(GetVersionExA(&v));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

// Uses no drive, hence TEST without the fixture. A length of -1 means the string ends at its null;
// other lengths count characters, so \"abcdef\" and \"abcxyz\" are equal over 3.
TEST(Text, CompareStringTellsCaseApartUnlessAsked) {
  struct Case {
    const char* a;
    int na;
    const char* b;
    int nb;
    DWORD flags;
    int result;
  };
  const Case cases[] = {
      {"abc", -1, "abc", -1, 0, CSTR_EQUAL},
      {"abc", -1, "abC", -1, 0, CSTR_LESS_THAN},  // a small letter sorts before its capital
      {"abC", -1, "abc", -1, 0, CSTR_GREATER_THAN},
      {"abc", -1, "ABC", -1, NORM_IGNORECASE, CSTR_EQUAL},
      {"abd", -1, "ABC", -1, 0, CSTR_GREATER_THAN},  // letters before case
      {"abcdef", 3, "abcxyz", 3, 0, CSTR_EQUAL},
      {"ab", -1, "abc", -1, 0, CSTR_LESS_THAN},
      {"ab\0x", 4, "ab\0y", 4, 0, CSTR_LESS_THAN},  // counted strings compare past a null
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareStringA(LOCALE_USER_DEFAULT, c.flags, c.a, c.na, c.b, c.nb), c.result) << c.a << " " << c.b;
  }
  // CompareStringA returns 0 only on failure; less, equal and greater are 1, 2 and 3, so an error
  // cannot be taken for a result.
  EXPECT_EQ(CompareStringA(LOCALE_USER_DEFAULT, 0, nullptr, 1, "a", 1), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // The strings are equal, so only the unknown flag can make this call fail.
  EXPECT_EQ(CompareStringA(LOCALE_USER_DEFAULT, 0x10000000, "a", 1, "a", 1), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
  char buf[16] = "C:\\WIN";
  // lstrcatA does not check the room left: 6 + 5 characters and the null need 12 of the 16 bytes.
  // It returns its first argument.
  EXPECT_EQ(lstrcatA(buf, "\\INF\\"), buf);
  EXPECT_STREQ(buf, "C:\\WIN\\INF\\");
}

}  // namespace
}  // namespace uninstall_tests
