// The NT uninstaller's path rules: joining, and the folders that locations stand for.
#include <gtest/gtest.h>

#include <string>

#include "uninstall/nt/paths.h"
#include "uninstall/nt/system_folders.h"

namespace uninstall_tests {
namespace {

using uninstall_nt::JoinPath;
using uninstall_nt::kPathSize;

// These tests drive the path functions with tables of inputs and expected results, without
// touching any files. JoinPath is checked alone first. The other two tests fill a SystemFolders
// from a Windows folder with FillSystemFolders, which has to happen before ResolveLocation or
// BelowSystem32 can use it. In the tables a null expected value means that no result is possible.
TEST(NtPaths, JoinAddsOneBackslashAndRefusesToCut) {
  struct Case {
    const char* first;
    const char* second;
    DWORD size;
    const char* joined;  // null: does not fit
  };
  const Case cases[] = {
      {"C:\\WINNT", "INF", kPathSize, "C:\\WINNT\\INF"},
      {"C:\\WINNT", "\\INF", kPathSize, "C:\\WINNT\\INF"},
      {"C:\\", "\\INF", kPathSize, "C:\\INF"},
      {"C:\\WINNT\\", "INF", kPathSize, "C:\\WINNT\\INF"},
      {"C:\\WINNT", "", kPathSize, "C:\\WINNT\\"},
      {"C:\\WINNT", "\\\\INF", kPathSize, "C:\\WINNT\\\\INF"},  // only one leading backslash goes
      {"C:\\AB", "CD", 9, "C:\\AB\\CD"},                         // 8 characters and the null
      {"C:\\AB", "CDE", 9, nullptr},
      {"C:\\AB", "CD", 0, nullptr},
  };
  for (const Case& c : cases) {
    // The filler text makes a refused join visible: the buffer must come back empty rather than
    // still holding "untouched".
    char out[kPathSize] = "untouched";
    const bool fits = JoinPath(out, c.size, c.first, c.second);
    EXPECT_EQ(fits, c.joined != nullptr) << c.first << " + " << c.second;
    if (c.joined) {
      // With size 0 there is no room even for the terminating null, so only the return value is
      // checked in that case.
      EXPECT_STREQ(out, c.joined);
    } else if (c.size > 0) {
      EXPECT_STREQ(out, "") << "a path that does not fit is left empty, not cut";
    }
  }
}

TEST(NtPaths, LocationsResolveByTheFirstMatchingKeyWithoutRegardToCase) {
  struct Case {
    bool windows2000OrLater;
    const char* location;
    const char* folder;
  };
  // Text after the key is kept: "TWNDIR\KW" becomes the Twain_32 folder plus "\KW". A bare key
  // gives its folder with a trailing backslash.
  const Case cases[] = {
      {true, "WINSYSDIR", "C:\\WINNT\\System32\\"},
      {false, "WINSYSDIR", "C:\\WINNT\\System\\"},
      {true, "WINDIR\\system", "C:\\WINNT\\system"},
      {false, "WINDIR\\system", "C:\\WINNT\\system"},
      {true, "TWNDIR\\KW\\ZR415", "C:\\WINNT\\Twain_32\\KW\\ZR415"},
      {true, "twndir\\KW", "C:\\WINNT\\Twain_32\\KW"},
      {true, "INFDIR", "C:\\WINNT\\INF\\"},
      {true, "OTHERINFDIR", "C:\\WINNT\\INF\\OTHER\\"},
      {true, "DRVDIR", "C:\\WINNT\\System32\\drivers\\"},
      {true, "D:\\Camera", "D:\\Camera"},  // no key: used as it stands
  };
  for (const Case& c : cases) {
    uninstall_nt::SystemFolders folders;
    uninstall_nt::FillSystemFolders("C:\\WINNT", c.windows2000OrLater, &folders);
    char out[kPathSize];
    // This must be an ASSERT, because out has no initial value and is compared next.
    ASSERT_TRUE(uninstall_nt::ResolveLocation(folders, c.location, out, sizeof out)) << c.location;
    EXPECT_STREQ(out, c.folder) << c.location;
  }
  // A Windows folder so long that "\INF\OTHER" does not fit leaves that key unknown.
  const std::string longWindows = "C:\\" + std::string(250, 'W');
  uninstall_nt::SystemFolders folders;
  uninstall_nt::FillSystemFolders(longWindows.c_str(), true, &folders);
  char out[kPathSize];
  EXPECT_TRUE(uninstall_nt::ResolveLocation(folders, "INFDIR", out, sizeof out));
  EXPECT_FALSE(uninstall_nt::ResolveLocation(folders, "OTHERINFDIR", out, sizeof out));
}

// The expected value is the text following System32, compared without regard to case. An empty
// string means System32 itself and differs from null, so callers must test the pointer, not the
// length. "System32x" shows that the name has to end where the match ends.
TEST(NtPaths, TheFoldersA64BitSystemKeepsTwiceAreSystem32AndBelow) {
  struct Case {
    const char* folder;
    const char* below;  // null: not in System32
  };
  const Case cases[] = {
      {"C:\\WINNT\\System32\\", "\\"},   {"C:\\WINNT\\System32", ""},
      {"c:\\winnt\\SYSTEM32\\drivers\\", "\\drivers\\"},
      {"C:\\WINNT\\System32x\\", nullptr}, {"C:\\WINNT\\System\\", nullptr},
      {"C:\\WINNT\\Twain_32\\KW\\ZR415", nullptr}, {"D:\\WINNT\\System32\\", nullptr},
      {"C:\\WINNT", nullptr},
  };
  uninstall_nt::SystemFolders folders;
  uninstall_nt::FillSystemFolders("C:\\WINNT", true, &folders);
  for (const Case& c : cases) {
    const char* below = uninstall_nt::BelowSystem32(folders, c.folder);
    // Both sides must agree on null before the strings are compared; a mismatch ends the test
    // here.
    ASSERT_EQ(below != nullptr, c.below != nullptr) << c.folder;
    if (below) {
      EXPECT_STREQ(below, c.below) << c.folder;
    }
  }
}

}  // namespace
}  // namespace uninstall_tests
