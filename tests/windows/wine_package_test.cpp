// The driver package (package/) on Wine: its INF read through Wine's SetupAPI as Windows would
// read it, then the whole life of an installation in a fresh prefix of the package's architecture:
// the package installed as the Add Hardware wizard or pnputil installs it, checked from Linux, the
// decompressor used by an application that finds it only through what the INF registered, and the
// camera software removed again by zr415unnt (and the copied INF marked by unKW415 under Windows
// 98 settings).
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

#include "tests/windows/harness/desktop.h"
#include "tests/windows/harness/environment.h"
#include "tests/windows/harness/host_kwj6.h"
#include "tests/windows/harness/kernel_service.h"
#include "tests/windows/harness/registry_file.h"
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
const std::string kUninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Orvello2";
const std::string kDrivers32 = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Drivers32";
const std::string kDriversDesc = "Software\\Microsoft\\Windows NT\\CurrentVersion\\drivers.desc";
const std::string kServiceKey = "System\\CurrentControlSet\\Services\\zr415";

// A package folder of a cross build, the platform its INF is read for, and the tree's Windows
// test programs, of the same architecture.
struct Package {
  std::string folder;
  std::string platform;  // NTamd64, NTx86
  std::string arch;      // amd64, x86
  std::string tree;      // the cross build tree
  std::string programs;
  WineArch prefix;
};
Package Amd64() {
  return {MingwFile("package/amd64"), "NTamd64", "amd64", MingwFile(""), MingwFile("test-programs"), WineArch::kWin64};
}
Package X86() {
  return {Mingw32File("package/x86"), "NTx86", "x86", Mingw32File(""), Mingw32File("test-programs"), WineArch::kWin32};
}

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
  // the decompressor in the system folder; the 32-bit decompressor in the folder 32-bit programs
  // see as theirs (SysWOW64).
  EXPECT_EQ(LinesOf(r.output, "file"),
            (std::vector<std::string>{"file" + P + "zr415.sys -> 10,system\\zr415.sys",
                                      "file" + P + "zr415dec.dll -> 11\\zr415dec.dll",
                                      "file" + P + "zr415unnt.exe -> 11\\zr415unnt.exe",
                                      "file" + P + "zr415dec32.dll -> 16425\\zr415dec.dll"}));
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
      {"a file left out of the source disks", "zr415dec.dll=1\r\n", "", nullptr,
       {"error zr415dec.dll is not in [SourceDisksFiles]"}},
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

// Lays out a package of the architecture from a cross build's images (by default the x86-64
// tree's) in a folder of its own, as the build does.
ProcessResult MakePackage(const std::string& arch, const std::string& folder, const std::string& images = MingwFile("images"),
                          const std::string& wow64Images = "") {
  ProcessOptions options;
  options.timeout = milliseconds(60000);
  return RunProcess({ZR_CMAKE, "-DARCH=" + arch, "-DPACKAGE_DIR=" + folder, "-DIMAGES_DIR=" + images,
                     "-DWOW64_IMAGES=" + wow64Images, "-DSOURCE_DIR=" + SourceFile(""), "-DVENDOR_ID=" + kVid,
                     "-DPRODUCT_ID=" + kPid, "-P", SourceFile("package/make_package.cmake")},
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

// --- the installation's life

// A picture with smooth areas and edges, as a binary PPM.
std::string TestPicture(int width, int height) {
  std::string ppm = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      bool square = x > width / 4 && x < width / 2 && y > height / 4 && y < height * 3 / 4;
      ppm += static_cast<char>(square ? 220 : x * 255 / width);
      ppm += static_cast<char>(y * 255 / height);
      ppm += static_cast<char>(square ? 30 : ((x ^ y) * 5) % 256);
    }
  }
  return ppm;
}

// Every file below a folder, as paths relative to it.
std::set<std::string> FilesBelow(const std::string& root) {
  std::set<std::string> files;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) files.insert(fs::relative(e.path(), root).string());
  }
  return files;
}

std::vector<std::string> Minus(const std::set<std::string>& a, const std::set<std::string>& b) {
  std::vector<std::string> out;
  for (const std::string& x : a) {
    if (b.count(x) == 0) out.push_back(x);
  }
  return out;
}

