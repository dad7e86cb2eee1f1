// The driver package (package/) on Wine: its INF read through Wine's SetupAPI as Windows would
// read it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

#include "tests/windows/harness/environment.h"
#include "tests/windows/harness/wine.h"

namespace wine_harness {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

const std::string kVid = ZR_USB_VENDOR_ID;
const std::string kPid = ZR_USB_PRODUCT_ID;
const std::string kHardwareId = "USB\\VID_" + kVid + "&PID_" + kPid;
const char kMarker[] = "; ZR415 INF file for functionality of Digital Camera";
const std::string kDescriptions[] = {
    "Orvello2 4 za 1 Divezuz Ozovid",
    "Orvello2 4 za 1 Divezuz Ozovid(Bulk)",
    "Orvello2 4 za 1 Divezuz Ozovid(composite)",
};

// A package folder of the cross build and the platform its INF is read for.
struct Package {
  std::string folder;
  std::string platform;  // NTamd64
};
Package Amd64() { return {MingwFile("package/amd64"), "NTamd64"}; }

std::string WindowsFile(const std::string& folder, const std::string& name) {
  return WindowsPath(folder + "/" + name);
}

// The lines of a program's output that start with the word.
std::vector<std::string> LinesOf(const std::string& output, const std::string& word) {
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(word + " ", 0) == 0) lines.push_back(line);
  }
  return lines;
}

class PackageOnWine : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    session_ = std::make_unique<WineSession>();
    std::string error;
    if (!session_->Start(error)) setUpError_ = error;
  }
  static void TearDownTestSuite() { session_.reset(); }
  void SetUp() override { ASSERT_EQ(setUpError_, ""); }

  static ProcessResult Setup(const std::vector<std::string>& args) {
    return session_->prefix.Run(MingwFile("test-programs/package_setup.exe"), args, milliseconds(120000));
  }
  static ProcessResult CheckInf(const std::string& folder, const std::string& platform) {
    return Setup({"check", WindowsFile(folder, "zr415.inf"), platform});
  }

  static std::unique_ptr<WineSession> session_;
  static std::string setUpError_;
};
std::unique_ptr<WineSession> PackageOnWine::session_;
std::string PackageOnWine::setUpError_;

TEST_F(PackageOnWine, InfPassesSetupApiChecksAndNamesWhatTheUninstallersLookFor) {
  const Package p = Amd64();
  std::string inf = ReadFile(p.folder + "/zr415.inf");
  // unKW415 compares the first 52 bytes with its marker line.
  ASSERT_EQ(inf.substr(0, sizeof kMarker + 1), std::string(kMarker) + "\r\n");
  ProcessResult r = CheckInf(p.folder, p.platform);
  ASSERT_TRUE(r.started && !r.timedOut);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(LinesOf(r.output, "error"), std::vector<std::string>{}) << r.output;
  std::vector<std::string> version = LinesOf(r.output, "version");
  ASSERT_EQ(version.size(), 5u) << r.output;
  EXPECT_EQ(std::vector<std::string>(version.begin(), version.begin() + 4),
            (std::vector<std::string>{"version Signature $Windows NT$", "version Class Image",
                                      "version ClassGUID {6BDD1FC6-810F-11D0-BEC7-08002BE2092F}",
                                      "version Provider KW"}));
  EXPECT_TRUE(std::regex_match(version[4], std::regex("version DriverVer [01][0-9]/[0-3][0-9]/20[0-9][0-9]")))
      << version[4];
  // The three devices with the uninstaller's descriptions and hardware ids.
  const std::string P = " " + p.platform + " ";
  EXPECT_EQ(LinesOf(r.output, "model"),
            (std::vector<std::string>{
                "model" + P + "\"" + kDescriptions[0] + "\" " + kHardwareId + "&MI_00 ZR415.Video." + p.platform,
                "model" + P + "\"" + kDescriptions[1] + "\" " + kHardwareId + "&MI_01 ZR415.Bulk." + p.platform,
                "model" + P + "\"" + kDescriptions[2] + "\" " + kHardwareId + " ZR415.Composite." + p.platform}));
  // The files where zr415unnt deletes them: the driver under the Windows folder's "system",
  // the decompressor in the system folder.
  EXPECT_EQ(LinesOf(r.output, "file"),
            (std::vector<std::string>{"file" + P + "zr415.sys -> 10,system\\zr415.sys",
                                      "file" + P + "zr415dec.dll -> 11\\zr415dec.dll",
                                      "file" + P + "zr415unnt.exe -> 11\\zr415unnt.exe"}));
  EXPECT_EQ(LinesOf(r.output, "service"),
            (std::vector<std::string>{"service" + P + "\"zr415\" 0x00000002 C:\\windows\\system\\zr415.sys",
                                      "service" + P + "\"\" 0x00000002"}));
  EXPECT_EQ(LinesOf(r.output, "interface"),
            (std::vector<std::string>{"interface" + P + "{65E8773D-8F56-11D0-A3B9-00A0C9223196} \"GLOBAL\"",
                                      "interface" + P + "{6994AD05-93EF-11D0-A3CC-00A0C9223196} \"GLOBAL\"",
                                      "interface" + P + "{6BDD1FC6-810F-11D0-BEC7-08002BE2092F} \"\""}));
  // What the INF takes from Windows' own INF files.
  std::set<std::string> includes;
  for (const std::string& line : LinesOf(r.output, "include")) includes.insert(line.substr(line.rfind(' ') + 1));
  EXPECT_EQ(includes, (std::set<std::string>{"ks.inf", "kscaptur.inf", "usb.inf"}));
}

