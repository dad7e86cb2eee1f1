// zr415unnt run through its WinMain against prepared systems: Windows 2000 and other NT
// versions, INF files in both INF folders, the installed files, device instances and keys.
#include <windows.h>
#include <setupapi.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "advapi32/testing.h"
#include "setupapi/testing.h"
#include "tests/uninstall/system_drive.h"
#include "win32/sandbox.h"
#include "win32/testing.h"

namespace uninstall_tests {
namespace {

const std::string kVid = ZR415_USB_VENDOR_ID;  // as the build gives them (capitals)
const std::string kPid = ZR415_USB_PRODUCT_ID;
const std::string kHardwareId = "USB\\VID_" + kVid + "&PID_" + kPid;

constexpr GUID kUsbClass = {0x36FC9E60, 0xC465, 0x11CF, {0x80, 0x56, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
constexpr GUID kImageClass = {0x6BDD1FC6, 0x810F, 0x11D0, {0xBE, 0xC7, 0x08, 0x00, 0x2B, 0xE2, 0x09, 0x2F}};
constexpr GUID kOtherClass = {0x4D36E96C, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};

const char* const kDescriptions[] = {
    "Orvello2 4 za 1 Divezuz Ozovid",
    "Orvello2 4 za 1 Divezuz Ozovid(Bulk)",
    "Orvello2 4 za 1 Divezuz Ozovid(composite)",
};
const std::string kUninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Orvello2";
const std::string kDeviceKeys[] = {
    "ENUM\\USB\\VID_" + kVid + "&PID_" + kPid + "&MI_00",
    "ENUM\\USB\\VID_" + kVid + "&PID_" + kPid + "&MI_01",
    "ENUM\\USB\\VID_" + kVid + "&PID_" + kPid,
};

// The installed files with the host folder each is in, given the system folder's name.
struct Installed {
  std::string name;
  std::string where;  // "twain", "sys", "inf", "windir-system"
};
const std::vector<Installed> kInstalled = {
    {"ZR415avi.ax", "twain"},  {"Quadle.dll", "twain"},    {"Mernic.dll", "twain"},    {"ZR415DEP.dll", "twain"},
    {"ZR415Sna.dll", "twain"}, {"ZR415Mkr.exe", "twain"},  {"ZR415Ctl.dll", "twain"},  {"ZR415Twn.ds", "twain"},
    {"ZR415UI.dll", "twain"},  {"ZR415Cap.dll", "twain"},  {"ZR415Twn.pro", "twain"},  {"ZR415Twn.loc", "twain"},
    {"ZR415if.dll", "sys"},    {"ZR415DNL.dll", "sys"},    {"ZR415GRA.dll", "sys"},    {"ZR415JPG.dll", "sys"},
    {"ZR415api.dll", "sys"},   {"Tolvex.dll", "sys"},      {"ZR415sti.dll", "sys"},    {"ZR415vex.dll", "sys"},
    {"ZR415vex.pro", "sys"},   {"ZR415vex.loc", "sys"},    {"ZR415dex.ax", "sys"},     {"ZR415dex.inf", "inf"},
    {"ZR415.sys", "windir-system"}, {"ZR415cmd.sys", "windir-system"}, {"ZR415dec.dll", "sys"},
    {"ZR415WIA.DLL", "sys"},   {"ZR415Mnu.DLL", "sys"},    {"ZR415Mnu.LOC", "sys"},    {"ZR415DLD.DLL", "sys"},
    {"ZR415DLD.LOC", "sys"},
};

std::string Inf(const std::string& manufacturer, const std::string& models) {
  return "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Image\r\n\r\n" + manufacturer + "\r\n" + models +
         "\r\n[Strings]\r\nKW=\"KW\"\r\n";
}

const std::string kCameraInf = Inf("[Manufacturer]\r\n%KW%=KW.Models",
                                   "[KW.Models]\r\n%Cam%=Cam.Install," + kHardwareId + "&MI_00");

class NtUninstaller : public SystemDrive {
 protected:
  void SetUp() override {
    SystemDrive::SetUp();
    advapi32_testing::ResetRegistry();
    setupapi_testing::ResetDevices();
    MakeFolder("WINNT/INF");
  }
  void TearDown() override {
    EXPECT_EQ(setupapi_testing::OpenDeviceInfoLists(), 0u);
    EXPECT_EQ(advapi32_testing::OpenKeyHandles(), 0u);
    advapi32_testing::ResetRegistry();
    setupapi_testing::ResetDevices();
    SystemDrive::TearDown();
  }

  static void UseWindows2000() { win32_testing::SetWindowsVersion(VER_PLATFORM_WIN32_NT, 5, 0, 2195); }

  static int Run(const std::string& commandLine) {
    std::string line = commandLine;
    return WinMain(nullptr, nullptr, line.data(), SW_SHOWDEFAULT);
  }

  static void CreateKey(const std::string& path) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  static bool HasKey(const std::string& path) { return advapi32_testing::KeyExists(HKEY_LOCAL_MACHINE, path); }

  static DWORD AddDevice(const GUID& cls, const char* description) {
    setupapi_testing::Device d;
    d.classGuid = cls;
    if (description) d.description = description;
    return setupapi_testing::AddDevice(d);
  }

  // Host path of an installed file for a system folder called systemFolder.
  static std::string InstalledPath(const Installed& f, const std::string& windows, const std::string& systemFolder) {
    if (f.where == "twain") return windows + "/Twain_32/KW/ZR415/" + f.name;
    if (f.where == "sys") return windows + "/" + systemFolder + "/" + f.name;
    if (f.where == "inf") return windows + "/INF/" + f.name;
    return windows + "/system/" + f.name;
  }

  static void ExpectRestartMessage() {
    const auto& calls = win32_testing::MessageBoxCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].window, nullptr);
    EXPECT_EQ(calls[0].text, "Please restart your computer!");
    EXPECT_EQ(calls[0].caption, "Information");
    EXPECT_EQ(calls[0].type, static_cast<unsigned>(MB_ICONINFORMATION));
  }
};

// The INF files of a prepared system: what each one holds and whether it must go.
struct InfFile {
  std::string path;
  std::string content;
  bool removed;
};

std::vector<InfFile> PreparedInfs() {
  return {
      // The camera's ids in capitals, in the second model line: removed with its PNF.
      {"WINNT/INF/oem3.inf", Inf("[Manufacturer]\r\n%KW%=KW.Models",
                                 "[KW.Models]\r\n%Other%=Other," "USB\\VID_1111&PID_2222\r\n%Cam%=Cam," + kHardwareId),
       true},
      {"WINNT/INF/oem3.PNF", "compiled", true},
      // Another camera: left alone.
      {"WINNT/INF/oem1.inf", Inf("[Manufacturer]\r\n%KW%=KW.Models", "[KW.Models]\r\n%Cam%=Cam,USB\\VID_1111&PID_2222"),
       false},
      {"WINNT/INF/oem1.pnf", "compiled", false},
      // The camera only in a comment line of the model section: left alone.
      {"WINNT/INF/oem2.inf",
       Inf("[Manufacturer]\r\n%KW%=KW.Models", "[KW.Models]\r\n;%Cam%=Cam," + kHardwareId + "\r\n%X%=X,USB\\VID_1"),
       false},
      // No [Manufacturer] section: left alone even though a section names the camera.
      {"WINNT/INF/oem4.inf", Inf("[Makers]\r\n%KW%=KW.Models", "[KW.Models]\r\n%Cam%=Cam," + kHardwareId), false},
      // A commented manufacturer line is not followed; the next one is.
      {"WINNT/INF/Camera.INF",
       Inf("[Manufacturer]\r\n;%Old%=Old.Models\r\n%KW%=KW.Models\r\n[Old.Models]\r\n%Old%=Old,USB\\VID_1",
           "[KW.Models]\r\n%Cam%=Cam," + kHardwareId + "&MI_01"),
       true},
      {"WINNT/INF/camera.pnf", "compiled", true},
      // Second folder, matched the same way (PNF missing there).
      {"WINNT/INF/OTHER/KW415.inf", kCameraInf, true},
      // A Unicode INF is read as its text.
      {"WINNT/INF/OTHER/oem12.inf", Utf16File(kCameraInf), true},
      {"WINNT/INF/OTHER/oem12.pnf", "compiled", true},
      {"WINNT/INF/OTHER/other.inf", Inf("[Manufacturer]\r\n%KW%=KW.Models", "[KW.Models]\r\n%Cam%=Cam,USB\\VID_2"),
       false},
      // Not an INF name.
      {"WINNT/INF/notes.txt", kCameraInf, false},
  };
}

struct VersionCase {
  const char* name;
  DWORD platform;
  DWORD major;
  DWORD minor;
  win32_testing::Bitness bitness;
  bool setupApi;  // devices through SetupAPI and the system folder System32 (NT 5.0 on)
};

void PrintTo(const VersionCase& v, std::ostream* os) { *os << v.name; }

class NtFullRemoval : public NtUninstaller, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(NtFullRemoval, RemovesExactlyTheCameraSoftware) {
  const VersionCase& v = GetParam();
  win32_testing::SetWindowsVersion(v.platform, v.major, v.minor, 1234);
  win32_testing::SetBitness(v.bitness);
  // Where the system-folder files are installed; 64-bit Windows has them in System32 for 64-bit
  // programs and in SysWOW64 for 32-bit ones, and both copies must go, whichever the uninstaller is.
  std::vector<std::string> systemFolders = {v.setupApi ? "System32" : "system"};
  if (v.bitness != win32_testing::Bitness::k32BitWindows) systemFolders.push_back("SysWOW64");
  const std::string wrongSystemFolder = v.setupApi ? "system" : "System32";

