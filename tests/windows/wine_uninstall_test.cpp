// The uninstallers zr415unnt.exe and unKW415.exe on Wine, against the prefix's own C: drive and
// registry prepared with the camera software: the 32 files, INF and PNF files in "\INF" and
// "\INF\OTHER", device instances, device keys and the uninstall key, under Windows 2000, XP and 7
// and under NT 4.0. What was deleted and what was kept is checked from the Linux side.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "tests/windows/harness/desktop.h"
#include "tests/windows/harness/environment.h"
#include "tests/windows/harness/registry_file.h"
#include "tests/windows/harness/wine.h"

namespace wine_harness {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

const std::string kVid = ZR_USB_VENDOR_ID;
const std::string kPid = ZR_USB_PRODUCT_ID;
const std::string kUsbClass = "{36FC9E60-C465-11CF-8056-444553540000}";
const std::string kImageClass = "{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}";
const std::string kUninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Orvello2";
const std::string kOtherUninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KeepMe";
const std::string kDeviceKeys[] = {
    "ENUM\\USB\\VID_" + kVid + "&PID_" + kPid + "&MI_00",
    "ENUM\\USB\\VID_" + kVid + "&PID_" + kPid + "&MI_01",
    "ENUM\\USB\\VID_" + kVid + "&PID_" + kPid,
};
const std::string kEnum = "System\\CurrentControlSet\\Enum\\USB\\";

// Device instances as SetupAPI finds them: class, description, and whether the NT uninstaller
// removes them from Windows 2000 on (exact descriptions of the camera only).
struct Device {
  std::string key;  // below kEnum
  std::string classGuid;
  std::string description;
  bool removed;
};
const std::vector<Device> kDevices = {
    {"VID_" + kVid + "&PID_" + kPid + "&MI_00\\6&1&0&0000", kImageClass,
     "Orvello2 4 za 1 Divezuz Ozovid", true},
    {"VID_" + kVid + "&PID_" + kPid + "&MI_01\\6&1&0&0001", kUsbClass,
     "Orvello2 4 za 1 Divezuz Ozovid(Bulk)", true},
    {"VID_" + kVid + "&PID_" + kPid + "\\5&2&0&1", kUsbClass,
     "Orvello2 4 za 1 Divezuz Ozovid(composite)", true},
    // Differs only in case: kept.
    {"VID_" + kVid + "&PID_" + kPid + "&MI_02\\6&1&0&0002", kImageClass,
     "orvello2 4 za 1 divezuz ozovid", false},
    // The right description in another device class: not looked at.
    {"VID_1234&PID_5678\\1", "{4D36E96C-E325-11CE-BFC1-08002BE10318}",
     "Orvello2 4 za 1 Divezuz Ozovid", false},
};

// The installed files: name and folder below C:\windows; "SYS" stands for the system folder
// of the version (System32 from Windows 2000 on, System before).
struct Installed {
  const char* name;
  const char* folder;
};
const Installed kInstalled[] = {
    {"ZR415avi.ax", "Twain_32/KW/ZR415"}, {"Quadle.dll", "Twain_32/KW/ZR415"},
    {"Mernic.dll", "Twain_32/KW/ZR415"},  {"ZR415DEP.dll", "Twain_32/KW/ZR415"},
    {"ZR415Sna.dll", "Twain_32/KW/ZR415"}, {"ZR415Mkr.exe", "Twain_32/KW/ZR415"},
    {"ZR415Ctl.dll", "Twain_32/KW/ZR415"}, {"ZR415Twn.ds", "Twain_32/KW/ZR415"},
    {"ZR415UI.dll", "Twain_32/KW/ZR415"},  {"ZR415Cap.dll", "Twain_32/KW/ZR415"},
    {"ZR415Twn.pro", "Twain_32/KW/ZR415"}, {"ZR415Twn.loc", "Twain_32/KW/ZR415"},
    {"ZR415if.dll", "SYS"},  {"ZR415DNL.dll", "SYS"}, {"ZR415GRA.dll", "SYS"},
    {"ZR415JPG.dll", "SYS"}, {"ZR415api.dll", "SYS"}, {"Tolvex.dll", "SYS"},
    {"ZR415sti.dll", "SYS"}, {"ZR415vex.dll", "SYS"}, {"ZR415vex.pro", "SYS"},
    {"ZR415vex.loc", "SYS"}, {"ZR415dex.ax", "SYS"},  {"ZR415dex.inf", "inf"},
    {"ZR415.sys", "system"}, {"ZR415cmd.sys", "system"}, {"ZR415dec.dll", "SYS"},
    {"ZR415WIA.DLL", "SYS"}, {"ZR415Mnu.DLL", "SYS"}, {"ZR415Mnu.LOC", "SYS"},
    {"ZR415DLD.DLL", "SYS"}, {"ZR415DLD.LOC", "SYS"},
};
// Left out of the prepared drive: a missing file is no error.
const std::set<std::string> kMissing = {"Quadle.dll", "ZR415GRA.dll", "ZR415Mnu.LOC"};
// Other software's files beside the camera's, below C:\windows: always kept.
const char* const kNeighbours[] = {"Twain_32/KW/ZR415/keep.dll", "system/keep.dll", "system32/zr415keep.dll"};

std::string Inf(const std::string& body) {
  return "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Image\r\n\r\n" + body +
         "\r\n[Strings]\r\nKW=\"KW\"\r\nCam=\"Camera\"\r\n";
}
const std::string kHardwareId = "USB\\VID_" + kVid + "&PID_" + kPid;

// INF files in C:\windows\inf and inf\OTHER, each with its PNF twin, and whether the NT
// uninstaller's INF clean-up deletes them.
struct InfFile {
  const char* path;  // below C:\windows
  std::string content;
  bool deleted;
};
const std::vector<InfFile> kInfs = {
    {"inf/oem4.inf",
     Inf("[Manufacturer]\r\n%KW%=KW.Models\r\n\r\n[KW.Models]\r\n%Cam%=Cam.Install," + kHardwareId +
         "&MI_00\r\n"),
     true},
    {"inf/OTHER/oem9.inf",
     Inf("[Manufacturer]\r\n%KW%=KW.Models\r\n\r\n[KW.Models]\r\n; an older camera\r\n"
         "%Cam%=Cam.Install,USB\\VID_1111&PID_2222\r\n%Cam%=Cam.Install," + kHardwareId + "\r\n"),
     true},
    // Other ids only.
    {"inf/oem5.inf",
     Inf("[Manufacturer]\r\n%KW%=KW.Models\r\n\r\n[KW.Models]\r\n%Cam%=Cam.Install,"
         "USB\\VID_1111&PID_2222\r\n"),
     false},
    // The camera's id only in a comment line.
    {"inf/oem6.inf",
     Inf("[Manufacturer]\r\n%KW%=KW.Models\r\n\r\n[KW.Models]\r\n;%Cam%=Cam.Install," + kHardwareId +
         "\r\n%Cam%=Cam.Install,USB\\VID_1111&PID_2222\r\n"),
     false},
    // The camera's id, but no [Manufacturer] section.
    {"inf/oem7.inf", Inf("[KW.Models]\r\n%Cam%=Cam.Install," + kHardwareId + "\r\n"), false},
};

std::string PnfOf(const std::string& infPath) { return infPath.substr(0, infPath.size() - 4) + ".pnf"; }

class UninstallOnWine : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    session_ = std::make_unique<WineSession>();
    std::string error;
    if (!session_->Start(error, TestedArch())) {
      setUpError_ = error;
      return;
    }
    // Wine's own INF files, which must all survive.
    for (const fs::directory_entry& e : fs::directory_iterator(Windows("inf"))) {
      if (e.is_regular_file()) {
        wineInfs_.push_back(e.path().string());
      }
    }
  }
  static void TearDownTestSuite() { session_.reset(); }
  void SetUp() override { ASSERT_EQ(setUpError_, ""); }

  static std::string Windows(const std::string& below) {
    return session_->prefix.DriveC() + "/windows/" + below;
  }
  static std::string SystemFolder(bool system32) { return system32 ? "system32" : "system"; }
  static std::string InstalledPath(const Installed& f, bool system32) {
    std::string folder = f.folder;
    return Windows((folder == "SYS" ? SystemFolder(system32) : folder) + "/" + f.name);
  }
  static void Put(const std::string& path, const std::string& content) {
    fs::create_directories(fs::path(path).parent_path());
    ASSERT_TRUE(WriteFile(path, content)) << path;
  }

  // The camera software as installed, on the Windows version given.
  void Prepare(const std::string& version) {
    std::string error;
    ASSERT_TRUE(session_->prefix.SetWindowsVersion(version, error)) << error;
    std::string reg = "REGEDIT4\n\n";
    for (const Device& d : kDevices) {
      std::string key = "HKEY_LOCAL_MACHINE\\" + kEnum + d.key;
      reg += "[-" + key + "]\n\n[" + key + "]\n\"ClassGUID\"=\"" + d.classGuid +
             "\"\n\"DeviceDesc\"=\"" + d.description + "\"\n\n";
    }
    for (const std::string& k : kDeviceKeys) {
      reg += "[-HKEY_LOCAL_MACHINE\\" + k + "]\n\n[HKEY_LOCAL_MACHINE\\" + k + "]\n\"Driver\"=\"x\"\n\n";
    }
    for (const std::string& k : {kUninstallKey, kOtherUninstallKey}) {
      reg += "[-HKEY_LOCAL_MACHINE\\" + k + "]\n\n[HKEY_LOCAL_MACHINE\\" + k +
             "]\n\"DisplayName\"=\"x\"\n\n";
    }
    ASSERT_TRUE(session_->prefix.ImportRegistry(reg, error)) << error;

    for (const char* folder : {"Twain_32", "system", "inf/OTHER"}) {
      fs::remove_all(Windows(folder));
    }
    for (const char* sys : {"system32", "system"}) {
      for (const Installed& f : kInstalled) {
        fs::remove(Windows(std::string(sys) + "/" + f.name));
      }
    }
    for (bool system32 : {true, false}) {
      for (const Installed& f : kInstalled) {
        if (kMissing.count(f.name) == 0) {
          Put(InstalledPath(f, system32), f.name);
        }
      }
    }
    for (const char* neighbour : kNeighbours) {
      Put(Windows(neighbour), "neighbour");
    }
    for (const InfFile& inf : kInfs) {
      Put(Windows(inf.path), inf.content);
      Put(Windows(PnfOf(inf.path)), "precompiled");
    }
  }

  // Runs zr415unnt (the image of the tested architecture unless another is given); with the
  // full removal it waits for the restart message, keeps a screenshot of it and closes it with
  // the Return key.
  void RunNt(const std::vector<std::string>& args, bool expectMessage, const std::string& shot,
             const std::string& image = TestedFile("images/zr415unnt.exe")) {
    BackgroundProcess program;
    ASSERT_TRUE(session_->prefix.Start(program, image, args));
    if (expectMessage) {
      Desktop desktop(session_->display.Name());
      WindowBox box;
      std::string error;
      ASSERT_TRUE(desktop.FindWindow("Information", milliseconds(60000), box, error)) << error;
      ASSERT_TRUE(session_->display.Screenshot(ArtifactFolder("uninstall") + "/" + shot, error))
          << error;
      // A box can be on the screen a moment before it takes keys: Return is pressed again
      // until the program has ended.
      bool ended = false;
      for (int attempt = 0; attempt < 20 && !ended; ++attempt) {
        ASSERT_TRUE(desktop.Keys(box.x + box.width / 2, box.y + box.height / 2, "Return", error))
            << error;
        ended = program.Wait(milliseconds(3000));
      }
    }
    // Without the message the program ends by itself; a box nobody closes would keep it.
    ASSERT_TRUE(program.Wait(milliseconds(60000))) << "zr415unnt did not end";
    EXPECT_EQ(program.ExitCode(), 0);
    ASSERT_TRUE(session_->prefix.WaitForServer());
  }

  static std::set<std::string> MachineKeys() {
    return RegistryKeys(session_->prefix.Path() + "/system.reg");
  }

  void ExpectWineInfsKept() {
    for (const std::string& path : wineInfs_) {
      EXPECT_TRUE(FileExists(path)) << "Wine's own " << path << " was deleted";
    }
  }
  void ExpectInfs(bool cleanedUp) {
    for (const InfFile& inf : kInfs) {
      bool gone = cleanedUp && inf.deleted;
      EXPECT_EQ(FileExists(Windows(inf.path)), !gone) << inf.path;
      EXPECT_EQ(FileExists(Windows(PnfOf(inf.path))), !gone) << PnfOf(inf.path);
    }
    ExpectWineInfsKept();
  }
  // The installed files of the version are gone, those of the other system folder and the
  // neighbours are kept.
  void ExpectFiles(bool removed, bool system32) {
    for (const Installed& f : kInstalled) {
      if (kMissing.count(f.name) != 0) {
        continue;
      }
      EXPECT_EQ(FileExists(InstalledPath(f, system32)), !removed) << InstalledPath(f, system32);
      if (std::string(f.folder) == "SYS") {
        EXPECT_TRUE(FileExists(InstalledPath(f, !system32))) << InstalledPath(f, !system32);
      }
    }
    for (const char* neighbour : kNeighbours) {
      EXPECT_TRUE(FileExists(Windows(neighbour))) << neighbour;
    }
  }
  // What a run of zr415unnt leaves. The full removal deletes the camera's device instances
  // (from Windows 2000 on through SetupAPI, which keeps the device keys; before, the device keys),
  // the uninstall key in the registry view the image reaches and the files of the version's
  // system folder; every run cleans up the INF files. Everything else is kept.
  void ExpectAfterNt(bool fullRemoval, bool windows2000OrLater, const std::string& uninstallKey = kUninstallKey) {
    std::set<std::string> keys = MachineKeys();
    for (const Device& d : kDevices) {
      EXPECT_EQ(HasRegistryKey(keys, kEnum + d.key), !(fullRemoval && windows2000OrLater && d.removed)) << d.key;
    }
    for (const std::string& k : kDeviceKeys) {
      EXPECT_EQ(HasRegistryKey(keys, k), !fullRemoval || windows2000OrLater) << k;
    }
    EXPECT_EQ(HasRegistryKey(keys, uninstallKey), !fullRemoval) << uninstallKey;
    EXPECT_TRUE(HasRegistryKey(keys, kOtherUninstallKey));
    ExpectInfs(true);
    ExpectFiles(fullRemoval, windows2000OrLater);
  }

  // unKW415: the OEM INF files of Windows 9x in C:\windows\inf.
  static constexpr const char* kMarker = "; ZR415 INF file for functionality of Digital Camera";
  static std::string Camera() {
    return std::string(kMarker) + "\r\n[Version]\r\nSignature=\"$CHICAGO$\"\r\nClass=Image\r\n";
  }
  void PrepareOemInfs() {
    for (int i = 0; i < 50; ++i) {
      fs::remove(Windows("inf/oem" + std::to_string(i) + ".inf"));
    }
    Put(Windows("inf/oem1.inf"), "; another driver\r\n[Version]\r\nSignature=\"$CHICAGO$\"\r\n\r\n");
    // One letter differs in case.
    Put(Windows("inf/oem2.inf"), "; ZR415 INF file for functionality of digital Camera\r\n[Version]\r\n");
    // 49 bytes that start with the first 49 bytes of the marker.
    Put(Windows("inf/oem4.inf"), std::string(kMarker).substr(0, 49));
    Put(Windows("inf/oem13.inf"), Camera());
    Put(Windows("inf/oem27.inf"), Camera());
  }
  // unKW415 runs on Windows 9x: the 32-bit image under Windows 98 settings, which the system
  // then reports (version 4.10, the Windows 9x platform; as on Windows 9x the build number's
  // high word repeats the version: 0x040A08AE for build 2222).
  // `tookEffect` tells a run that rewrote something from one the loader gave up on (see Run).
  static ProcessResult RunWin9x(const std::function<bool()>& tookEffect = [] { return false; }) {
    if (TestedArch() == WineArch::kWin32) {
      std::string error;
      EXPECT_TRUE(session_->prefix.SetWindowsVersion("win98", error)) << error;
      ProcessResult probe = session_->prefix.Run(TestedFile("test-programs/version_probe.exe"), {});
      EXPECT_EQ(probe.output, "4.10.67766446 1\n") << probe.errors;
    }
    return session_->prefix.Run(TestedFile("images/unKW415.exe"), {}, tookEffect);
  }

  static std::unique_ptr<WineSession> session_;
  static std::string setUpError_;
  static std::vector<std::string> wineInfs_;
};
std::unique_ptr<WineSession> UninstallOnWine::session_;
std::string UninstallOnWine::setUpError_;
std::vector<std::string> UninstallOnWine::wineInfs_;

