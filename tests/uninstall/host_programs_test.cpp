// The built programs, run as host processes the way the README shows: the drive folder and the
// system from the environment, the arguments as the command line, the exit code passed back.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace uninstall_tests {
namespace {

namespace fs = std::filesystem;

// Each test lays out a small Windows tree in a fresh temporary folder with Put, hands that folder
// to the program through ZR_SYSTEM_DRIVE, and judges the run by its exit code and the files left
// behind. RunProgram does the launching and returns the result as an Outcome. The fixture owns the
// folder and deletes it afterwards, so files must be put in place before the run that should find
// them.
struct Outcome {
  int exitCode;
  std::string output;
};

Outcome RunProgram(const std::string& environment, const std::string& program, const std::string& arguments) {
  // The shell parses this line: only the program path is quoted here, so callers quote their own
  // environment values, and 2>&1 merges error output into the captured text.
  const std::string command = environment + " '" + program + "' " + arguments + " 2>&1";
  Outcome o{-1, ""};
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return o;
  char chunk[256];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) o.output.append(chunk, n);
  // pclose waits for the program and gives a wait status, not the exit code; a program ended by a
  // signal is reported as -1.
  const int status = pclose(pipe);
  o.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return o;
}

class HostPrograms : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X characters in place, so the pattern must be a writable string.
    std::string pattern = (fs::temp_directory_path() / "zr-host-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }
  void Put(const std::string& relative, const std::string& content) {
    // ofstream does not create missing folders, so the parents are made first.
    fs::create_directories((fs::path(root_) / relative).parent_path());
    std::ofstream(fs::path(root_) / relative, std::ios::binary) << content;
  }
  std::string root_;
};

TEST_F(HostPrograms, NtUninstallerRemovesFromTheDriveFolderAndShowsTheMessage) {
  // The manufacturer line leads to section M, whose model line carries the hardware id; that chain
  // is what makes this INF a match.
  Put("WINNT/inf/oem3.inf", "[Manufacturer]\r\n%KW%=M\r\n[M]\r\n%C%=C,USB\\VID_" ZR415_USB_VENDOR_ID
                            "&PID_" ZR415_USB_PRODUCT_ID "\r\n");
  Put("WINNT/inf/oem3.pnf", "x");
  Put("WINNT/system32/ZR415dec.dll", "x");
  const std::string env = "ZR_SYSTEM_DRIVE='" + root_ + "'";
  Outcome o = RunProgram(env, ZR415UNNT_PATH, "/Install");
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(o.output, "");
  EXPECT_FALSE(fs::exists(fs::path(root_) / "WINNT/inf/oem3.inf"));
  EXPECT_FALSE(fs::exists(fs::path(root_) / "WINNT/inf/oem3.pnf"));
  EXPECT_TRUE(fs::exists(fs::path(root_) / "WINNT/system32/ZR415dec.dll"));
  // The second run uses the same tree, so the DLL that /Install left is still there to be removed.
  o = RunProgram(env, ZR415UNNT_PATH, "");
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(o.output, "message box \"Information\": Please restart your computer!\n");
  EXPECT_FALSE(fs::exists(fs::path(root_) / "WINNT/system32/ZR415dec.dll"));
  // A setting it cannot use stops the host run before the program starts.
  o = RunProgram(env + " ZR_WINDOWS_VERSION=soon", ZR415UNNT_PATH, "");
  EXPECT_EQ(o.exitCode, 2);
}

TEST_F(HostPrograms, Win9xUninstallerMarksTheInfAndExitsWithOne) {
  const std::string inf = "; ZR415 INF file for functionality of Digital Camera\r\n[Version]\r\n";
  Put("WINDOWS/INF/oem0.inf", inf);
  const std::string env = "ZR_SYSTEM_DRIVE='" + root_ + "' ZR_WINDOWS_DIRECTORY='C:\\WINDOWS' ZR_WINDOWS_VERSION=9x";
  const Outcome o = RunProgram(env, UNKW415_PATH, "anything");
  EXPECT_EQ(o.exitCode, 1);
  std::ifstream in(fs::path(root_) / "WINDOWS/INF/oem0.inf", std::ios::binary);
  const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The old text must survive unchanged, with the marker only appended.
  EXPECT_EQ(content, inf + "\n;;;;");
}

}  // namespace
}  // namespace uninstall_tests
