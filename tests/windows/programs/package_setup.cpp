// Reads and installs the camera's driver package through SetupAPI, as Windows' own tools do.
//
//   package_setup check INF PLATFORM...   (PLATFORM: NTamd64, NTx86 or 98)
//     Parses the INF with SetupAPI and follows it as Windows would on each platform given: the
//     models sections the [Manufacturer] lines lead to, the install section Windows picks for
//     each model, and every section, file, service, interface and string those name. It prints
//     what it found, one fact a line, and an "error ..." line for each fault: a section named
//     but missing, a file copied but not in the package or its source disks, a service without
//     its image among the copied files, a string key used but not defined, a section nothing
//     names. Exit code: the number of faults.
//   package_setup install INF
//     Installs the package as the Add Hardware wizard or pnputil does on this process's
//     platform: the INF is copied among the system's INF files (SetupCopyOEMInf), and for each
//     model of the INF a device with its hardware id is made and given the package's driver
//     (UpdateDriverForPlugAndPlayDevices). Prints "oem NAME" and one "device ..." line each.
#include <windows.h>
#include <cfgmgr32.h>
#include <newdev.h>
#include <setupapi.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A field of the line (0 is the key), strings substituted by SetupAPI; "" when absent.
std::string Field(INFCONTEXT& line, DWORD index) {
  char text[1024];
  DWORD size = 0;
  if (!SetupGetStringFieldA(&line, index, text, sizeof text, &size)) return "";
  return text;
}
std::vector<std::string> Fields(INFCONTEXT& line, DWORD from) {
  std::vector<std::string> fields;
  DWORD count = SetupGetFieldCount(&line);
  for (DWORD i = from; i <= count; ++i) fields.push_back(Field(line, i));
  return fields;
}

struct Check {
  HINF inf = INVALID_HANDLE_VALUE;
  std::string folder;  // the INF's folder, with a trailing backslash
  std::set<std::string> used;  // sections something names, in small letters
  int errors = 0;

  void Error(const std::string& text) {
    std::printf("error %s\n", text.c_str());
    ++errors;
  }
  bool Exists(const std::string& section) const { return SetupGetLineCountA(inf, section.c_str()) >= 0; }
  // Notes the section as used; false (with an error) when it is missing.
  bool Need(const std::string& section, const std::string& by) {
    used.insert(Lower(section));
    if (Exists(section)) return true;
    Error("section [" + section + "] named by " + by + " is missing");
    return false;
  }
  // Calls f for every line of a section that exists.
  template <typename F>
  void Lines(const std::string& section, F f) {
    INFCONTEXT line;
    if (!SetupFindFirstLineA(inf, section.c_str(), nullptr, &line)) return;
    do {
      f(line);
    } while (SetupFindNextLine(&line, &line));
  }
};

// Windows' source disk sections of an architecture: the decorated one when it is there.
std::string SourceSection(Check& c, const std::string& base, const std::string& arch) {
  std::string decorated = base + "." + arch;
  if (c.Exists(decorated)) {
    c.used.insert(Lower(decorated));
    return decorated;
  }
  c.used.insert(Lower(base));
  return base;
}

struct Platform {
  std::string name;  // NTamd64, NTx86, 98
  std::string arch;  // amd64, x86
  std::set<std::string> copied;  // where the platform's installs copy files, on this system
};