// From Windows 2000 on the devices go through SetupAPI and the system folder is System32;
// before, the device keys are deleted and the system folder is System.
TEST_F(UninstallOnWine, NtRemovesDevicesInfsFilesAndKeyOnEachVersion) {
  struct Version {
    const char* wine;
    bool windows2000OrLater;
  };
  for (const Version& v : {Version{"win2k", true}, Version{"winxp", true}, Version{"win7", true},
                           Version{"nt40", false}}) {
    SCOPED_TRACE(v.wine);
    ASSERT_NO_FATAL_FAILURE(Prepare(v.wine));
    ASSERT_NO_FATAL_FAILURE(RunNt({}, true, std::string("restart_message_") + v.wine + ".png"));
    ExpectAfterNt(true, v.windows2000OrLater);
  }
}

// 64-bit Windows keeps the system-folder files twice, the 64-bit ones in System32 and the 32-bit
// ones in SysWOW64; both go, whichever build of zr415unnt runs. The i686 image, whose System32 is
// SysWOW64, reaches the native folder with the redirection turned off, and its RegDeleteKeyA the
// 32-bit registry view; the x86-64 image reaches SysWOW64 by its name and the native view.
TEST_F(UninstallOnWine, NtOn64BitWindowsRemovesTheSystemFilesFromSystem32AndSysWow64) {
  if (TestedArch() == WineArch::kWin32) {
    GTEST_SKIP() << "a 32-bit prefix has no SysWOW64; the run for 64-bit prefixes makes this test";
  }
  struct Uninstaller {
    const char* name;
    std::string image;
    std::string uninstallKey;  // in the registry view the image reaches
  };
  const Uninstaller uninstallers[] = {
      {"i686", Mingw32File("images/zr415unnt.exe"),
       "Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Orvello2"},
      {"x86-64", MingwFile("images/zr415unnt.exe"), kUninstallKey},
  };
  for (const Uninstaller& u : uninstallers) {
    for (const char* version : {"winxp64", "win7"}) {
      SCOPED_TRACE(std::string(u.name) + " " + version);
      ASSERT_NO_FATAL_FAILURE(Prepare(version));
      std::string error;
      ASSERT_TRUE(session_->prefix.ImportRegistry(
          "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\" + u.uninstallKey + "]\n\"DisplayName\"=\"x\"\n", error))
          << error;
      for (const Installed& f : kInstalled) {
        if (std::string(f.folder) == "SYS" && kMissing.count(f.name) == 0) {
          Put(Windows(std::string("syswow64/") + f.name), f.name);
        }
      }
      Put(Windows("syswow64/keep.dll"), "neighbour");
      ASSERT_NO_FATAL_FAILURE(RunNt({}, true, std::string("restart_message_") + u.name + "_" + version + ".png",
                                    u.image));
      ExpectAfterNt(true, true, u.uninstallKey);
      for (const Installed& f : kInstalled) {
        if (std::string(f.folder) == "SYS") {
          EXPECT_FALSE(FileExists(Windows(std::string("syswow64/") + f.name))) << "syswow64/" << f.name;
        }
      }
      EXPECT_TRUE(FileExists(Windows("syswow64/keep.dll")));
    }
  }
}