// The keys of `before` that are no longer there. A saved registry lists a key without values only
// while it has no subkeys, so a key counts as there when it or a key below it is listed.
std::vector<std::string> KeysGone(const std::set<std::string>& before, const std::set<std::string>& after) {
  std::vector<std::string> gone;
  for (const std::string& k : before) {
    auto below = after.lower_bound(k);
    if (below == after.end() || !(*below == k || below->rfind(k + "\\", 0) == 0)) gone.push_back(k);
  }
  return gone;
}

// The device instances made for the camera's hardware ids: key below Enum -> its values.
std::map<std::string, std::map<std::string, std::string>> CameraDevices(const std::string& hive) {
  std::map<std::string, std::map<std::string, std::string>> devices;
  const std::string enumRoot = "system\\currentcontrolset\\enum\\";
  for (const std::string& key : RegistryKeys(hive)) {
    if (key.rfind(enumRoot, 0) != 0) continue;
    std::map<std::string, std::string> values = RegistryValues(hive, key);
    auto id = values.find("hardwareid");
    if (id != values.end() && id->second.find(kHardwareId) != std::string::npos) {
      devices[key.substr(enumRoot.size())] = values;
    }
  }
  return devices;
}

// A fresh prefix of the package's architecture, with what it held before anything was installed.
struct Machine {
  WineSession session;
  std::set<std::string> pristineKeys;
  std::set<std::string> pristineFiles;

  bool Start(WineArch arch, std::string& error) {
    if (!session.Start(error, arch) || !session.prefix.WaitForServer()) return false;
    pristineKeys = RegistryKeys(Hive());
    pristineFiles = FilesBelow(session.prefix.DriveC());
    return true;
  }
  std::string Hive() const { return session.prefix.Path() + "/system.reg"; }
  std::string Windows(const std::string& below) const { return session.prefix.DriveC() + "/windows/" + below; }
};