void CheckFileSection(Check& c, Platform& p, const std::string& section) {
  std::string files = SourceSection(c, "SourceDisksFiles", p.arch);
  std::string disks = SourceSection(c, "SourceDisksNames", p.arch);
  std::string where;
  INFCONTEXT dest;
  if (SetupFindFirstLineA(c.inf, "DestinationDirs", section.c_str(), &dest) ||
      SetupFindFirstLineA(c.inf, "DestinationDirs", "DefaultDestDir", &dest)) {
    std::vector<std::string> f = Fields(dest, 1);
    where = f.empty() ? "" : f[0] + (f.size() > 1 ? "," + f[1] : "");
  } else {
    c.Error("no destination for [" + section + "]");
  }
  char folder[MAX_PATH] = {};
  SetupGetTargetPathA(c.inf, nullptr, section.c_str(), folder, sizeof folder, nullptr);
  c.Lines(section, [&](INFCONTEXT& line) {
    std::string target = Field(line, 1);
    std::string source = SetupGetFieldCount(&line) >= 2 && !Field(line, 2).empty() ? Field(line, 2) : target;
    INFCONTEXT file;
    if (!SetupFindFirstLineA(c.inf, files.c_str(), source.c_str(), &file)) {
      c.Error(source + " is not in [" + files + "]");
      return;
    }
    std::string disk = Field(file, 1);
    std::string subdir = Field(file, 2);
    INFCONTEXT diskLine;
    if (!SetupFindFirstLineA(c.inf, disks.c_str(), disk.c_str(), &diskLine)) {
      c.Error("disk " + disk + " of " + source + " is not in [" + disks + "]");
      return;
    }
    std::string path = c.folder;
    for (const std::string& part : {Field(diskLine, 4), subdir}) {
      std::string rest = part;
      while (!rest.empty() && rest[0] == '\\') rest.erase(0, 1);
      if (!rest.empty()) path += rest + "\\";
    }
    path += source;
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) c.Error(source + " is not in the package (" + path + ")");
    p.copied.insert(Lower(std::string(folder) + "\\" + target));
    std::printf("file %s %s -> %s\\%s\n", p.name.c_str(), source.c_str(), where.c_str(), target.c_str());
  });
}

// The directives of an install section (or of an interface or service install section).
void CheckDirectives(Check& c, Platform& p, const std::string& section) {
  c.Lines(section, [&](INFCONTEXT& line) {
    std::string key = Lower(Field(line, 0));
    std::vector<std::string> values = Fields(line, 1);
    const std::string by = "[" + section + "] " + Field(line, 0);
    if (key == "copyfiles") {
      for (const std::string& v : values) {
        if (!v.empty() && v[0] == '@') {
          c.Error(by + ": single files (@" + v + ") are not used in this package");
        } else if (c.Need(v, by)) {
          CheckFileSection(c, p, v);
        }
      }
    } else if (key == "addreg" || key == "delreg" || key == "updateinis" || key == "delfiles" ||
               key == "renfiles" || key == "bitreg" || key == "ini2reg" || key == "updateinifields" ||
               key == "registerdlls" || key == "unregisterdlls" || key == "profileitems") {
      for (const std::string& v : values) c.Need(v, by);
    } else if (key == "include") {
      for (const std::string& v : values) std::printf("include %s %s\n", p.name.c_str(), Lower(v).c_str());
    } else if (key == "needs") {
      for (const std::string& v : values) std::printf("needs %s %s\n", p.name.c_str(), v.c_str());
    } else if (key == "addservice") {
      std::string name = values.empty() ? "" : values[0];
      std::string flags = values.size() > 1 ? values[1] : "";
      if (values.size() < 3 || values[2].empty()) {
        std::printf("service %s \"%s\" %s\n", p.name.c_str(), name.c_str(), flags.c_str());
        if (!name.empty()) c.Error(by + ": service " + name + " has no install section");
        return;
      }
      if (!c.Need(values[2], by)) return;
      std::string binary;
      for (const char* required : {"ServiceType", "StartType", "ErrorControl", "ServiceBinary"}) {
        INFCONTEXT value;
        if (!SetupFindFirstLineA(c.inf, values[2].c_str(), required, &value)) {
          c.Error("[" + values[2] + "] has no " + required);
        } else if (std::strcmp(required, "ServiceBinary") == 0) {
          binary = Field(value, 1);
        }
      }
      std::printf("service %s \"%s\" %s %s\n", p.name.c_str(), name.c_str(), flags.c_str(), binary.c_str());
      // Its image must be where the platform's installs copy a file (they are checked before
      // the services, in Windows' order).
      if (p.copied.count(Lower(binary)) == 0) c.Error("service " + name + ": its image " + binary + " is not copied there");
    } else if (key == "addinterface") {
      std::string guid = values.empty() ? "" : values[0];
      std::string reference = values.size() > 1 ? values[1] : "";
      std::printf("interface %s %s \"%s\"\n", p.name.c_str(), guid.c_str(), reference.c_str());
      if (guid.size() != 38 || guid[0] != '{' || guid[37] != '}') c.Error(by + ": " + guid + " is not a GUID");
      if (values.size() > 2 && !values[2].empty() && c.Need(values[2], by)) CheckDirectives(c, p, values[2]);
    } else {
      c.Error(by + ": unknown directive");
    }
  });
}

