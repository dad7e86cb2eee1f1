/*
 * Gives each test its own temporary host folder as drive C: and checks for leaks when the test
 * ends. Put and MakeFolder write straight to the host below root_, with the case as given, while
 * Has and Read resolve names through the simulated Windows lookup. SetUp must therefore have set
 * root_ and registered it as the system drive before any helper is used.
 */
#include "tests/uninstall/system_drive.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "win32/sandbox.h"
#include "win32/testing.h"

namespace fs = std::filesystem;

namespace uninstall_tests {
namespace {

std::string HostRelative(const std::string& windowsPath) {
  std::string p = windowsPath;
  std::replace(p.begin(), p.end(), '\\', '/');
  return p;
}

}  // namespace

std::string Utf16File(const std::string& text, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  // The unsigned type keeps 0xE9 and 0x80 positive, so the comparisons match. For example, 0x80
  // becomes U+20AC, stored as AC 20 in little-endian order and 20 AC in big-endian.
  for (unsigned char c : text) {
    const char16_t u = c == 0xE9 ? u'\u00E9' : c == 0x80 ? u'\u20AC' : c;
    const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
  }
  return out;
}

void SystemDrive::SetUp() {
  win32_testing::ResetSystem();
  win32_testing::ResetMessageBoxCalls();
  // mkdtemp replaces the X characters in place, so the string must be writable and holds the real
  // folder name afterwards.
  std::string pattern = (fs::temp_directory_path() / "zr-drive-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  root_ = pattern;
  win32_testing::SetSystemDrive(root_);
}

void SystemDrive::TearDown() {
  // The counts are read before ResetSystem.
  EXPECT_EQ(win32_testing::LiveLocalBlocks(), 0u) << "LocalAlloc blocks left";
  EXPECT_EQ(win32_testing::OpenFileHandles(), 0u) << "file handles left open";
  EXPECT_EQ(win32_testing::OpenFindHandles(), 0u) << "searches left open";
  win32_testing::ResetSystem();
  std::error_code ignored;
  // Gives the owner access to the root again, so a test that restricted it does not block the
  // removal.
  fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(root_, ignored);
}

void SystemDrive::Put(const std::string& windowsPath, const std::string& content) {
  const fs::path host = fs::path(root_) / HostRelative(windowsPath);
  fs::create_directories(host.parent_path());
  std::ofstream out(host, std::ios::binary | std::ios::trunc);
  out << content;
  ASSERT_TRUE(out.good()) << host;
}

void SystemDrive::MakeFolder(const std::string& windowsPath) {
  fs::create_directories(fs::path(root_) / HostRelative(windowsPath));
}

bool SystemDrive::Has(const std::string& windowsPath) const {
  const std::string host = win32_testing::HostPath("C:\\" + windowsPath);
  return !host.empty() && fs::is_regular_file(host);
}

std::string SystemDrive::Read(const std::string& windowsPath) const {
  // A missing file reads as "", the same as an empty one; use Has to tell them apart.
  std::ifstream in(win32_testing::HostPath("C:\\" + windowsPath), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> SystemDrive::AllFiles() const {
  std::vector<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root_)) {
    if (e.is_regular_file()) files.push_back(fs::relative(e.path(), root_).generic_string());
  }
  // Directory iteration has no fixed order, so sorting makes lists comparable.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace uninstall_tests