// One installation's life on the Windows version given: install, check, use (the decompressor
// and the driver service), uninstall, check. The package is the build's with the load check's
// minimal zr415cmd.sys in its folder, as a person adds a build of the library module.
void Cycle(Machine& m, const Package& built, const std::string& windowsVersion) {
  WinePrefix& prefix = m.session.prefix;
  std::string error;
  Package p = built;
  p.folder = MakeTempFolder("zr415-package");
  ASSERT_FALSE(p.folder.empty());
  ASSERT_TRUE(WriteFile(p.folder + "/zr415cmd.sys", ReadFile(p.tree + "/load-check/zr415cmd.sys")));
  ProcessResult made =
      MakePackage(p.arch, p.folder, p.tree + "/images", p.prefix == WineArch::kWin64 ? Mingw32File("images") : "");
  ASSERT_EQ(made.exitCode, 0) << made.output << made.errors;
  ASSERT_TRUE(prefix.SetWindowsVersion(windowsVersion, error)) << error;
  ASSERT_TRUE(prefix.WaitForServer());
  const std::set<std::string> keysBefore = RegistryKeys(m.Hive());
  const std::set<std::string> filesBefore = FilesBelow(prefix.DriveC());

  // Install.
  ProcessResult installed =
      prefix.Run(p.programs + "/package_setup.exe", {"install", WindowsFile(p.folder, "zr415.inf")}, milliseconds(120000));
  ASSERT_EQ(installed.exitCode, 0) << installed.output << installed.errors;
  std::vector<std::string> oem = LinesOf(installed.output, "oem");
  ASSERT_EQ(oem.size(), 1u) << installed.output;
  const std::string copiedInf = "inf/" + oem[0].substr(4);
  const std::string copiedPnf = copiedInf.substr(0, copiedInf.size() - 4) + ".pnf";
  std::vector<std::string> devices = LinesOf(installed.output, "device");
  ASSERT_EQ(devices.size(), 3u) << installed.output;
  for (const std::string& d : devices) EXPECT_NE(d.find(" installed"), std::string::npos) << d;
  ASSERT_TRUE(prefix.WaitForServer());

  // Every file where the INF puts it, as the package holds it; the INF among the system's with
  // its precompiled twin.
  // On 64-bit Windows the 32-bit decompressor goes to SysWOW64.
  const bool wow64 = p.prefix == WineArch::kWin64;
  const std::string uninstaller = "system32/zr415unnt.exe";
  std::vector<std::pair<std::string, std::string>> placed = {{"zr415.sys", "system/zr415.sys"},
                                                             {"zr415cmd.sys", "system/zr415cmd.sys"},
                                                             {"zr415dec.dll", "system32/zr415dec.dll"},
                                                             {"zr415unnt.exe", uninstaller},
                                                             {"zr415.inf", copiedInf}};
  if (wow64) placed.push_back({"zr415dec32.dll", "syswow64/zr415dec.dll"});
  for (const auto& [image, where] : placed) {
    ASSERT_TRUE(FileExists(p.folder + "/" + image)) << image;
    EXPECT_TRUE(ReadFile(m.Windows(where)) == ReadFile(p.folder + "/" + image)) << where;
  }
  EXPECT_TRUE(FileExists(m.Windows(copiedPnf))) << copiedPnf;

  // Registry values, the service, the devices and their interfaces.
  const std::string hive = m.Hive();
  std::set<std::string> keys = RegistryKeys(hive);
  EXPECT_TRUE(HasRegistryKey(keys, "Software\\KW\\ZR372"));
  EXPECT_EQ(RegistryValues(hive, kDrivers32)["vidc.kwj6"], "zr415dec.dll");
  const std::string description = RegistryValues(hive, kDriversDesc)["zr415dec.dll"];
  EXPECT_EQ(description, "KWJ6 CODEC driver");
  std::map<std::string, std::string> uninstall = RegistryValues(hive, kUninstallKey);
  EXPECT_EQ(uninstall["displayname"], "Orvello2");
  EXPECT_EQ(uninstall["publisher"], "KW");
  EXPECT_EQ(uninstall["uninstallstring"], "C:\\windows\\system32\\zr415unnt.exe");
  std::map<std::string, std::string> service = RegistryValues(hive, kServiceKey);
  EXPECT_EQ(service["imagepath"], "C:\\windows\\system\\zr415.sys");
  EXPECT_EQ(service["type"], "dword:00000001");   // kernel driver
  EXPECT_EQ(service["start"], "dword:00000003");  // on demand, when the camera is there
  EXPECT_EQ(service["displayname"], kDescriptions[0]);
  std::map<std::string, std::string> byId;
  for (auto& [key, values] : CameraDevices(hive)) {
    byId[values["hardwareid"]] = values["devicedesc"] + (values.count("service") ? " / " + values["service"] : "");
  }
  EXPECT_EQ(byId, (std::map<std::string, std::string>{{kHardwareId + "&MI_00" + '\0', kDescriptions[0] + " / zr415"},
                                                      {kHardwareId + "&MI_01" + '\0', kDescriptions[1]},
                                                      {kHardwareId + '\0', kDescriptions[2]}}));
  // The capture and video categories and the imaging class, each with an interface.
  for (const char* category : {"{65e8773d-8f56-11d0-a3b9-00a0c9223196}", "{6994ad05-93ef-11d0-a3cc-00a0c9223196}",
                               "{6bdd1fc6-810f-11d0-bec7-08002be2092f}"}) {
    const std::string below = "system\\currentcontrolset\\control\\deviceclasses\\" + std::string(category) + "\\";
    bool found = false;
    for (const std::string& k : keys) found = found || k.rfind(below, 0) == 0;
    EXPECT_TRUE(found) << category;
  }

  // Use: an application finds the decompressor through the registration alone and decodes a
  // sample as the host build does.
  ProcessResult info = prefix.Run(p.programs + "/vcm_codec.exe", {"info"});
  ASSERT_EQ(info.exitCode, 0) << info.output << info.errors;
  EXPECT_NE(info.output.find("szDescription " + description + "\n"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("szDriver zr415dec.dll\n"), std::string::npos) << info.output;
  std::string folder = ArtifactFolder("package");
  ASSERT_TRUE(WriteFile(folder + "/picture.ppm", TestPicture(320, 240)));
  ASSERT_EQ(RunHostTool({"encode", folder + "/picture.ppm", folder + "/sample.kwj6", "--size", "320x240"}).exitCode, 0);
  ProcessResult reference =
      RunHostTool({"decode", folder + "/sample.kwj6", folder + "/host.raw", "--decoder", "codec", "--size", "320x240"});
  ASSERT_EQ(reference.exitCode, 0) << reference.errors;
  const std::string decodedFile = folder + "/wine-" + p.platform + ".raw";
  fs::remove(decodedFile);
  ProcessResult decoded = prefix.Run(p.programs + "/vcm_codec.exe",
                                     {"decode", WindowsPath(folder + "/sample.kwj6"), "320", "240", WindowsPath(decodedFile)});
  ASSERT_EQ(decoded.exitCode, 0) << decoded.output << decoded.errors;
  EXPECT_EQ(ReadFile(decodedFile).size(), 320u * 240u * 3u);
  EXPECT_TRUE(ReadFile(decodedFile) == ReadFile(folder + "/host.raw")) << "the installed decompressor decodes differently";

  // The driver service runs in Wine's kernel, with the library module the INF copied beside it
  // and a minimal stream.sys standing for Windows' own: its DriverEntry writes the run state 1
  // into the key the INF made. As on Windows, the Plug and Play manager loads the driver for the
  // video device as soon as the session starts, so sc may find it running already (1056); the
  // minimal library answers AddDevice with STATUS_NOT_IMPLEMENTED. The session is then ended, as
  // by the restart after an installation.
  ASSERT_TRUE(InstallKernelImage(prefix, p.tree + "/load-check/stream.sys", "stream", error)) << error;
  ASSERT_TRUE(prefix.ImportRegistry("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\ZR415\\LoadCheck]\n", error)) << error;
  ProcessResult start = StartKernelService(prefix, "zr415");
  ASSERT_TRUE(start.started && !start.timedOut);
  EXPECT_TRUE(start.exitCode == 0 || start.errors.find("failed to start service 1056") != std::string::npos)
      << start.output << start.errors;
  EXPECT_NE(prefix.Run("sc", {"query", "zr415"}).output.find("RUNNING"), std::string::npos);
  for (const char* image : {"system\\\\zr415.sys", "system\\\\zr415cmd.sys"}) {
    EXPECT_NE(start.errors.find(image), std::string::npos) << image << " was not loaded:\n" << start.errors;
  }
  EXPECT_EQ(UnresolvedImports(start.errors, "zr415.sys"), "");
  EXPECT_EQ(RegistryDword(prefix, "HKLM\\SOFTWARE\\KW\\ZR372", "DriverStatus"), 1);
  EXPECT_EQ(RegistryDword(prefix, "HKLM\\SOFTWARE\\ZR415\\LoadCheck", "ArgumentsPassed"), 1);
  RunProcess({"wineserver", "-k"}, prefix.Options(milliseconds(30000)));
  ASSERT_TRUE(prefix.WaitForServer());
  // The stand-ins go again, so that only the package's own traces are counted below.
  fs::remove(prefix.DriveC() + "/windows/system32/drivers/stream.sys");
  ASSERT_TRUE(prefix.ImportRegistry("REGEDIT4\n\n[-HKEY_LOCAL_MACHINE\\SOFTWARE\\ZR415]\n", error)) << error;
  ASSERT_TRUE(prefix.WaitForServer());
  const std::set<std::string> keysInstalled = RegistryKeys(m.Hive());
  const std::set<std::string> filesInstalled = FilesBelow(prefix.DriveC());

  // Uninstall with the installed zr415unnt, as the uninstall key runs it (from Windows 2000 on,
  // the devices go through SetupAPI and the decompressor from System32); the restart message is
  // answered with Return.
  BackgroundProcess program;
  ASSERT_TRUE(prefix.Start(program, m.Windows(uninstaller), {}));
  Desktop desktop(m.session.display.Name());
  WindowBox box;
  ASSERT_TRUE(desktop.FindWindow("Information", milliseconds(60000), box, error)) << error;
  bool ended = false;
  for (int attempt = 0; attempt < 20 && !ended; ++attempt) {
    ASSERT_TRUE(desktop.Keys(box.x + box.width / 2, box.y + box.height / 2, "Return", error)) << error;
    ended = program.Wait(milliseconds(3000));
  }
  ASSERT_TRUE(program.Wait(milliseconds(60000))) << "zr415unnt did not end";
  EXPECT_EQ(program.ExitCode(), 0);
  ASSERT_TRUE(prefix.WaitForServer());

  // What zr415unnt removes is gone.
  const std::set<std::string> keysAfter = RegistryKeys(m.Hive());
  const std::set<std::string> filesAfter = FilesBelow(prefix.DriveC());
  EXPECT_EQ(CameraDevices(m.Hive()).size(), 0u);
  EXPECT_FALSE(HasRegistryKey(keysAfter, kUninstallKey));
  // On 64-bit Windows zr415unnt also takes the 32-bit decompressor from SysWOW64.
  for (const auto& [image, where] : placed) {
    if (where != uninstaller) {
      EXPECT_FALSE(FileExists(m.Windows(where))) << where << " is still there";
    }
  }
  EXPECT_FALSE(FileExists(m.Windows(copiedPnf))) << copiedPnf << " is still there";
  // Nothing that was there before the installation is gone.
  EXPECT_EQ(KeysGone(keysBefore, keysAfter), std::vector<std::string>{});
  EXPECT_EQ(Minus(filesBefore, filesAfter), std::vector<std::string>{});

  // What the installation added and the uninstall leaves behind.
  std::ostringstream left;
  for (const std::string& k : Minus(keysAfter, m.pristineKeys)) {
    if (keysInstalled.count(k) != 0) left << "  key HKLM\\" << k << "\n";
  }
  for (const std::string& f : Minus(filesAfter, m.pristineFiles)) {
    std::string path = f;
    std::replace(path.begin(), path.end(), '/', '\\');
    if (filesInstalled.count(f) != 0) left << "  file C:\\" << path << "\n";
  }
  for (const std::string& key : {kDrivers32, kDriversDesc}) {
    for (const auto& [name, value] : RegistryValues(m.Hive(), key)) {
      if (name == "vidc.kwj6" || name == "zr415dec.dll") left << "  value HKLM\\" << key << " " << name << "\n";
    }
  }
  std::printf("left behind by the uninstall (%s, %s):\n%s", p.platform.c_str(), windowsVersion.c_str(),
              left.str().c_str());
  ASSERT_TRUE(WriteFile(folder + "/left_behind_" + p.platform + "_" + windowsVersion + ".txt", left.str()));
  RemoveTree(p.folder);
}

// Each architecture's package in a prefix of its own architecture, under two Windows versions.
TEST(PackageCycleOnWine, InstallUseAndUninstallOnEachArchitecture) {
  for (const Package& p : {Amd64(), X86()}) {
    SCOPED_TRACE(p.platform);
    Machine m;
    std::string error;
    ASSERT_TRUE(m.Start(p.prefix, error)) << error;
    for (const char* version : {"win2k", "win7"}) {
      SCOPED_TRACE(version);
      ASSERT_NO_FATAL_FAILURE(Cycle(m, p, version));
    }
  }
}

// Windows 98 keeps the INF of a driver installed from a vendor disk as oem<N>.inf (Wine's SetupAPI
// keeps the file's own name); unKW415 marks the camera's one.
TEST(PackageCycleOnWine, Win9xUninstallerMarksTheCopiedInf) {
  Machine m;
  std::string error;
  ASSERT_TRUE(m.Start(WineArch::kWin32, error)) << error;
  ASSERT_TRUE(m.session.prefix.SetWindowsVersion("win98", error)) << error;
  const Package p = X86();
  int n = 0;
  while (FileExists(m.Windows("inf/oem" + std::to_string(n) + ".inf"))) ++n;
  const std::string copied = m.Windows("inf/oem" + std::to_string(n) + ".inf");
  const std::string inf = ReadFile(p.folder + "/zr415.inf");
  ASSERT_TRUE(WriteFile(copied, inf));
  ProcessResult r =
      m.session.prefix.Run(p.folder + "/unKW415.exe", {}, [&] { return ReadFile(copied) != inf; });
  ASSERT_TRUE(r.started && !r.timedOut);
  EXPECT_EQ(r.exitCode, 1);
  std::string marked = ReadFile(copied);
  ASSERT_EQ(marked.size(), inf.size() + 5);
  EXPECT_TRUE(marked.substr(0, inf.size()) == inf);
  EXPECT_EQ(marked.substr(inf.size() + 1), ";;;;");
}

}  // namespace
}  // namespace wine_harness
