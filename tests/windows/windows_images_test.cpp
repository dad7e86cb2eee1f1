// The four Windows images of both cross builds (x86-64 and i686) as they were made, read with
// the tool chain's objdump, nm and windres: subsystem, versions, entry point, exports, imported
// modules and functions, and the decompressor's dialog resource.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/windows/harness/environment.h"
#include "tests/windows/harness/process.h"

namespace wine_harness {
namespace {

std::string Tool(const std::string& name) {
  std::string objdump = ZR_OBJDUMP;
  return objdump.substr(0, objdump.rfind("objdump")) + name;
}

std::string RunTool(const std::vector<std::string>& argv) {
  ProcessOptions options;
  options.timeout = std::chrono::milliseconds(60000);
  ProcessResult r = RunProcess(argv, options);
  EXPECT_EQ(r.exitCode, 0) << argv[0] << ": " << r.errors;
  return r.output;
}

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r");
  size_t b = s.find_last_not_of(" \t\r");
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// What objdump -p tells of a PE image.
struct Image {
  std::map<std::string, std::string> header;                 // "Subsystem" -> "00000001 ..."
  std::map<std::string, std::set<std::string>> imports;      // module (small letters) -> names
  std::set<std::string> exports;
  std::set<std::string> sections;
};

Image ReadImage(const std::string& path) {
  Image image;
  std::istringstream in(RunTool({ZR_OBJDUMP, "-p", path}));
  std::string module;
  bool inExports = false;
  for (std::string line; std::getline(in, line);) {
    std::string t = Trim(line);
    if (t.rfind("DLL Name:", 0) == 0) {
      module = Lower(Trim(t.substr(9)));
      image.imports[module];
      continue;
    }
    if (t.rfind("[Ordinal/Name Pointer] Table", 0) == 0) {
      inExports = true;
      module.clear();
      continue;
    }
    if (t.empty()) {
      inExports = false;
      module.clear();
      continue;
    }
    std::istringstream words(t);
    std::vector<std::string> w;
    for (std::string x; words >> x;) w.push_back(x);
    if (inExports && w.size() >= 3 && w[0] == "[") {
      image.exports.insert(w.back());
    } else if (inExports && w.size() >= 2 && w[0].front() == '[') {
      image.exports.insert(w.back());
    } else if (!module.empty() && w.size() == 3 && w[0] != "vma:") {
      image.imports[module].insert(w[2]);
    } else if (module.empty() && !inExports && w.size() >= 2 && line[0] != '\t' && line[0] != ' ') {
      image.header[w[0]] = t.substr(w[0].size());
    }
  }
  std::istringstream headers(RunTool({ZR_OBJDUMP, "-h", path}));
  for (std::string line; std::getline(headers, line);) {
    std::istringstream words(line);
    std::string index, name;
    if (words >> index >> name && !index.empty() && std::isdigit(static_cast<unsigned char>(index[0]))) {
      image.sections.insert(name);
    }
  }
  return image;
}

std::string HeaderValue(const Image& image, const std::string& field) {
  auto it = image.header.find(field);
  return it == image.header.end() ? "<absent>" : Trim(it->second);
}

// The function names of a module-definition file.
std::set<std::string> DefExports(const std::string& path) {
  std::set<std::string> names;
  std::istringstream in(ReadFile(path));
  bool exports = false;
  for (std::string line; std::getline(in, line);) {
    std::string t = Trim(line.substr(0, line.find(';')));
    if (t.empty()) continue;
    if (t == "EXPORTS") {
      exports = true;
      continue;
    }
    // The 32-bit argument size ("@16") is not part of the exported name.
    if (exports) names.insert(t.substr(0, t.find_first_of(" @")));
  }
  return names;
}

std::set<std::string> ModulesOf(const Image& image) {
  std::set<std::string> modules;
  for (const auto& [module, names] : image.imports) modules.insert(module);
  return modules;
}

// The two cross build trees: the same four images for x86-64 and for i686.
struct Tree {
  const char* name;
  std::string (*file)(const std::string&);
  bool wide;  // PE32+ (64-bit)
};
const Tree kTrees[] = {{"x86-64", MingwFile, true}, {"i686", Mingw32File, false}};

// The oldest systems an image must load on. 64-bit Windows begins with XP x64 / Server 2003 (5.2).
enum System : unsigned { kWin98 = 1, kWin2000 = 2, kX64 = 4 };

// Imported functions and the oldest systems, among those above, whose module exports them.
// Nothing newer may be imported: Windows refuses to load an image whose import it cannot
// resolve (kernel-mode images too).
struct Export {
  const char* module;
  const char* function;
  unsigned systems;
};
constexpr unsigned kAll = kWin98 | kWin2000 | kX64;
constexpr unsigned kNt = kWin2000 | kX64;
const Export kExports[] = {
    // The kernel (ntoskrnl.exe) and the HAL: KeQueryPerformanceCounter is the HAL's before
    // Windows 8. MmCopyMemory (8.1) is looked up at run time, never imported.
    {"hal.dll", "KeQueryPerformanceCounter", kNt},
    {"ntoskrnl.exe", "ExAllocatePoolWithTag", kNt},
    {"ntoskrnl.exe", "ExFreePoolWithTag", kNt},
    {"ntoskrnl.exe", "IoAllocateWorkItem", kNt},
    {"ntoskrnl.exe", "IoCreateSymbolicLink", kNt},
    {"ntoskrnl.exe", "IoDeleteSymbolicLink", kNt},
    {"ntoskrnl.exe", "IoFreeWorkItem", kNt},
    {"ntoskrnl.exe", "IoQueueWorkItem", kNt},
    {"ntoskrnl.exe", "IoRegisterDeviceInterface", kNt},
    {"ntoskrnl.exe", "IoSetDeviceInterfaceState", kNt},
    {"ntoskrnl.exe", "KeDelayExecutionThread", kNt},
    {"ntoskrnl.exe", "KeInitializeEvent", kNt},
    {"ntoskrnl.exe", "KeSetEvent", kNt},
    {"ntoskrnl.exe", "KeWaitForSingleObject", kNt},
    {"ntoskrnl.exe", "MmGetSystemRoutineAddress", kNt},
    {"ntoskrnl.exe", "MmHighestUserAddress", kNt},
    {"ntoskrnl.exe", "RtlAnsiStringToUnicodeString", kNt},
    {"ntoskrnl.exe", "RtlCompareMemory", kNt},
    {"ntoskrnl.exe", "RtlFreeUnicodeString", kNt},
    {"ntoskrnl.exe", "RtlInitAnsiString", kNt},
    {"ntoskrnl.exe", "RtlQueryRegistryValues", kNt},
    {"ntoskrnl.exe", "RtlWriteRegistryValue", kNt},
    {"ntoskrnl.exe", "ZwClose", kNt},
    {"ntoskrnl.exe", "ZwCreateFile", kNt},
    {"ntoskrnl.exe", "ZwWriteFile", kNt},
    {"ntoskrnl.exe", "memcpy", kNt},
    {"ntoskrnl.exe", "memset", kNt},
    // The Stream class driver and the camera library module, which come with the driver.
    {"stream.sys", "StreamClassDeviceNotification", kNt},
    {"stream.sys", "StreamClassStreamNotification", kNt},
    {"zr415cmd.sys", "USBCAMD_AdapterReceivePacket", kNt},
    {"zr415cmd.sys", "USBCAMD_ControlVendorCommand", kNt},
    {"zr415cmd.sys", "USBCAMD_DriverEntry", kNt},
    {"zr415cmd.sys", "USBCAMD_SelectAlternateInterface", kNt},
    // User mode.
    {"advapi32.dll", "RegDeleteKeyA", kAll},
    {"kernel32.dll", "CloseHandle", kAll},
    {"kernel32.dll", "CompareStringA", kAll},
    {"kernel32.dll", "CreateFileA", kAll},
    {"kernel32.dll", "DeleteCriticalSection", kAll},
    {"kernel32.dll", "DeleteFileA", kAll},
    {"kernel32.dll", "EnterCriticalSection", kAll},
    {"kernel32.dll", "FindClose", kAll},
    {"kernel32.dll", "FindFirstFileA", kAll},
    {"kernel32.dll", "FindNextFileA", kAll},
    {"kernel32.dll", "FreeLibrary", kAll},
    {"kernel32.dll", "GetCurrentProcess", kAll},
    {"kernel32.dll", "GetCurrentThreadId", kAll},
    {"kernel32.dll", "GetFileSize", kAll},
    {"kernel32.dll", "GetLastError", kAll},
    {"kernel32.dll", "GetModuleHandleA", kAll},
    {"kernel32.dll", "GetPrivateProfileSectionA", kAll},
    {"kernel32.dll", "GetProcAddress", kAll},
    {"kernel32.dll", "GetStartupInfoA", kAll},
    {"kernel32.dll", "GetVersionExA", kAll},
    {"kernel32.dll", "GetWindowsDirectoryA", kAll},
    {"kernel32.dll", "GlobalAlloc", kAll},
    {"kernel32.dll", "GlobalFree", kAll},
    {"kernel32.dll", "InitializeCriticalSection", kAll},
    {"kernel32.dll", "LeaveCriticalSection", kAll},
    {"kernel32.dll", "LoadLibraryA", kAll},
    {"kernel32.dll", "LocalAlloc", kAll},
    {"kernel32.dll", "LocalFree", kAll},
    {"kernel32.dll", "OpenFile", kAll},
    {"kernel32.dll", "ReadFile", kAll},
    {"kernel32.dll", "SetEndOfFile", kAll},
    {"kernel32.dll", "SetUnhandledExceptionFilter", kAll},
    {"kernel32.dll", "Sleep", kAll},
    {"kernel32.dll", "TlsGetValue", kAll},
    {"kernel32.dll", "VirtualProtect", kAll},
    {"kernel32.dll", "VirtualQuery", kAll},
    {"kernel32.dll", "WideCharToMultiByte", kAll},
    {"kernel32.dll", "WriteFile", kAll},
    {"kernel32.dll", "lstrcatA", kAll},
    {"kernel32.dll", "__C_specific_handler", kX64},
    {"setupapi.dll", "SetupDiDestroyDeviceInfoList", kAll},
    {"setupapi.dll", "SetupDiEnumDeviceInfo", kAll},
    {"setupapi.dll", "SetupDiGetClassDevsA", kAll},
    {"setupapi.dll", "SetupDiGetDeviceRegistryPropertyA", kAll},
    {"setupapi.dll", "SetupDiRemoveDevice", kAll},
    {"user32.dll", "DialogBoxParamA", kAll},
    {"user32.dll", "EndDialog", kAll},
    {"user32.dll", "GetDlgCtrlID", kAll},
    {"user32.dll", "GetDlgItem", kAll},
    {"user32.dll", "GetScrollPos", kAll},
    {"user32.dll", "MessageBoxA", kAll},
    {"user32.dll", "SetDlgItemTextA", kAll},
    {"user32.dll", "SetScrollPos", kAll},
    {"user32.dll", "SetScrollRange", kAll},
    {"user32.dll", "wsprintfA", kAll},
    {"winmm.dll", "DefDriverProc", kAll},
    // The C run-time DLL of Windows 98, NT 4 and later; the 64-bit one names some data by
    // functions of its own.
    {"msvcrt.dll", "__getmainargs", kAll},
    {"msvcrt.dll", "__initenv", kAll},
    {"msvcrt.dll", "__p__acmdln", kAll},
    {"msvcrt.dll", "__p__commode", kAll},
    {"msvcrt.dll", "__p__fmode", kAll},
    {"msvcrt.dll", "__set_app_type", kAll},
    {"msvcrt.dll", "__setusermatherr", kAll},
    {"msvcrt.dll", "_acmdln", kAll},
    {"msvcrt.dll", "_amsg_exit", kAll},
    {"msvcrt.dll", "_cexit", kAll},
    {"msvcrt.dll", "_commode", kAll},
    {"msvcrt.dll", "_errno", kAll},
    {"msvcrt.dll", "_fmode", kAll},
    {"msvcrt.dll", "_initterm", kAll},
    {"msvcrt.dll", "_iob", kAll},
    {"msvcrt.dll", "_lock", kAll},
    {"msvcrt.dll", "_onexit", kAll},
    {"msvcrt.dll", "_unlock", kAll},
    {"msvcrt.dll", "__iob_func", kX64},
    {"msvcrt.dll", "abort", kAll},
    {"msvcrt.dll", "calloc", kAll},
    {"msvcrt.dll", "exit", kAll},
    {"msvcrt.dll", "fprintf", kAll},
    {"msvcrt.dll", "free", kAll},
    {"msvcrt.dll", "fwrite", kAll},
    {"msvcrt.dll", "malloc", kAll},
    {"msvcrt.dll", "memcpy", kAll},
    {"msvcrt.dll", "memset", kAll},
    {"msvcrt.dll", "realloc", kAll},
    {"msvcrt.dll", "signal", kAll},
    {"msvcrt.dll", "strlen", kAll},
    {"msvcrt.dll", "strncmp", kAll},
    {"msvcrt.dll", "vfprintf", kAll},
};

// Each image of each tree: the systems it must load on, and the versions its header states
// (system and subsystem: 4.0 for what runs on Windows 9x, at most 5.0 for Windows 2000).
struct Target {
  const char* image;
  unsigned systems32;
  const char* version32;
};
const Target kTargets[] = {
    {"images/zr415.sys", kWin2000, "5.0"},
    {"images/zr415dec.dll", kWin98 | kWin2000, "4.0"},
    {"images/zr415unnt.exe", kWin2000, "5.0"},
    {"images/unKW415.exe", kWin98, "4.0"},
};

std::string Version(const Image& image, const char* major, const char* minor) {
  return HeaderValue(image, major) + "." + HeaderValue(image, minor);
}

TEST(WindowsImages, DriverIsANativeImageEnteredAtDriverEntry) {
  for (const Tree& tree : kTrees) {
    SCOPED_TRACE(tree.name);
    std::string sys = tree.file("images/zr415.sys");
    Image image = ReadImage(sys);
    EXPECT_EQ(HeaderValue(image, "Subsystem").substr(0, 8), "00000001") << "native subsystem";
    EXPECT_EQ(HeaderValue(image, "Magic").substr(0, 4), tree.wide ? "020b" : "010b");
    // The entry point is DriverEntry, NTAPI: on i686 a __stdcall function of 8 bytes of arguments.
    const std::string entryName = tree.wide ? "DriverEntry" : "_DriverEntry@8";
    std::istringstream symbols(RunTool({Tool("nm"), sys}));
    unsigned long long driverEntry = 0;
    for (std::string line; std::getline(symbols, line);) {
      std::istringstream w(line);
      std::string address, kind, name;
      if (w >> address >> kind >> name && name == entryName) driverEntry = std::stoull(address, nullptr, 16);
    }
    ASSERT_NE(driverEntry, 0u) << "no " << entryName << " in the image";
    unsigned long long base = std::stoull(HeaderValue(image, "ImageBase"), nullptr, 16);
    unsigned long long entry = std::stoull(HeaderValue(image, "AddressOfEntryPoint"), nullptr, 16);
    EXPECT_EQ(entry, driverEntry - base);
    // A driver is loaded anywhere in system space: it must carry its relocations.
    EXPECT_EQ(image.sections.count(".reloc"), 1u);
    EXPECT_TRUE(image.exports.empty()) << "the driver exports nothing";
  }
}

TEST(WindowsImages, DriverImportsTheKernelTheHalAndExactlyTheFunctionsOfItsModuleDefinitions) {
  for (const Tree& tree : kTrees) {
    SCOPED_TRACE(tree.name);
    Image image = ReadImage(tree.file("images/zr415.sys"));
    // Nothing but the kernel, the HAL, the Stream class driver and the camera library: no C or
    // C++ run-time library, so the decoder and driver code is freestanding.
    EXPECT_EQ(ModulesOf(image), (std::set<std::string>{"hal.dll", "ntoskrnl.exe", "stream.sys", "zr415cmd.sys"}));
    for (const auto& [module, def] : std::map<std::string, std::string>{
             {"stream.sys", "platform/windows/stream.def"}, {"zr415cmd.sys", "platform/windows/zr415cmd.def"}}) {
      // Every listed function is used (no stale entry) and every used one is listed.
      EXPECT_EQ(image.imports[module], DefExports(SourceFile(def))) << module << " against " << def;
    }
    EXPECT_EQ(image.imports["hal.dll"], (std::set<std::string>{"KeQueryPerformanceCounter"}));
    EXPECT_EQ(image.imports["ntoskrnl.exe"].count("MmCopyMemory"), 0u);
    EXPECT_EQ(image.imports["ntoskrnl.exe"].count("KeQueryPerformanceCounter"), 0u);
  }
}

// The YMM registers are extended state that kernel-mode code may not use without saving it: no
// instruction of the driver names one, while the decompressor carries its AVX2 forms (chosen at
// run time), which shows the disassembly would name them.
TEST(WindowsImages, OnlyTheDecompressorHoldsInstructionsOnYmmRegisters) {
  for (const Tree& tree : kTrees) {
    SCOPED_TRACE(tree.name);
    const std::string driver = RunTool({ZR_OBJDUMP, "-d", tree.file("images/zr415.sys")});
    EXPECT_NE(driver.find("DriverEntry"), std::string::npos) << "no disassembly of the driver";
    EXPECT_EQ(driver.find("%ymm"), std::string::npos);
    EXPECT_EQ(driver.find("%zmm"), std::string::npos);
    const std::string decompressor = RunTool({ZR_OBJDUMP, "-d", tree.file("images/zr415dec.dll")});
    EXPECT_NE(decompressor.find("%ymm"), std::string::npos);
  }
}

// The 32-bit import libraries of the Stream class driver and the camera library carry the
// argument sizes of the published prototypes; the driver's objects refer to exactly those
// names, so a declaration without NTAPI (a __cdecl call) would not have linked.
TEST(WindowsImages, DriverOn32BitCallsTheCameraLibraryAsStdcallWithThePublishedArgumentSizes) {
  std::istringstream symbols(RunTool({Tool("nm"), Mingw32File("images/zr415.sys")}));
  std::set<std::string> imports;
  for (std::string line; std::getline(symbols, line);) {
    std::istringstream w(line);
    std::string address, kind, name;
    if (w >> address >> kind >> name && kind == "I" && name.rfind("__imp__USBCAMD_", 0) == 0) {
      imports.insert(name.substr(7));
    }
  }
  EXPECT_EQ(imports, (std::set<std::string>{"USBCAMD_AdapterReceivePacket@16", "USBCAMD_ControlVendorCommand@36",
                                            "USBCAMD_DriverEntry@20", "USBCAMD_SelectAlternateInterface@8"}));
}

TEST(WindowsImages, EveryImportExistsOnTheOldestSystemsOfItsImageAndTheHeaderStatesThem) {
  std::map<std::pair<std::string, std::string>, unsigned> table;
  for (const Export& e : kExports) table[{e.module, e.function}] = e.systems;
  for (const Tree& tree : kTrees) {
    for (const Target& t : kTargets) {
      SCOPED_TRACE(std::string(tree.name) + " " + t.image);
      Image image = ReadImage(tree.file(t.image));
      unsigned systems = tree.wide ? kX64 : t.systems32;
      for (const auto& [module, names] : image.imports) {
        for (const std::string& name : names) {
          auto it = table.find({module, name});
          if (it == table.end()) {
            ADD_FAILURE() << module << "!" << name << " is not known to exist on the oldest targets";
            continue;
          }
          EXPECT_EQ(it->second & systems, systems) << module << "!" << name << " is missing on an oldest target";
        }
      }
      std::string version = tree.wide ? "5.2" : t.version32;
      EXPECT_EQ(Version(image, "MajorOSystemVersion", "MinorOSystemVersion"), version);
      EXPECT_EQ(Version(image, "MajorSubsystemVersion", "MinorSubsystemVersion"), version);
      EXPECT_EQ(HeaderValue(image, "Magic").substr(0, 4), tree.wide ? "020b" : "010b");
    }
  }
}

TEST(WindowsImages, DecompressorExportsOnlyDriverProcAndLinksTheSystemDlls) {
  for (const Tree& tree : kTrees) {
    SCOPED_TRACE(tree.name);
    Image image = ReadImage(tree.file("images/zr415dec.dll"));
    // DriverProc is CALLBACK; its export name is undecorated on both.
    EXPECT_EQ(image.exports, (std::set<std::string>{"DriverProc"}));
    std::set<std::string> modules = ModulesOf(image);
    for (const char* m : {"kernel32.dll", "user32.dll", "winmm.dll"}) {
      EXPECT_EQ(modules.count(m), 1u) << m;
    }
    // Besides those only the C run-time DLL that ships with every Windows.
    modules.erase("kernel32.dll");
    modules.erase("user32.dll");
    modules.erase("winmm.dll");
    modules.erase("msvcrt.dll");
    EXPECT_TRUE(modules.empty()) << *modules.begin();
    EXPECT_EQ(image.imports["winmm.dll"], (std::set<std::string>{"DefDriverProc"}));
  }
}

TEST(WindowsImages, DecompressorCarriesTheConfigureDialogAsAResource) {
  for (const Tree& tree : kTrees) {
    SCOPED_TRACE(tree.name);
    std::string rc = RunTool({Tool("windres"), "-i", tree.file("images/zr415dec.dll"), "-O", "rc"});
    std::istringstream in(rc);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      std::string t = Trim(line);
      if (!t.empty() && t.rfind("/*", 0) != 0 && t.rfind("Name:", 0) != 0) lines.push_back(t);
    }
    // Style: WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT; the controls are
    // WS_CHILD | WS_VISIBLE with their own styles (the two banner lines are the codec's own words).
    const std::vector<std::string> expected = {
        "LANGUAGE 9, 1",
        "\"CONFIGURE\" DIALOG 20, 24, 198, 114",
        "STYLE 0x80c800c0",
        "CAPTION \"Configure\"",
        "FONT 8, \"Helv\"",
        "BEGIN",
        "<banner> 65535, \"STATIC\", 0x50020001, 0, 2, 198, 20",
        "<banner> 65535, \"STATIC\", 0x50020001, 0, 14, 198, 20",
        "CONTROL \"Version: \", 65535, \"STATIC\", 0x50020002, 0, 24, 98, 20",
        "CONTROL \"4.00\", 65535, \"STATIC\", 0x50020000, 100, 24, 98, 20",
        "CONTROL \"OK\", 1, \"BUTTON\", 0x50010001, 155, 61, 40, 14",
        "CONTROL \"Cancel\", 2, \"BUTTON\", 0x50010000, 155, 86, 40, 14",
        "CONTROL \"\", 65535, \"STATIC\", 0x50000004, 1, 48, 197, 2",
        "CONTROL \"&Pixel Drop Ratio:\", 65535, \"STATIC\", 0x50020000, 7, 55, 103, 8",
        "CONTROL \"Text\", 102, \"STATIC\", 0x50000002, 103, 55, 44, 10",
        "CONTROL \"\", 101, \"SCROLLBAR\", 0x50010000, 7, 68, 140, 11",
        "CONTROL \"&Drop Color Bits:\", 65535, \"STATIC\", 0x50020000, 7, 84, 103, 8",
        "CONTROL \"Text2\", 104, \"STATIC\", 0x50000002, 103, 84, 44, 10",
        "CONTROL \"\", 103, \"SCROLLBAR\", 0x50010000, 7, 97, 140, 11",
        "END",
    };
    ASSERT_EQ(lines.size(), expected.size()) << rc;
    for (size_t i = 0; i < expected.size(); ++i) {
      if (expected[i].rfind("<banner>", 0) == 0) {
        std::string tail = expected[i].substr(8);
        ASSERT_GE(lines[i].size(), tail.size());
        EXPECT_EQ(lines[i].rfind("CONTROL \"", 0), 0u) << lines[i];
        EXPECT_EQ(lines[i].substr(lines[i].size() - tail.size()), tail) << lines[i];
      } else {
        EXPECT_EQ(lines[i], expected[i]);
      }
    }
  }
}

TEST(WindowsImages, UninstallersAreWindowsGuiProgramsWithTheirSystemDlls) {
  struct Case {
    const char* image;
    std::set<std::string> modules;  // besides msvcrt.dll
  };
  const Case cases[] = {
      {"images/zr415unnt.exe", {"setupapi.dll", "advapi32.dll", "kernel32.dll", "user32.dll"}},
      {"images/unKW415.exe", {"kernel32.dll"}},
  };
  for (const Tree& tree : kTrees) {
    for (const Case& c : cases) {
      Image image = ReadImage(tree.file(c.image));
      EXPECT_EQ(HeaderValue(image, "Subsystem").substr(0, 8), "00000002")
          << tree.name << " " << c.image << ": Windows GUI";
      std::set<std::string> modules = ModulesOf(image);
      modules.erase("msvcrt.dll");
      EXPECT_EQ(modules, c.modules) << tree.name << " " << c.image;
    }
  }
  // zr415unnt must start on Windows 2000, whose kernel32 has none of the WOW64 functions: it
  // looks them up when it runs.
  Image unnt = ReadImage(MingwFile("images/zr415unnt.exe"));
  for (const char* later : {"IsWow64Process", "Wow64DisableWow64FsRedirection", "Wow64RevertWow64FsRedirection"}) {
    EXPECT_EQ(unnt.imports["kernel32.dll"].count(later), 0u) << later;
  }
  EXPECT_EQ(unnt.imports["kernel32.dll"].count("GetProcAddress"), 1u);
}

}  // namespace
}  // namespace wine_harness