// Each fault planted in a copy of the package must be found.
TEST_F(PackageOnWine, CheckFindsEveryPlantedFault) {
  const Package p = Amd64();
  const std::string original = ReadFile(p.folder + "/zr415.inf");
  ASSERT_FALSE(original.empty());
  struct Fault {
    const char* what;
    std::string from, to;  // replaced once in the INF ("" from: nothing replaced)
    const char* removedFile;  // taken out of the package copy, or nullptr
    std::vector<std::string> errors;
  };
  const std::vector<Fault> faults = {
      {"a section renamed", "[ZR415.Service]", "[ZR415.Servic]", nullptr,
       {"error section [ZR415.Service] named by [ZR415.Video." + p.platform + ".Services] AddService is missing",
        "error section [ZR415.Servic] is named by nothing"}},
      {"a string key misspelt", "%ZR415.Codec%", "%ZR415.Codek%", nullptr,
       {"error string %ZR415.Codek% is not defined"}},
      {"a file left out of the source disks", "zr415unnt.exe=1\r\n", "", nullptr,
       {"error zr415unnt.exe is not in [SourceDisksFiles]"}},
      {"a file missing from the folder", "", "", "zr415dec.dll",
       {"error zr415dec.dll is not in the package (@FOLDER@\\zr415dec.dll)"}},
      {"the service image not among the copied files", "ServiceBinary=%10%\\system\\zr415.sys",
       "ServiceBinary=%10%\\system32\\drivers\\zr415.sys", nullptr,
       {"error service zr415: its image C:\\windows\\system32\\drivers\\zr415.sys is not copied there"}},
      {"a model whose install section is missing", "=ZR415.Bulk,", "=ZR415.Bulky,", nullptr,
       {"error model " + kDescriptions[1] + ": no install section ZR415.Bulky for " + p.platform,
        "error section [ZR415.Bulk." + p.platform + "] is named by nothing",
        "error section [ZR415.Bulk." + p.platform + ".Services] is named by nothing"}},
  };
  for (const Fault& f : faults) {
    std::string folder = MakeTempFolder("zr415-package");
    ASSERT_FALSE(folder.empty());
    for (const fs::directory_entry& e : fs::directory_iterator(p.folder)) {
      if (f.removedFile == nullptr || e.path().filename() != f.removedFile) {
        fs::copy_file(e.path(), folder + "/" + e.path().filename().string());
      }
    }
    std::string inf = original;
    if (!f.from.empty()) {
      size_t at = inf.find(f.from);
      ASSERT_NE(at, std::string::npos) << f.what;
      inf.replace(at, f.from.size(), f.to);
    }
    ASSERT_TRUE(WriteFile(folder + "/zr415.inf", inf));
    ProcessResult r = CheckInf(folder, p.platform);
    std::vector<std::string> expected = f.errors;
    for (std::string& e : expected) {
      size_t at = e.find("@FOLDER@");
      if (at != std::string::npos) e.replace(at, 8, WindowsPath(folder));
    }
    EXPECT_EQ(LinesOf(r.output, "error"), expected) << f.what << "\n" << r.output;
    EXPECT_EQ(r.exitCode, static_cast<int>(expected.size())) << f.what;
    RemoveTree(folder);
  }
}

// Lays out a package of the architecture from this cross build's images in a folder of its own,
// as the build does.
ProcessResult MakePackage(const std::string& arch, const std::string& folder) {
  ProcessOptions options;
  options.timeout = milliseconds(60000);
  return RunProcess({ZR_CMAKE, "-DARCH=" + arch, "-DPACKAGE_DIR=" + folder, "-DIMAGES_DIR=" + MingwFile("images"),
                     "-DSOURCE_DIR=" + SourceFile(""), "-DVENDOR_ID=" + kVid, "-DPRODUCT_ID=" + kPid, "-P",
                     SourceFile("package/make_package.cmake")},
                    options);
}

