// GetPrivateProfileSectionA: lines as Windows returns them, null-separated with a double null,
// and the cut at the buffer size.
#include <windows.h>

#include <string>
#include <vector>

#include "tests/uninstall/system_drive.h"

namespace uninstall_tests {
namespace {

// cam.inf packs the awkward inputs into one file: a lower-case section name, padding around a key
// and value, blank lines, a line ended by "\n" alone, a section with no lines, and a last line
// with no line end. The base SetUp must run first, because it creates the folder Put writes into.
class Profile : public SystemDrive {
 protected:
  void SetUp() override {
    SystemDrive::SetUp();
    Put("WINNT/INF/cam.inf",
        "; head comment\r\n"
        "[Version]\r\n"
        "Signature=\"$CHICAGO$\"\r\n"
        "\r\n"
        "[manufacturer]\r\n"
        "  %KW% =  KW.Models  \r\n"
        "; a comment line\r\n"
        "\r\n"
        "NoEquals\n"
        "[KW.Models]\r\n"
        "%Cam%=Cam,USB\\VID_0E5D&PID_0415\r\n"
        "[Empty]\r\n"
        "[Last]\r\n"
        "tail=1");
  }
};

// The buffer's strings up to the double null.
std::vector<std::string> Strings(const char* buf) {
  std::vector<std::string> out;
  // Each step skips the string and its null. An empty string ends the walk, so an empty list gives
  // an empty vector; the buffer must hold a double null or the loop runs on.
  for (const char* p = buf; *p; p += out.back().size() + 1) out.emplace_back(p);
  return out;
}

TEST_F(Profile, ReturnsTrimmedLinesWithCommentsAndADoubleNull) {
  char buf[256];
  // The '#' fill shows how far the call wrote: 41 characters counted, the final null at buf[41],
  // and buf[42] still '#'.
  std::fill(std::begin(buf), std::end(buf), '#');
  const DWORD n = GetPrivateProfileSectionA("Manufacturer", buf, sizeof buf, "C:\\WINNT\\INF\\CAM.INF");
  const std::vector<std::string> expected = {"%KW%=KW.Models", "; a comment line", "NoEquals"};
  EXPECT_EQ(Strings(buf), expected);
  EXPECT_EQ(n, 15u + 17u + 9u);  // characters with each line's null, without the final null
  EXPECT_EQ(buf[n], '\0');
  EXPECT_EQ(buf[n + 1], '#');

  EXPECT_EQ(GetPrivateProfileSectionA("LAST", buf, sizeof buf, "C:\\WINNT\\INF\\cam.inf"), 7u);
  EXPECT_STREQ(buf, "tail=1");
}

// The buffer starts full of 'x', so the two nulls after the first call can only come from that
// call. An empty section, a missing section, a missing file and a path climbing above the root all
// give 0.
TEST_F(Profile, MissingOrEmptySectionsAndFilesAnswerZeroWithAnEmptyList) {
  char buf[16] = "xxxxxxxxxxxxxxx";
  EXPECT_EQ(GetPrivateProfileSectionA("Empty", buf, sizeof buf, "C:\\WINNT\\INF\\cam.inf"), 0u);
  EXPECT_EQ(buf[0], '\0');
  EXPECT_EQ(buf[1], '\0');
  EXPECT_EQ(GetPrivateProfileSectionA("Nope", buf, sizeof buf, "C:\\WINNT\\INF\\cam.inf"), 0u);
  EXPECT_EQ(GetPrivateProfileSectionA("Version", buf, sizeof buf, "C:\\WINNT\\INF\\none.inf"), 0u);
  EXPECT_EQ(GetPrivateProfileSectionA("Version", buf, sizeof buf, "C:\\..\\x.inf"), 0u);
  EXPECT_EQ(buf[0], '\0');
}

TEST_F(Profile, ABareFileNameIsLookedUpInTheWindowsFolder) {
  Put("WINNT/win.ini", "[Camera]\nPort=1\n");
  char buf[32];
  EXPECT_EQ(GetPrivateProfileSectionA("camera", buf, sizeof buf, "WIN.INI"), 7u);
  EXPECT_STREQ(buf, "Port=1");
}

TEST_F(Profile, AUnicodeFileIsReadAsItsTextInTheAnsiCodePage) {
  // The expected 35 is the 34 characters of the Cam line plus its null. The two non-ASCII
  // characters each count as one byte, as in the ANSI text, not as two bytes of the file.
  const std::string text = "[Version]\r\nSignature=\"$Windows NT$\"\r\n[Manufacturer]\r\n%KW% = KW.Models\r\n"
                           "[KW.Models]\r\nCam\xE9ra \x80=Cam,USB\\VID_0E5D&PID_0415\r\n";
  for (bool bigEndian : {false, true}) {
    SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
    Put("WINNT/INF/unicode.inf", Utf16File(text, bigEndian));
    char buf[64];
    EXPECT_EQ(GetPrivateProfileSectionA("Manufacturer", buf, sizeof buf, "C:\\WINNT\\INF\\unicode.inf"), 15u);
    EXPECT_STREQ(buf, "%KW%=KW.Models");
    EXPECT_EQ(GetPrivateProfileSectionA("kw.models", buf, sizeof buf, "C:\\WINNT\\INF\\unicode.inf"), 35u);
    EXPECT_STREQ(buf, "Cam\xE9ra \x80=Cam,USB\\VID_0E5D&PID_0415");
  }
}

// The whole section needs 42 bytes, so every size here cuts it. At size 20, 18 characters are
// kept: the 14 of the first line, its null and "; a"; the last two bytes are nulls. At size 2 only
// the two nulls remain.
TEST_F(Profile, ASectionThatDoesNotFitIsCutAndAnswersSizeMinusTwo) {
  char buf[64];
  struct Case {
    DWORD size;
    std::vector<std::string> strings;
  };
  // "%KW%=KW.Models" is 14 characters, "; a comment line" 16.
  const Case cases[] = {
      {10, {"%KW%=KW."}},
      {16, {"%KW%=KW.Models"}},             // the line and its null fit, the final null does not
      {17, {"%KW%=KW.Models"}},             // room for nothing of the next line
      {20, {"%KW%=KW.Models", "; a"}},
      {2, {}},
  };
  for (const Case& c : cases) {
    std::fill(std::begin(buf), std::end(buf), '#');
    EXPECT_EQ(GetPrivateProfileSectionA("Manufacturer", buf, c.size, "C:\\WINNT\\INF\\cam.inf"), c.size - 2) << c.size;
    EXPECT_EQ(buf[c.size - 2], '\0') << c.size;
    EXPECT_EQ(buf[c.size - 1], '\0') << c.size;
    EXPECT_EQ(buf[c.size], '#') << "wrote past the buffer at size " << c.size;
    EXPECT_EQ(Strings(buf), c.strings) << c.size;
  }
}

}  // namespace
}  // namespace uninstall_tests
