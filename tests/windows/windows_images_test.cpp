// The four Windows images as the cross build made them, read with the tool chain's objdump, nm
// and windres: subsystem, entry point, exports, imported modules and functions, and the
// decompressor's dialog resource. zr415.sys cannot be loaded here; its image is what is tested.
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
    if (exports) names.insert(t.substr(0, t.find(' ')));
  }
  return names;
}

std::set<std::string> ModulesOf(const Image& image) {
  std::set<std::string> modules;
  for (const auto& [module, names] : image.imports) modules.insert(module);
  return modules;
}

TEST(WindowsImages, DriverIsANativeImageEnteredAtDriverEntry) {
  std::string sys = MingwFile("images/zr415.sys");
  Image image = ReadImage(sys);
  EXPECT_EQ(HeaderValue(image, "Subsystem").substr(0, 8), "00000001") << "native subsystem";
  EXPECT_EQ(HeaderValue(image, "Magic").substr(0, 4), "020b") << "PE32+, 64-bit";
  // The entry point is DriverEntry.
  std::istringstream symbols(RunTool({Tool("nm"), sys}));
  unsigned long long driverEntry = 0;
  for (std::string line; std::getline(symbols, line);) {
    std::istringstream w(line);
    std::string address, kind, name;
    if (w >> address >> kind >> name && name == "DriverEntry") driverEntry = std::stoull(address, nullptr, 16);
  }
  ASSERT_NE(driverEntry, 0u) << "no DriverEntry in the image";
  unsigned long long base = std::stoull(HeaderValue(image, "ImageBase"), nullptr, 16);
  unsigned long long entry = std::stoull(HeaderValue(image, "AddressOfEntryPoint"), nullptr, 16);
  EXPECT_EQ(entry, driverEntry - base);
  // A driver is loaded anywhere in system space: it must carry its relocations.
  EXPECT_EQ(image.sections.count(".reloc"), 1u);
  EXPECT_TRUE(image.exports.empty()) << "the driver exports nothing";
}

TEST(WindowsImages, DriverImportsExactlyTheFunctionsOfItsThreeModuleDefinitions) {
  Image image = ReadImage(MingwFile("images/zr415.sys"));
  // Nothing but the kernel, the Stream class driver and the camera library: no C or C++
  // run-time library, so the decoder and driver code is freestanding.
  const std::map<std::string, std::string> modules = {
      {"ntoskrnl.exe", "platform/windows/ntoskrnl.def"},
      {"stream.sys", "platform/windows/stream.def"},
      {"zr415cmd.sys", "platform/windows/zr415cmd.def"},
  };
  EXPECT_EQ(ModulesOf(image), (std::set<std::string>{"ntoskrnl.exe", "stream.sys", "zr415cmd.sys"}));
  for (const auto& [module, def] : modules) {
    std::set<std::string> listed = DefExports(SourceFile(def));
    // Every listed function is used (no stale entry) and every used one is listed.
    EXPECT_EQ(image.imports[module], listed) << module << " against " << def;
  }
  EXPECT_EQ(image.imports["zr415cmd.sys"],
            (std::set<std::string>{"USBCAMD_AdapterReceivePacket", "USBCAMD_ControlVendorCommand",
                                   "USBCAMD_DriverEntry", "USBCAMD_SelectAlternateInterface"}));
  EXPECT_EQ(image.imports["stream.sys"],
            (std::set<std::string>{"StreamClassDeviceNotification", "StreamClassStreamNotification"}));
}

TEST(WindowsImages, DecompressorExportsOnlyDriverProcAndLinksTheSystemDlls) {
  Image image = ReadImage(MingwFile("images/zr415dec.dll"));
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

TEST(WindowsImages, DecompressorCarriesTheConfigureDialogAsAResource) {
  std::string rc = RunTool({Tool("windres"), "-i", MingwFile("images/zr415dec.dll"), "-O", "rc"});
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

TEST(WindowsImages, UninstallersAreWindowsGuiProgramsWithTheirSystemDlls) {
  struct Case {
    const char* image;
    std::set<std::string> modules;  // besides msvcrt.dll
  };
  const Case cases[] = {
      {"images/zr415unnt.exe", {"setupapi.dll", "advapi32.dll", "kernel32.dll", "user32.dll"}},
      {"images/unKW415.exe", {"kernel32.dll"}},
  };
  for (const Case& c : cases) {
    Image image = ReadImage(MingwFile(c.image));
    EXPECT_EQ(HeaderValue(image, "Subsystem").substr(0, 8), "00000002") << c.image << ": Windows GUI";
    std::set<std::string> modules = ModulesOf(image);
    modules.erase("msvcrt.dll");
    EXPECT_EQ(modules, c.modules) << c.image;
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