  std::set<std::string> expectedLeft;
  for (const InfFile& f : PreparedInfs()) {
    Put(f.path, f.content);
    if (!f.removed) expectedLeft.insert(f.path);
  }
  // Every installed file but two, in the right folders, and each also in the wrong system folder.
  for (std::size_t i = 0; i < kInstalled.size(); ++i) {
    if (i == 4 || i == 20) continue;
    for (const std::string& systemFolder : systemFolders) Put(InstalledPath(kInstalled[i], "WINNT", systemFolder), "x");
    if (kInstalled[i].where == "sys") {
      const std::string decoy = InstalledPath(kInstalled[i], "WINNT", wrongSystemFolder);
      Put(decoy, "x");
      expectedLeft.insert(decoy);
    }
  }
  for (const char* neighbour : {"WINNT/System32/drivers/keep.sys", "WINNT/System32/keep.dll", "WINNT/SysWOW64/keep.dll"}) {
    Put(neighbour, "x");
    expectedLeft.insert(neighbour);
  }

  for (const std::string& key : kDeviceKeys) CreateKey(key);
  CreateKey(kDeviceKeys[0] + "\\6&2F1A&0&0000");  // an instance below the first key
  CreateKey(kUninstallKey);
  CreateKey("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Other");

  std::vector<DWORD> removed, kept;
  for (const char* d : kDescriptions) removed.push_back(AddDevice(kUsbClass, d));
  removed.push_back(AddDevice(kImageClass, kDescriptions[0]));
  kept.push_back(AddDevice(kUsbClass, "orvello2 4 za 1 divezuz ozovid"));        // differs in case only
  kept.push_back(AddDevice(kImageClass, "Orvello2 4 za 1 Divezuz Ozovid(BULK)"));  // differs in case only
  kept.push_back(AddDevice(kUsbClass, "Orvello2 4 za 1 Divezuz Ozovid "));
  kept.push_back(AddDevice(kUsbClass, nullptr));
  kept.push_back(AddDevice(kOtherClass, kDescriptions[1]));  // not one of the two classes