// A build of the USB camera library module put into the package folder is copied by the INF
// from the next build on, next to the driver, whose imports Windows resolves from that folder.
TEST_F(PackageOnWine, LibraryModuleInThePackageFolderIsCopiedWithTheDriver) {
  const Package p = Amd64();
  std::string folder = MakeTempFolder("zr415-package");
  ASSERT_FALSE(folder.empty());
  ASSERT_TRUE(WriteFile(folder + "/zr415cmd.sys", ReadFile(p.folder + "/zr415.sys")));
  ProcessResult made = MakePackage("amd64", folder);
  ASSERT_EQ(made.exitCode, 0) << made.output << made.errors;
  ProcessResult r = CheckInf(folder, p.platform);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  const std::string P = " " + p.platform + " ";
  EXPECT_EQ(LinesOf(r.output, "file"),
            (std::vector<std::string>{"file" + P + "zr415.sys -> 10,system\\zr415.sys",
                                      "file" + P + "zr415cmd.sys -> 10,system\\zr415cmd.sys",
                                      "file" + P + "zr415dec.dll -> 11\\zr415dec.dll",
                                      "file" + P + "zr415unnt.exe -> 11\\zr415unnt.exe"}));
  // Without it, the package's INF names no such file.
  EXPECT_EQ(ReadFile(p.folder + "/zr415.inf").find("zr415cmd.sys="), std::string::npos);
  RemoveTree(folder);
}

// The 32-bit package's INF serves the NT family from Windows 2000 on (undecorated models,
// .NTx86 install sections) and Windows 98 (undecorated install sections: the WDM loader takes the
// driver from system32\drivers, the decompressor goes to the system folder, and unKW415 is the
// uninstaller there). Its text does not depend on the images' processor, so it is checked here
// on a package made from this tree's images.
TEST_F(PackageOnWine, X86InfServesWindows2000OnAndWindows98) {
  std::string folder = MakeTempFolder("zr415-package");
  ASSERT_FALSE(folder.empty());
  ProcessResult made = MakePackage("x86", folder);
  ASSERT_EQ(made.exitCode, 0) << made.output << made.errors;
  ASSERT_EQ(ReadFile(folder + "/zr415.inf").substr(0, sizeof kMarker + 1), std::string(kMarker) + "\r\n");
  ProcessResult r = Setup({"check", WindowsFile(folder, "zr415.inf"), "NTx86", "98"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(LinesOf(r.output, "error"), std::vector<std::string>{}) << r.output;
  EXPECT_EQ(LinesOf(r.output, "version")[0], "version Signature $CHICAGO$");
  std::vector<std::string> models;
  for (const char* platform : {"NTx86", "98"}) {
    const std::string P = std::string(" ") + platform + " ";
    const std::string nt = std::string(platform) == "98" ? "" : std::string(".") + platform;
    models.insert(models.end(),
                  {"model" + P + "\"" + kDescriptions[0] + "\" " + kHardwareId + "&MI_00 ZR415.Video" + nt,
                   "model" + P + "\"" + kDescriptions[1] + "\" " + kHardwareId + "&MI_01 ZR415.Bulk" + nt,
                   "model" + P + "\"" + kDescriptions[2] + "\" " + kHardwareId + " ZR415.Composite" + nt});
  }
  EXPECT_EQ(LinesOf(r.output, "model"), models);
  EXPECT_EQ(LinesOf(r.output, "file"),
            (std::vector<std::string>{"file NTx86 zr415.sys -> 10,system\\zr415.sys",
                                      "file NTx86 zr415dec.dll -> 11\\zr415dec.dll",
                                      "file NTx86 zr415unnt.exe -> 11\\zr415unnt.exe",
                                      "file 98 zr415.sys -> 10,system32\\drivers\\zr415.sys",
                                      "file 98 zr415dec.dll -> 11\\zr415dec.dll",
                                      "file 98 unKW415.exe -> 11\\unKW415.exe"}));
  EXPECT_EQ(LinesOf(r.output, "service"),
            (std::vector<std::string>{"service NTx86 \"zr415\" 0x00000002 C:\\windows\\system\\zr415.sys",
                                      "service NTx86 \"\" 0x00000002"}));
  RemoveTree(folder);
}

}  // namespace
}  // namespace wine_harness
