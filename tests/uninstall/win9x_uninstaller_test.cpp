// unKW415 run through its WinMain against prepared Windows 9x INF folders.
#include <windows.h>

#include <string>
#include <vector>

#include "tests/uninstall/system_drive.h"
#include "win32/sandbox.h"
#include "win32/testing.h"

namespace uninstall_tests {
namespace {

// The marker is 52 characters long; the length tests below cut it at 49, 50 and 51.
const std::string kMarker = "; ZR415 INF file for functionality of Digital Camera";
const std::string kCameraInf = kMarker + "\r\n[Version]\r\nSignature=\"$CHICAGO$\"\r\nClass=Image\r\n";
const std::string kMark = "\n;;;;";  // what a rewrite appends

class Win9xUninstaller : public SystemDrive {
 protected:
  // The version and Windows folder are set after the base SetUp, since that resets the simulated
  // system.
  void SetUp() override {
    SystemDrive::SetUp();
    win32_testing::SetWindowsVersion(VER_PLATFORM_WIN32_WINDOWS, 4, 10, 2222);
    win32_testing::SetWindowsDirectory("C:\\WINDOWS");
    MakeFolder("WINDOWS/INF");
  }
  // WinMain takes a writable command line, hence the local array. Each run here is expected to
  // return 1 whether or not a file was rewritten, so the tests judge a run by the files it leaves.
  static int Run() {
    char commandLine[] = "";
    return WinMain(nullptr, nullptr, commandLine, SW_SHOWDEFAULT);
  }
  // Content of every file on the drive, to tell exactly what a run changed.
  std::vector<std::pair<std::string, std::string>> Snapshot() const {
    std::vector<std::pair<std::string, std::string>> all;
    for (const std::string& f : AllFiles()) all.emplace_back(f, Read(f));
    return all;
  }
};

// oem0.inf differs from the marker in one character, oem1.inf has the marker further down, and
// oem2.inf stops after 49 characters. OEM3.INF is then the first match, found despite its
// upper-case name, and the equal oem7.inf stays as it was because the search ends there.
TEST_F(Win9xUninstaller, OnlyTheFirstCandidateThatStartsWithTheMarkerIsRewritten) {
  std::string oneLetter = kCameraInf;
  oneLetter[10] = 'i';  // "inf" for "INF"
  Put("WINDOWS/INF/oem0.inf", oneLetter);
  Put("WINDOWS/INF/oem1.inf", "[Version]\r\nSignature=\"$CHICAGO$\"\r\n; " + kMarker + "\r\n");
  Put("WINDOWS/INF/oem2.inf", kCameraInf.substr(0, 49));
  Put("WINDOWS/INF/OEM3.INF", kCameraInf);
  Put("WINDOWS/INF/oem7.inf", kCameraInf);
  Put("WINDOWS/INF/oem01.inf", "not a candidate");
  auto expected = Snapshot();
  EXPECT_EQ(Run(), 1);
  for (auto& [path, content] : expected) {
    if (path == "WINDOWS/INF/OEM3.INF") content += kMark;
  }
  EXPECT_EQ(Snapshot(), expected);
  EXPECT_EQ(Read("WINDOWS/INF/oem3.inf").size(), kCameraInf.size() + 5);
}

// The mark goes at the end, so the file still starts with the marker and is the first match again
// on the next run; oem9.inf is never reached.
TEST_F(Win9xUninstaller, EachRunAddsTheMarkAgainToTheSameFile) {
  Put("WINDOWS/INF/oem4.inf", kCameraInf);
  Put("WINDOWS/INF/oem9.inf", kCameraInf);
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(Read("WINDOWS/INF/oem4.inf"), kCameraInf + kMark + kMark);
  EXPECT_EQ(Read("WINDOWS/INF/oem9.inf"), kCameraInf);
}

TEST_F(Win9xUninstaller, CandidatesAreOem0ToOem49Only) {
  Put("WINDOWS/INF/oem50.inf", kCameraInf);
  Put("WINDOWS/INF/oem100.inf", kCameraInf);
  Put("WINDOWS/INF/camera.inf", kCameraInf);
  // Has a candidate's name but lies outside the INF folder.
  Put("WINDOWS/oem1.inf", kCameraInf);
  const auto before = Snapshot();
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(Snapshot(), before);
  Put("WINDOWS/INF/oem49.inf", kCameraInf);
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(Read("WINDOWS/INF/oem49.inf"), kCameraInf + kMark);
}

TEST_F(Win9xUninstaller, FilesTooShortForTheMarkerAreLeftAlone) {
  struct Case {
    std::string content;
    bool rewritten;
  };
  const Case cases[] = {
      {kMarker.substr(0, 49), false},
      {kMarker.substr(0, 50), false},  // long enough to be read, too short to hold the marker
      {kMarker.substr(0, 51), false},
      {kMarker, true},
      {"", false},
  };
  for (const Case& c : cases) {
    Put("WINDOWS/INF/oem0.inf", c.content);
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(Read("WINDOWS/INF/oem0.inf"), c.content + (c.rewritten ? kMark : "")) << c.content.size();
  }
}

TEST_F(Win9xUninstaller, AFailedWriteLeavesTheInfReadableAndTheSearchGoesOn) {
  struct Case {
    std::uint32_t accepted;  // bytes the disk takes before it is full
    std::string left;        // what oem3.inf holds afterwards
  };
  // kCameraInf is 101 bytes and the mark 5. With 20 bytes accepted the file still holds all 101,
  // which works only if the old text is written over itself and the file is not emptied first.
  // With 103 accepted, two bytes of the mark follow the text.
  const Case cases[] = {
      {0, kCameraInf},
      {20, kCameraInf},
      {static_cast<std::uint32_t>(kCameraInf.size()), kCameraInf},
      {static_cast<std::uint32_t>(kCameraInf.size() + 2), kCameraInf + "\n;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.accepted);
    Put("WINDOWS/INF/oem3.inf", kCameraInf);
    Put("WINDOWS/INF/oem7.inf", kCameraInf);
    // Drops the previous case's fault before the new one is set. Put writes through a host stream,
    // so a fault does not disturb the preparation.
    win32_testing::ClearWriteFaults();
    win32_testing::InjectWriteFault("C:\\WINDOWS\\INF\\oem3.inf", c.accepted);
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(Read("WINDOWS/INF/oem3.inf"), c.left);
    EXPECT_EQ(Read("WINDOWS/INF/oem7.inf"), kCameraInf + kMark);
  }
}

TEST_F(Win9xUninstaller, AFileThatCannotBeOpenedForWritingIsPassedOver) {
  Put("WINDOWS/INF/oem3.inf", kCameraInf);
  Put("WINDOWS/INF/oem7.inf", kCameraInf);
  // Another program reads oem3.inf and lets others only read it.
  HANDLE other = CreateFileA("C:\\WINDOWS\\INF\\oem3.inf", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                             nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Run(), 1);
  // TearDown would count this handle as left open.
  CloseHandle(other);
  EXPECT_EQ(Read("WINDOWS/INF/oem3.inf"), kCameraInf);
  EXPECT_EQ(Read("WINDOWS/INF/oem7.inf"), kCameraInf + kMark);
}

TEST_F(Win9xUninstaller, PathsThatDoNotFitTheBufferAreSkipped) {
  // The path is built in 128 bytes: "<Windows>\INF\oemN.inf" needs the Windows folder's length
  // + 14, and a two-digit candidate one byte more.
  struct Case {
    std::size_t windowsLength;
    bool twoDigitRewritten;
  };
  // At 113, "oem12.inf" needs 113 + 15 = 128 bytes and just fits. At 114 it needs 129, while
  // "oem1.inf" still fits with 128. At 127 and 200 neither fits.
  const Case cases[] = {{113, true}, {114, false}, {127, false}, {200, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.windowsLength);
    // The three characters of "C:\" are part of the length.
    const std::string folder = std::string(c.windowsLength - 3, 'W');
    win32_testing::SetWindowsDirectory("C:\\" + folder);
    Put(folder + "/INF/oem1.inf", "[Version]\r\n" + std::string(60, ';'));
    Put(folder + "/INF/oem12.inf", kCameraInf);
    // It carries the marker too, so a run that used the cut path would change it and be noticed.
    Put(folder + "/INF/oem12.in", kCameraInf);  // what a cut "oem12.inf" would name
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(Read(folder + "/INF/oem12.inf"), kCameraInf + (c.twoDigitRewritten ? kMark : ""));
    EXPECT_EQ(Read(folder + "/INF/oem12.in"), kCameraInf);
  }
}

TEST_F(Win9xUninstaller, WithoutMemoryForTheContentNothingIsWritten) {
  Put("WINDOWS/INF/oem3.inf", kCameraInf);
  // oem3.inf would match and be rewritten otherwise, so its unchanged content shows the effect of
  // the failed allocation.
  win32_testing::FailLocalAllocAfter(0);
  EXPECT_EQ(Run(), 1);
  win32_testing::FailLocalAllocAfter(-1);
  EXPECT_EQ(Read("WINDOWS/INF/oem3.inf"), kCameraInf);
}

TEST_F(Win9xUninstaller, NoMatchChangesNothing) {
  Put("WINDOWS/INF/oem0.inf", "[Version]\r\nSignature=\"$CHICAGO$\"\r\n" + std::string(80, ' '));
  Put("WINDOWS/INF/oem1.inf", " " + kCameraInf);
  // A folder with a candidate's name must be passed over as well. Snapshot lists regular files
  // only, so it does not appear there.
  MakeFolder("WINDOWS/INF/oem2.inf");
  const auto before = Snapshot();
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(Snapshot(), before);
}

}  // namespace
}  // namespace uninstall_tests