// The install section Windows uses for a model on the platform: the most specific decoration
// that is there.
std::string ActualSection(Check& c, const Platform& p, const std::string& section) {
  std::vector<std::string> candidates;
  if (p.name != "98") {
    candidates = {section + "." + p.name, section + ".NT"};
  }
  candidates.push_back(section);
  for (const std::string& s : candidates) {
    if (c.Exists(s)) return s;
  }
  return "";
}

// The models sections the [Manufacturer] lines lead to on the platform.
std::vector<std::string> ModelsSections(Check& c, const Platform& p) {
  std::vector<std::string> models;
  c.Lines("Manufacturer", [&](INFCONTEXT& line) {
    std::string base = Field(line, 1);
    std::vector<std::string> decorations = Fields(line, 2);
    std::string chosen;
    for (const std::string& d : decorations) {
      // "NTamd64" or "NTamd64.6.0": the platform first, then an optional version.
      if (Lower(d.substr(0, p.name.size())) == Lower(p.name) && p.name != "98") chosen = base + "." + d;
    }
    // 64-bit Windows uses decorated lines only; the others fall back to the plain name.
    if (chosen.empty() && p.name != "NTamd64") chosen = base;
    if (chosen.empty()) {
      std::printf("manufacturer %s \"%s\" skipped\n", p.name.c_str(), Field(line, 0).c_str());
      return;
    }
    c.used.insert(Lower(base));
    if (c.Need(chosen, "[Manufacturer] " + Field(line, 0))) models.push_back(chosen);
  });
  return models;
}

void CheckPlatform(Check& c, Platform& p) {
  std::vector<std::string> models = ModelsSections(c, p);
  if (models.empty()) c.Error("no models section for " + p.name);
  std::set<std::string> installed;
  for (const std::string& m : models) {
    c.Lines(m, [&](INFCONTEXT& line) {
      std::string description = Field(line, 0);
      std::string section = Field(line, 1);
      std::vector<std::string> ids = Fields(line, 2);
      std::string actual = ActualSection(c, p, section);
      std::printf("model %s \"%s\" %s %s\n", p.name.c_str(), description.c_str(),
                  ids.empty() ? "" : ids[0].c_str(), actual.c_str());
      if (ids.empty()) c.Error("model " + description + " has no hardware id");
      if (actual.empty()) {
        c.Error("model " + description + ": no install section " + section + " for " + p.name);
        return;
      }
      c.used.insert(Lower(actual));
      if (installed.insert(Lower(actual)).second) {
        CheckDirectives(c, p, actual);
        for (const char* part : {".Interfaces", ".Services", ".HW", ".CoInstallers"}) {
          if (c.Exists(actual + part)) {
            c.used.insert(Lower(actual + part));
            CheckDirectives(c, p, actual + part);
          }
        }
      }
    });
  }
}

// The sections and the %keys% of the file as written.
void ScanText(const std::string& path, std::vector<std::string>& sections, std::set<std::string>& keys) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, f) != nullptr) {
    std::string line = buffer;
    // Comments start at a ";" outside quotes.
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '"') quoted = !quoted;
      if (line[i] == ';' && !quoted) {
        line.resize(i);
        break;
      }
    }
    size_t start = line.find_first_not_of(" \t");
    if (start != std::string::npos && line[start] == '[') {
      size_t end = line.find(']', start);
      if (end != std::string::npos) sections.push_back(line.substr(start + 1, end - start - 1));
      continue;
    }
    for (size_t open = line.find('%'); open != std::string::npos;) {
      size_t close = line.find('%', open + 1);
      if (close == std::string::npos) break;
      if (close > open + 1) keys.insert(line.substr(open + 1, close - open - 1));
      open = line.find('%', close + 1);
    }
  }
  std::fclose(f);
}

