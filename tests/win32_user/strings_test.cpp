// Formatted printing and code-page conversion of the user-mode stand-in.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

// The table runs every format call while it is being built, and each result is kept as a string of
// its own, so the loop afterwards only compares. The first member is what the call produced, the
// second is the text expected.
TEST(Wsprintf, Conversions) {
  char out[1100];
  struct Case {
    std::string got;
    std::string want;
  };
  // The result is copied because the next call overwrites the shared buffer. The return value must
  // count the characters without the terminator.
  auto f = [&](auto... args) {
    const int n = wsprintfA(out, args...);
    EXPECT_EQ(n, static_cast<int>(std::strlen(out)));
    return std::string(out);
  };
  // Width is a minimum: 123 stays whole under "%02d". The sign counts towards it, so -3 under
  // "%05d" becomes "-0003", five characters. Precision pads digits first, then width adds blanks:
  // 5 under "%-6.3u" becomes "005" and three spaces.
  const Case cases[] = {
      {f("%02d", 2), "02"},         {f("%02d", 16), "16"},         {f("%02d", 123), "123"},
      {f("%02d", -3), "-3"},        {f("%05d", -3), "-0003"},      {f("%5d|%-5d|", 42, 42), "   42|42   |"},
      {f("%u", 4294967295u), "4294967295"}, {f("%lx %X %#x", 255u, 255u, 255u), "ff FF 0xff"},
      {f("%s=%c%%", "ratio", 'x'), "ratio=x%"}, {f("%.3s", "abcdef"), "abc"}, {f("%i", -2147483647 - 1), "-2147483648"},
      {f("%.4d|%-6.3u|", 7, 5u), "0007|005   |"},
      // Widths and precisions have no limit of their own below the buffer's.
      {f("%.40s", std::string(50, 's').c_str()), std::string(40, 's')},
      {f("%40s", "x"), std::string(39, ' ') + "x"},
      {f("%-40s|", "x"), "x" + std::string(39, ' ') + "|"},
      {f("%40d", 7), std::string(39, ' ') + "7"},
      {f("%040d", -7), "-" + std::string(38, '0') + "7"},
      {f("%.40u", 5u), std::string(39, '0') + "5"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
  // Output stops at 1023 characters and a terminator, as with the real function.
  const std::string longText(2000, 'a');
  // The buffer has 1100 bytes, so 1023 characters and the terminator fit, and the 2000-character
  // source is sure to reach the limit.
  EXPECT_EQ(wsprintfA(out, "%s", longText.c_str()), 1023);
  EXPECT_EQ(std::strlen(out), 1023u);
}

TEST(WideCharToMultiByte, AnsiConversionAndBufferLimits) {
  const WCHAR text[] = {'K', 'W', 'J', '6', ' ', 0xE9, 0x20AC, 0x4E2D, 0};
  char out[16];
  std::memset(out, 0x7F, sizeof(out));
  BOOL usedDefault = FALSE;
  // A length of -1 includes the terminator: five characters of "KWJ6 ", three non-ASCII ones and
  // the zero make 9 bytes. The expected text needs an ANSI code page that has 0xE9 and the euro
  // sign but not 0x4E2D, which turns into the default "?".
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text, -1, out, sizeof(out), nullptr, &usedDefault), 9);
  EXPECT_STREQ(out, "KWJ6 \xE9\x80?");
  EXPECT_TRUE(usedDefault);
  // Size query, and a buffer too small: 0 and nothing written past the buffer.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr), 9);
  // The fresh fill makes a write to the fifth byte visible when only four are offered.
  std::memset(out, 0x7F, sizeof(out));
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text, -1, out, 4, nullptr, nullptr), 0);
  EXPECT_EQ(out[4], 0x7F);
  // UTF-8.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text + 5, 3, out, sizeof(out), nullptr, nullptr), 8);
  // The explicit length of 3 leaves out the terminator, so the string is built from a count: 2 + 3
  // + 3 = 8 bytes.
  EXPECT_EQ(std::string(out, 8), "\xC3\xA9\xE2\x82\xAC\xE4\xB8\xAD");
}

// Failures answer 0 and say why in the last error, as documented for both conversions.
TEST(CodePageConversion, FailuresSetTheLastError) {
  // Four letters and the terminator need five units, so a size of 4 is exactly one short.
  const WCHAR wide[] = {'K', 'W', 'J', '6', 0};
  char narrow[16];
  WCHAR back[16];
  BOOL used = FALSE;
  const char defaultChar = '#';
  const struct {
    const char* name;
    std::function<int()> call;
    DWORD error;
  } cases[] = {
      {"buffer too small", [&] { return WideCharToMultiByte(CP_ACP, 0, wide, -1, narrow, 4, nullptr, nullptr); },
       ERROR_INSUFFICIENT_BUFFER},
      {"no characters", [&] { return WideCharToMultiByte(CP_ACP, 0, wide, 0, narrow, 16, nullptr, nullptr); },
       ERROR_INVALID_PARAMETER},
      {"no buffer for its size", [&] { return WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 16, nullptr, nullptr); },
       ERROR_INVALID_PARAMETER},
      {"UTF-8 with a default character",
       [&] { return WideCharToMultiByte(CP_UTF8, 0, wide, -1, narrow, 16, &defaultChar, nullptr); },
       ERROR_INVALID_PARAMETER},
      {"UTF-8 asking whether the default was used",
       [&] { return WideCharToMultiByte(CP_UTF8, 0, wide, -1, narrow, 16, nullptr, &used); }, ERROR_INVALID_PARAMETER},
      {"wide buffer too small", [&] { return MultiByteToWideChar(CP_ACP, 0, "KWJ6", -1, back, 4); },
       ERROR_INSUFFICIENT_BUFFER},
      {"no bytes", [&] { return MultiByteToWideChar(CP_ACP, 0, "KWJ6", 0, back, 16); }, ERROR_INVALID_PARAMETER},
      {"no wide buffer for its size", [&] { return MultiByteToWideChar(CP_ACP, 0, "KWJ6", -1, nullptr, 16); },
       ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    // Clearing the code first keeps one left by an earlier case from passing for this one.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(c.call(), 0) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
  }
}

}  // namespace
