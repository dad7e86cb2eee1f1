// The INF scans of both uninstallers on arbitrary INF files in the sandbox file system: the NT
// uninstaller's clean-up of "<Windows>\INF" and "<Windows>\INF\OTHER" (the [Manufacturer]
// section, the model sections it names, the hardware id; the INF and its PNF twin deleted) and
// the Win9x uninstaller's search of oem0.inf to oem49.inf for the marker line (the first match
// rewritten with the mark appended). Afterwards no memory block, file handle or search may be
// left open, and what changed on the drive must follow from the contents:
//   - an INF that cannot name the camera (its bytes hold no hardware id, in any case, and it is
//     no UTF-16 file) is kept, and so is the PNF twin of every INF that is kept;
//   - of the OEM files, exactly the first that begins with the marker line has the mark
//     appended, and every other one is unchanged.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <windows.h>

#include "fuzz/fuzz_input.h"
#include "fuzz/inf_scan/inf_scan_input.h"
#include "uninstall/nt/inf_cleanup.h"
#include "uninstall/win9x/oem_inf.h"
#include "win32/sandbox.h"
#include "win32/testing.h"

namespace fs = std::filesystem;

namespace {

using namespace fuzz_inf;

const std::string& Drive() {
  static const std::string root = [] {
    std::string pattern = (fs::temp_directory_path() / "zr-fuzz-drive-XXXXXX").string();
    FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
    win32_testing::SetSystemDrive(pattern);
    return pattern;
  }();
  // The drive goes with the process that made it.
  static const bool removedAtExit = std::atexit([] {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }) == 0;
  (void)removedAtExit;
  return root;
}

fs::path HostOf(const std::string& windowsPath) {
  std::string p = windowsPath;
  std::replace(p.begin(), p.end(), '\\', '/');
  return fs::path(Drive()) / p;
}

void Write(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

bool Exists(const fs::path& path) { return fs::is_regular_file(path); }

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Lowered(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool MayNameCamera(const std::string& content) {
  const bool utf16 = content.size() >= 2 && ((content[0] == '\xFF' && content[1] == '\xFE') ||
                                              (content[0] == '\xFE' && content[1] == '\xFF'));
  const std::string id = Lowered("vid_" ZR415_USB_VENDOR_ID "&pid_" ZR415_USB_PRODUCT_ID);
  return utf16 || Lowered(content).find(id) != std::string::npos;
}

std::string PnfOf(const std::string& ntPath) {
  const std::string lowered = Lowered(ntPath);
  const size_t slash = lowered.rfind('\\');
  const size_t dot = lowered.find(".inf", slash == std::string::npos ? 0 : slash);
  return ntPath.substr(0, dot) + ".pnf" + ntPath.substr(dot + 4);
}

struct Placed {
  std::string ntPath;
  int oemNumber;
  std::string content;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in{data, size};
  win32_testing::ResetSystem();
  std::error_code ignored;
  fs::remove_all(Drive(), ignored);
  fs::create_directories(Drive());
  win32_testing::SetSystemDrive(Drive());

  // Files chosen twice keep the last content, as on a drive.
  std::vector<Placed> files;
  const int count = 1 + in.Byte() % kMaxFiles;
  for (int i = 0; i < count; ++i) {
    const InfFile& f = kInfFiles[in.Byte() % (sizeof kInfFiles / sizeof kInfFiles[0])];
    const size_t length = i + 1 < count ? in.Le16() : in.Left();
    std::string content(std::min(length, in.Left()), '\0');
    in.Bytes(content.data(), content.size());
    files.erase(std::remove_if(files.begin(), files.end(), [&](const Placed& p) { return p.ntPath == f.ntPath; }),
                files.end());
    files.push_back({f.ntPath, f.oemNumber, content});
  }
  for (const Placed& p : files) {
    Write(HostOf("WINNT\\" + p.ntPath), p.content);
    Write(HostOf("WINNT\\" + PnfOf(p.ntPath)), "pnf");
  }
  // The OEM files: one per number, the last content given for it.
  std::vector<std::pair<int, std::string>> oem;
  for (const Placed& p : files) {
    oem.erase(std::remove_if(oem.begin(), oem.end(), [&](const auto& o) { return o.first == p.oemNumber; }), oem.end());
    oem.emplace_back(p.oemNumber, p.content);
  }
  std::sort(oem.begin(), oem.end());
  for (const auto& [number, content] : oem) Write(HostOf("WINDOWS\\INF\\oem" + std::to_string(number) + ".inf"), content);

  uninstall_nt::CleanInfFiles("C:\\WINNT");
  for (int number = 0; number < uninstall_9x::kCandidateCount; ++number) {
    char path[uninstall_9x::kFolderSize];
    if (uninstall_9x::CandidatePath("C:\\WINDOWS", number, path) && uninstall_9x::MarkIfCameraInf(path)) break;
  }

  FUZZ_CHECK(win32_testing::LiveLocalBlocks() == 0);
  FUZZ_CHECK(win32_testing::OpenFileHandles() == 0);
  FUZZ_CHECK(win32_testing::OpenFindHandles() == 0);
  for (const Placed& p : files) {
    const bool kept = Exists(HostOf("WINNT\\" + p.ntPath));
    if (!MayNameCamera(p.content)) FUZZ_CHECK(kept);
    if (kept) FUZZ_CHECK(Exists(HostOf("WINNT\\" + PnfOf(p.ntPath))));
  }
  bool marked = false;
  for (const auto& [number, content] : oem) {
    const std::string now = Read(HostOf("WINDOWS\\INF\\oem" + std::to_string(number) + ".inf"));
    const bool starts = content.size() >= 52 && content.compare(0, 52, uninstall_9x::kMarkerLine) == 0;
    if (starts && !marked) {
      FUZZ_CHECK(now == content + uninstall_9x::kMark);
      marked = true;
    } else {
      FUZZ_CHECK(now == content);
    }
  }
  return 0;
}