int CheckInf(const std::string& path, const std::vector<std::string>& platforms) {
  Check c;
  UINT errorLine = 0;
  c.inf = SetupOpenInfFileA(path.c_str(), nullptr, INF_STYLE_WIN4, &errorLine);
  if (c.inf == INVALID_HANDLE_VALUE) {
    std::printf("error the INF does not open: %lu at line %u\n", GetLastError(), errorLine);
    return 1;
  }
  c.folder = path.substr(0, path.find_last_of('\\') + 1);
  for (const char* key : {"Signature", "Class", "ClassGUID", "Provider", "DriverVer"}) {
    INFCONTEXT line;
    if (!SetupFindFirstLineA(c.inf, "Version", key, &line)) {
      c.Error(std::string("[Version] has no ") + key);
    } else {
      std::printf("version %s %s\n", key, Field(line, 1).c_str());
    }
  }
  for (const std::string& name : platforms) {
    Platform p{name, name == "NTamd64" ? "amd64" : "x86", {}};
    CheckPlatform(c, p);
  }
  std::vector<std::string> sections;
  std::set<std::string> keys;
  ScanText(path, sections, keys);
  for (const char* always : {"Version", "Strings", "Manufacturer", "DestinationDirs"}) c.used.insert(Lower(always));
  for (const std::string& s : sections) {
    if (c.used.count(Lower(s)) == 0) c.Error("section [" + s + "] is named by nothing");
  }
  for (const std::string& k : keys) {
    bool dirid = k.find_first_not_of("0123456789") == std::string::npos;
    INFCONTEXT line;
    if (!dirid && !SetupFindFirstLineA(c.inf, "Strings", k.c_str(), &line)) c.Error("string %" + k + "% is not defined");
  }
  SetupCloseInfFile(c.inf);
  std::printf("errors %d\n", c.errors);
  return c.errors;
}

// --- install

int Install(const std::string& path) {
  char copied[MAX_PATH] = {};
  char* name = nullptr;
  if (!SetupCopyOEMInfA(path.c_str(), nullptr, SPOST_PATH, 0, copied, sizeof copied, nullptr, &name)) {
    std::printf("copy failed %lu\n", GetLastError());
    return 1;
  }
  std::printf("oem %s\n", name);
  HINF inf = SetupOpenInfFileA(path.c_str(), nullptr, INF_STYLE_WIN4, nullptr);
  GUID classGuid;
  char className[64];
  if (inf == INVALID_HANDLE_VALUE || !SetupDiGetINFClassA(path.c_str(), &classGuid, className, sizeof className, nullptr)) {
    std::printf("class failed %lu\n", GetLastError());
    return 1;
  }
#ifdef _WIN64
  const char* platform = "NTamd64";
#else
  const char* platform = "NTx86";
#endif
  Check c;
  c.inf = inf;
  Platform p{platform, "", {}};
  int failures = 0;
  for (const std::string& models : ModelsSections(c, p)) {
    c.Lines(models, [&](INFCONTEXT& line) {
      std::string id = Field(line, 2);
      HDEVINFO set = SetupDiCreateDeviceInfoList(&classGuid, nullptr);
      SP_DEVINFO_DATA device = {};
      device.cbSize = sizeof device;
      std::string ids = id + std::string(2, '\0');
      char instance[MAX_DEVICE_ID_LEN] = {};
      BOOL reboot = FALSE;
      bool ok = set != INVALID_HANDLE_VALUE &&
                SetupDiCreateDeviceInfoA(set, className, &classGuid, nullptr, nullptr, DICD_GENERATE_ID, &device) &&
                SetupDiSetDeviceRegistryPropertyA(set, &device, SPDRP_HARDWAREID,
                                                  reinterpret_cast<const BYTE*>(ids.data()),
                                                  static_cast<DWORD>(id.size() + 2)) &&
                SetupDiCallClassInstaller(DIF_REGISTERDEVICE, set, &device) &&
                SetupDiGetDeviceInstanceIdA(set, &device, instance, sizeof instance, nullptr) &&
                UpdateDriverForPlugAndPlayDevicesA(nullptr, id.c_str(), path.c_str(), INSTALLFLAG_FORCE, &reboot);
      std::printf("device %s %s %s\n", id.c_str(), instance, ok ? "installed" : "failed");
      if (!ok) {
        std::printf("error %lu\n", GetLastError());
        ++failures;
      }
      if (set != INVALID_HANDLE_VALUE) SetupDiDestroyDeviceInfoList(set);
    });
  }
  SetupCloseInfFile(inf);
  return failures;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "check") == 0) {
    return CheckInf(argv[2], std::vector<std::string>(argv + 3, argv + argc));
  }
  if (argc == 3 && std::strcmp(argv[1], "install") == 0) return Install(argv[2]);
  std::printf("usage: package_setup check INF PLATFORM... | install INF\n");
  return 2;
}