TEST_F(UninstallOnWine, NtWithInstallOnTheCommandLineOnlyCleansUpTheInfs) {
  for (const char* args : {"/INSTALL", "-reinstall"}) {
    SCOPED_TRACE(args);
    ASSERT_NO_FATAL_FAILURE(Prepare("win2k"));
    ASSERT_NO_FATAL_FAILURE(RunNt({args}, false, ""));
    ExpectAfterNt(false, true);
  }
}

// The INF clean-up reads INF files through the profile functions and finds them with
// FindFirstFileA. The same INF files, handed to the same program built for the host (on the
// platform layer) and for Windows (on Wine), must be judged alike.
TEST_F(UninstallOnWine, InfCleanUpJudgesEdgeCasesLikeTheHostBuild) {
  const std::string id = kHardwareId;
  const std::string models = "\r\n[KW.Models]\r\n%Cam%=Cam.Install," + id + "\r\n";
  struct Case {
    const char* name;
    std::string content;
  };
  const std::vector<Case> cases = {
      {"spaces_around_equals.inf", Inf("[Manufacturer]\r\n%KW% = KW.Models\r\n" + models)},
      {"small_letters_header.inf", Inf("[manufacturer]\r\n%KW%=KW.Models\r\n" + models)},
      {"indented_lines.inf", Inf("[Manufacturer]\r\n   %KW%=KW.Models\r\n\r\n[KW.Models]\r\n"
                                 "\t%Cam%=Cam.Install, " + id + "\r\n")},
      {"comment_after_value.inf", Inf("[Manufacturer]\r\n%KW%=KW.Models ; the camera\r\n" + models)},
      {"decorated_models.inf", Inf("[Manufacturer]\r\n%KW%=KW.Models,NTamd64\r\n" + models)},
      {"unix_line_ends.inf", "[Version]\nSignature=\"$Windows NT$\"\n[Manufacturer]\n%KW%=KW.Models\n"
                             "[KW.Models]\n%Cam%=Cam.Install," + id + "\n"},
      {"key_without_value.inf", Inf("[Manufacturer]\r\nKW.Models\r\n" + models)},
      {"empty_models_first.inf", Inf("[Manufacturer]\r\n%X%=Empty.Models\r\n%KW%=KW.Models\r\n"
                                     "[Empty.Models]\r\n" + models)},
      {"id_in_second_manufacturer.inf", Inf("[Manufacturer]\r\n%KW%=KW.Models\r\n"
                                            "[Manufacturer]\r\n%KW%=Other.Models\r\n"
                                            "[KW.Models]\r\n%Cam%=Cam.Install,USB\\VID_1111&PID_2222\r\n"
                                            "[Other.Models]\r\n%Cam%=Cam.Install," + id + "\r\n")},
      {"quoted_section_name.inf", Inf("[Manufacturer]\r\n%KW%=\"KW.Models\"\r\n" + models)},
  };
  // The host build on a folder that stands for C:, with the same Windows folder.
  std::string hostDrive = MakeTempFolder("zr415-host-drive");
  ASSERT_FALSE(hostDrive.empty());
  for (const char* folder : {"inf/OTHER"}) {
    fs::remove_all(Windows(folder));
  }
  for (const Case& c : cases) {
    for (const std::string& root : {hostDrive + "/windows/inf/", Windows("inf/")}) {
      Put(root + c.name, c.content);
      Put(root + PnfOf(c.name), "precompiled");
    }
  }
  ProcessOptions host;
  host.environment = {{"ZR_SYSTEM_DRIVE", hostDrive},
                      {"ZR_WINDOWS_DIRECTORY", "C:\\windows"},
                      {"ZR_WINDOWS_VERSION", "5.0"}};
  ProcessResult hostRun = RunProcess({ZR_HOST_ZR415UNNT, "/install"}, host);
  ASSERT_EQ(hostRun.exitCode, 0) << hostRun.errors;
  ASSERT_NO_FATAL_FAILURE(RunNt({"/install"}, false, ""));
  int deleted = 0;
  for (const Case& c : cases) {
    bool hostKept = FileExists(hostDrive + "/windows/inf/" + c.name);
    bool wineKept = FileExists(Windows(std::string("inf/") + c.name));
    EXPECT_EQ(hostKept, wineKept) << c.name << ": host " << (hostKept ? "kept" : "deleted") << ", Wine "
                                  << (wineKept ? "kept" : "deleted");
    EXPECT_EQ(FileExists(hostDrive + "/windows/inf/" + PnfOf(c.name)), hostKept) << c.name;
    EXPECT_EQ(FileExists(Windows("inf/" + PnfOf(c.name))), wineKept) << c.name;
    deleted += wineKept ? 0 : 1;
    fs::remove(Windows(std::string("inf/") + c.name));
    fs::remove(Windows("inf/" + PnfOf(c.name)));
  }
  EXPECT_GT(deleted, 0);
  EXPECT_LT(deleted, static_cast<int>(cases.size()));
  ExpectWineInfsKept();
  RemoveTree(hostDrive);
}