  EXPECT_EQ(Run(""), 0);

  const std::vector<std::string> files = AllFiles();
  EXPECT_EQ(std::set<std::string>(files.begin(), files.end()), expectedLeft);
  EXPECT_FALSE(HasKey(kUninstallKey));
  EXPECT_TRUE(HasKey("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Other"));
  if (v.setupApi) {
    for (DWORD d : removed) EXPECT_TRUE(setupapi_testing::DeviceRemoved(d)) << d;
    for (const std::string& key : kDeviceKeys) EXPECT_TRUE(HasKey(key)) << key;
  } else {
    for (DWORD d : removed) EXPECT_FALSE(setupapi_testing::DeviceRemoved(d)) << d;
    EXPECT_TRUE(HasKey(kDeviceKeys[0])) << "a key with subkeys stays on NT";
    EXPECT_FALSE(HasKey(kDeviceKeys[1]));
    EXPECT_FALSE(HasKey(kDeviceKeys[2]));
    EXPECT_TRUE(HasKey("ENUM\\USB"));
  }
  for (DWORD d : kept) EXPECT_FALSE(setupapi_testing::DeviceRemoved(d)) << d;
  EXPECT_FALSE(win32_testing::Wow64RedirectionOff()) << "the thread's redirection is put back";
  ExpectRestartMessage();
}

constexpr DWORD kNt = VER_PLATFORM_WIN32_NT;
constexpr auto k32 = win32_testing::Bitness::k32BitWindows;
constexpr auto kWow64 = win32_testing::Bitness::k32BitProgramOn64BitWindows;
constexpr auto k64 = win32_testing::Bitness::k64BitProgramOn64BitWindows;
INSTANTIATE_TEST_SUITE_P(Versions, NtFullRemoval,
                         ::testing::Values(VersionCase{"Windows2000", kNt, 5, 0, k32, true},
                                           VersionCase{"NT4", kNt, 4, 0, k32, false},
                                           VersionCase{"Windows98", VER_PLATFORM_WIN32_WINDOWS, 4, 10, k32, false},
                                           VersionCase{"WindowsXP", kNt, 5, 1, k32, true},
                                           VersionCase{"Windows7", kNt, 6, 1, k32, true},
                                           VersionCase{"Windows10", kNt, 10, 0, k32, true},
                                           VersionCase{"WindowsXPx64Wow64", kNt, 5, 2, kWow64, true},
                                           VersionCase{"Windows7x64Wow64", kNt, 6, 1, kWow64, true},
                                           VersionCase{"WindowsXPx64Native", kNt, 5, 2, k64, true},
                                           VersionCase{"Windows10x64Native", kNt, 10, 0, k64, true}),
                         [](const ::testing::TestParamInfo<VersionCase>& info) { return info.param.name; });

TEST_F(NtUninstaller, WithoutTheRedirectionFunctionsOnlyThe32BitSystemFolderIsReached) {
  // 64-bit Windows whose kernel32 has IsWow64Process but not the redirection functions (NT 5.1,
  // the 64-bit XP for Itanium): the native folder cannot be reached, the rest goes as usual.
  win32_testing::SetWindowsVersion(VER_PLATFORM_WIN32_NT, 5, 1, 2600);
  win32_testing::SetBitness(win32_testing::Bitness::k32BitProgramOn64BitWindows);
  ASSERT_NE(GetProcAddress(GetModuleHandleA("kernel32.dll"), "IsWow64Process"), nullptr);
  ASSERT_EQ(GetProcAddress(GetModuleHandleA("kernel32.dll"), "Wow64DisableWow64FsRedirection"), nullptr);
  Put("WINNT/System32/ZR415dec.dll", "x");
  Put("WINNT/SysWOW64/ZR415dec.dll", "x");
  Put("WINNT/Twain_32/KW/ZR415/ZR415UI.dll", "x");
  const DWORD camera = AddDevice(kImageClass, kDescriptions[0]);
  EXPECT_EQ(Run(""), 0);
  EXPECT_EQ(AllFiles(), std::vector<std::string>{"WINNT/System32/ZR415dec.dll"});
  EXPECT_TRUE(setupapi_testing::DeviceRemoved(camera));
  ExpectRestartMessage();
}

TEST_F(NtUninstaller, AnEmptySystemEndsNormallyWithTheRestartMessage) {
  UseWindows2000();
  EXPECT_EQ(Run(""), 0);
  EXPECT_TRUE(AllFiles().empty());
  ExpectRestartMessage();
}

TEST_F(NtUninstaller, InstallAnywhereInTheCommandLineSelectsTheInfCleanUpOnly) {
  struct Case {
    const char* commandLine;
    bool infOnly;
  };
  const Case cases[] = {
      {"/INSTALL", true}, {"reinstall", true}, {"-q InStAlL now", true}, {"xinstallx", true},
      {"", false},        {"/uninstal", false}, {"inst all", false},     {"/remove", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commandLine);
    UseWindows2000();
    win32_testing::ResetMessageBoxCalls();
    advapi32_testing::ResetRegistry();
    setupapi_testing::ResetDevices();
    Put("WINNT/INF/oem9.inf", kCameraInf);
    Put("WINNT/INF/oem9.pnf", "compiled");
    Put("WINNT/System32/ZR415dec.dll", "x");
    Put("WINNT/system/ZR415.sys", "x");
    CreateKey(kUninstallKey);
    const DWORD device = AddDevice(kUsbClass, kDescriptions[0]);

    EXPECT_EQ(Run(c.commandLine), 0);
    EXPECT_FALSE(Has("WINNT\\INF\\oem9.inf"));
    EXPECT_FALSE(Has("WINNT\\INF\\oem9.pnf"));
    EXPECT_EQ(Has("WINNT\\System32\\ZR415dec.dll"), c.infOnly);
    EXPECT_EQ(Has("WINNT\\system\\ZR415.sys"), c.infOnly);
    EXPECT_EQ(HasKey(kUninstallKey), c.infOnly);
    EXPECT_EQ(setupapi_testing::DeviceRemoved(device), !c.infOnly);
    EXPECT_EQ(win32_testing::MessageBoxCalls().size(), c.infOnly ? 0u : 1u);
  }
}

TEST_F(NtUninstaller, TheOtherFolderIsSearchedOnlyWhenTheInfFolderHasInfFiles) {
  Put("WINNT/INF/OTHER/cam.inf", kCameraInf);
  Put("WINNT/INF/readme.txt", "no INF here");
  EXPECT_EQ(Run("install"), 0);
  EXPECT_TRUE(Has("WINNT\\INF\\OTHER\\cam.inf"));
  Put("WINNT/INF/unrelated.inf", "[Version]\r\n");
  EXPECT_EQ(Run("install"), 0);
  EXPECT_FALSE(Has("WINNT\\INF\\OTHER\\cam.inf"));
  EXPECT_TRUE(Has("WINNT\\INF\\unrelated.inf"));
}

TEST_F(NtUninstaller, AnEmptyModelSectionEndsTheFile) {
  // The first manufacturer's models are missing, so the second manufacturer is never read.
  Put("WINNT/INF/oem5.inf", Inf("[Manufacturer]\r\n%A%=Missing.Models\r\n%KW%=KW.Models",
                                "[KW.Models]\r\n%Cam%=Cam," + kHardwareId));
  // Here the first manufacturer's models exist but do not name the camera: the second is read.
  Put("WINNT/INF/oem6.inf", Inf("[Manufacturer]\r\n%A%=A.Models\r\n%KW%=KW.Models\r\n[A.Models]\r\n%A%=A,USB\\VID_9",
                                "[KW.Models]\r\n%Cam%=Cam," + kHardwareId));
  EXPECT_EQ(Run("install"), 0);
  EXPECT_TRUE(Has("WINNT\\INF\\oem5.inf"));
  EXPECT_FALSE(Has("WINNT\\INF\\oem6.inf"));
}

TEST_F(NtUninstaller, ACutManufacturerLineNeverNamesAnotherSection) {
  // The [Manufacturer] section outgrows the 1024-byte buffer; its last line is cut to
  // "%M%=Cam", and a section [Cam] that names the camera exists. The real section
  // [CamModelsXYZ] does not name it, so the file must stay.
  const std::string filler = ";" + std::string(1013, 'x');
  Put("WINNT/INF/oem7.inf", Inf("[Manufacturer]\r\n" + filler + "\r\n%M%=CamModelsXYZ",
                                "[CamModelsXYZ]\r\n%A%=A,USB\\VID_9\r\n[Cam]\r\n%Cam%=Cam," + kHardwareId));
  // Control: the same file with a short [Manufacturer] section naming [Cam] goes.
  Put("WINNT/INF/oem8.inf", Inf("[Manufacturer]\r\n%M%=Cam", "[Cam]\r\n%Cam%=Cam," + kHardwareId));
  EXPECT_EQ(Run("install"), 0);
  EXPECT_TRUE(Has("WINNT\\INF\\oem7.inf"));
  EXPECT_FALSE(Has("WINNT\\INF\\oem8.inf"));
}

TEST_F(NtUninstaller, ThePnfTwinIsNamedAfterTheFileNotTheFolder) {
  // A Windows folder whose name holds ".inf": the twin of C:\W.INFO\INF\oem1.inf is
  // c:\w.info\inf\oem1.pnf, never c:\w.pnfo\inf\oem1.inf.
  win32_testing::SetWindowsDirectory("C:\\W.INFO");
  Put("W.INFO/INF/oem1.inf", kCameraInf);
  Put("W.INFO/INF/oem1.pnf", "compiled");
  Put("W.PNFO/INF/oem1.inf", "someone else's file");
  EXPECT_EQ(Run("install"), 0);
  EXPECT_FALSE(Has("W.INFO\\INF\\oem1.inf"));
  EXPECT_FALSE(Has("W.INFO\\INF\\oem1.pnf"));
  EXPECT_TRUE(Has("W.PNFO\\INF\\oem1.inf"));
}

TEST_F(NtUninstaller, AVeryLongWindowsFolderOverflowsNothing) {
  // With this Windows folder, "<Windows>\Twain_32\KW\ZR415\" + a 12-character name is 260
  // characters, one too many for the 260-byte buffer; cut short it would name ZR415Twn.lo.
  // Every path here is also beyond the 127 characters the existence test (OpenFile) can hold,
  // so, as on Windows, nothing in this tree is deleted: the run must still end normally.
  UseWindows2000();
  const std::string windows = std::string(226, 'L');
  win32_testing::SetWindowsDirectory("C:\\" + windows);
  const std::string twain = windows + "/Twain_32/KW/ZR415/";
  Put(twain + "ZR415Twn.ds", "x");
  Put(twain + "ZR415Twn.lo", "x");
  Put(twain + "ZR415Twn.loc", "x");
  Put(windows + "/System32/ZR415dec.dll", "x");
  Put(windows + "/INF/oem1.inf", kCameraInf);
  const std::vector<std::string> before = AllFiles();
  EXPECT_EQ(Run(""), 0);
  EXPECT_EQ(AllFiles(), before);
  ExpectRestartMessage();
}

TEST_F(NtUninstaller, DeviceRemovalStopsWhenAClassListCannotBeHad) {
  struct Case {
    const GUID* failing;
    bool usbRemoved;
    bool imageRemoved;
  };
  const Case cases[] = {{&kUsbClass, false, false}, {&kImageClass, true, false}};
  for (const Case& c : cases) {
    UseWindows2000();
    setupapi_testing::ResetDevices();
    const DWORD usb = AddDevice(kUsbClass, kDescriptions[2]);
    const DWORD image = AddDevice(kImageClass, kDescriptions[2]);
    setupapi_testing::FailClassDevs(*c.failing, ERROR_INVALID_PARAMETER);
    EXPECT_EQ(Run(""), 0);
    EXPECT_EQ(setupapi_testing::DeviceRemoved(usb), c.usbRemoved);
    EXPECT_EQ(setupapi_testing::DeviceRemoved(image), c.imageRemoved);
  }
  EXPECT_EQ(win32_testing::MessageBoxCalls().size(), 2u);
}

TEST_F(NtUninstaller, ADescriptionWithoutMemoryToReadItIntoLeavesTheDevice) {
  UseWindows2000();
  const DWORD camera = AddDevice(kUsbClass, kDescriptions[0]);
  Put("WINNT/System32/ZR415dec.dll", "x");
  win32_testing::FailLocalAllocAfter(0);
  EXPECT_EQ(Run(""), 0);
  win32_testing::FailLocalAllocAfter(-1);
  EXPECT_FALSE(setupapi_testing::DeviceRemoved(camera));
  EXPECT_FALSE(Has("WINNT\\System32\\ZR415dec.dll")) << "the removal goes on after the device";
  ExpectRestartMessage();
}

TEST_F(NtUninstaller, LongDeviceDescriptionsAreReadWhole) {
  UseWindows2000();
  const std::string longText(5000, 'D');
  const DWORD longDevice = AddDevice(kImageClass, longText.c_str());
  const DWORD camera = AddDevice(kImageClass, kDescriptions[1]);
  EXPECT_EQ(Run(""), 0);
  EXPECT_FALSE(setupapi_testing::DeviceRemoved(longDevice));
  EXPECT_TRUE(setupapi_testing::DeviceRemoved(camera));
}

}  // namespace
}  // namespace uninstall_tests
