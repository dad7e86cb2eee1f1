// The Wine set-up every Windows test relies on: a prefix of its own, Windows programs that run
// with their arguments, output and exit code, the version setting, and windows on the virtual
// display that real input closes and screenshots show.
#include <gtest/gtest.h>

#include <memory>

#include "tests/windows/harness/desktop.h"
#include "tests/windows/harness/environment.h"
#include "tests/windows/harness/wine.h"

namespace wine_harness {
namespace {

using std::chrono::milliseconds;

class WinePlatform : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    display_ = std::make_unique<VirtualDisplay>();
    prefix_ = std::make_unique<WinePrefix>();
    std::string error;
    if (!display_->Start(800, 600, error) || !prefix_->Create(display_->Name(), error)) {
      setUpError_ = error;
    }
  }
  static void TearDownTestSuite() {
    prefix_.reset();
    display_.reset();
  }
  void SetUp() override { ASSERT_EQ(setUpError_, ""); }

  static std::unique_ptr<VirtualDisplay> display_;
  static std::unique_ptr<WinePrefix> prefix_;
  static std::string setUpError_;
};
std::unique_ptr<VirtualDisplay> WinePlatform::display_;
std::unique_ptr<WinePrefix> WinePlatform::prefix_;
std::string WinePlatform::setUpError_;

TEST_F(WinePlatform, PrefixIsMadeInATemporaryFolderWithItsOwnDriveC) {
  EXPECT_TRUE(FileExists(prefix_->DriveC() + "/windows/system32"));
  EXPECT_TRUE(FileExists(prefix_->Path() + "/system.reg"));
  EXPECT_EQ(prefix_->HostPath("C:\\windows\\INF"), prefix_->DriveC() + "/windows/INF");
}

TEST_F(WinePlatform, ProgramGetsItsArgumentsAndReturnsItsExitCode) {
  for (int code : {0, 7, 200}) {
    ProcessResult r = prefix_->Run(MingwFile("test-programs/version_probe.exe"),
                                   {std::to_string(code)});
    ASSERT_TRUE(r.started);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, code) << r.errors;
    EXPECT_NE(r.output.find('.'), std::string::npos) << r.output;
  }
}

TEST_F(WinePlatform, VersionSettingIsWhatGetVersionExReports) {
  struct Case {
    const char* setting;
    const char* reported;  // major.minor.build and platform (2 = VER_PLATFORM_WIN32_NT)
  };
  // Windows 10 answers 6.2 to a program without a compatibility manifest, and so does Wine.
  const Case cases[] = {{"win2k", "5.0.2195 2\n"},
                        {"winxp64", "5.2.3790 2\n"},
                        {"win7", "6.1.7601 2\n"},
                        {"win10", "6.2.9200 2\n"}};
  for (const Case& c : cases) {
    std::string error;
    ASSERT_TRUE(prefix_->SetWindowsVersion(c.setting, error)) << error;
    ProcessResult r = prefix_->Run(MingwFile("test-programs/version_probe.exe"), {});
    EXPECT_EQ(r.output, c.reported) << c.setting;
  }
}

TEST_F(WinePlatform, MessageBoxIsShownOnTheDisplayAndClosedByRealInput) {
  BackgroundProcess program;
  ASSERT_TRUE(prefix_->Start(program, MingwFile("test-programs/message_probe.exe"),
                             {"Probe text", "Probe caption"}));
  Desktop desktop(display_->Name());
  WindowBox box;
  std::string error;
  ASSERT_TRUE(desktop.FindWindow("Probe caption", milliseconds(60000), box, error)) << error;
  EXPECT_GT(box.width, 50);
  EXPECT_GT(box.height, 30);
  std::string shot = ArtifactFolder("platform") + "/message_box.png";
  ASSERT_TRUE(display_->Screenshot(shot, error)) << error;
  EXPECT_GT(ReadFile(shot).size(), 1000u);
  // Return on the box presses its default (and only) button.
  ASSERT_TRUE(desktop.Keys(box.x + box.width / 2, box.y + box.height / 2, "Return", error))
      << error;
  ASSERT_TRUE(program.Wait(milliseconds(30000)));
  EXPECT_EQ(program.ExitCode(), 0);
  EXPECT_EQ(UnixLines(program.Output()), "answer 1\n");
  EXPECT_FALSE(desktop.WindowShown("Probe caption"));
  EXPECT_TRUE(prefix_->WaitForServer());
}

}  // namespace
}  // namespace wine_harness