TEST_F(UninstallOnWine, Win9xRewritesTheFirstCameraInfWithFiveMoreBytesEachRun) {
  PrepareOemInfs();
  std::string before[50];
  for (int i = 0; i < 50; ++i) {
    before[i] = ReadFile(Windows("inf/oem" + std::to_string(i) + ".inf"));
  }
  std::string expected = Camera();
  for (int run = 1; run <= 2; ++run) {
    ProcessResult r = RunWin9x([&] { return ReadFile(Windows("inf/oem13.inf")) != expected; });
    ASSERT_TRUE(r.started && !r.timedOut);
    EXPECT_EQ(r.exitCode, 1) << "run " << run;
    // The old content, one further byte, four semicolons: 5 bytes more each time, the marker
    // still in front.
    std::string now = ReadFile(Windows("inf/oem13.inf"));
    ASSERT_EQ(now.size(), expected.size() + 5) << "run " << run;
    EXPECT_EQ(now.substr(0, expected.size()), expected);
    EXPECT_EQ(now.substr(expected.size() + 1), ";;;;");
    expected = now;
    for (int i : {1, 2, 4, 27}) {
      EXPECT_EQ(ReadFile(Windows("inf/oem" + std::to_string(i) + ".inf")), before[i])
          << "oem" << i << ".inf, run " << run;
    }
  }
}

TEST_F(UninstallOnWine, Win9xWithoutACameraInfNothingChanges) {
  PrepareOemInfs();
  fs::remove(Windows("inf/oem13.inf"));
  fs::remove(Windows("inf/oem27.inf"));
  ProcessResult r = RunWin9x();
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(ReadFile(Windows("inf/oem1.inf")).substr(0, 16), "; another driver");
  EXPECT_EQ(ReadFile(Windows("inf/oem4.inf")), std::string(kMarker).substr(0, 49));
  ExpectWineInfsKept();
}

}  // namespace
}  // namespace wine_harness
