/*
 * Converts text between UTF-16 and bytes and formats text in the manner of wsprintf. Both
 * conversion functions check their arguments first, treat a negative count as text up to and
 * including its terminator, and with an output size of 0 only measure. The ANSI direction in each
 * goes through one constant table, searched by value one way and indexed by byte the other. The
 * formatter stands apart: it builds each field from prefix, zeros and text and sends every
 * character through one bounded writer.
 */
#include <windows.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>

namespace {

// Windows-1252 characters 0x80 to 0x9F and the code points they stand for.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The byte of c in the ANSI code page, or -1 if it has none.
int AnsiByte(char16_t c) {
  // These code points equal their bytes. U+0080 to U+009F are left out because those bytes stand
  // for the table's characters: U+2122 is found at index 25 and gives 0x99.
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return c;
  for (int i = 0; i < 32; ++i)
    if (kCp1252High[i] != 0 && kCp1252High[i] == c) return 0x80 + i;
  return -1;
}

char16_t AnsiChar(unsigned char b) {
  // A byte with no table entry, such as 0x81, becomes the code point of the same value.
  if (b >= 0x80 && b < 0xA0) return kCp1252High[b - 0x80] ? kCp1252High[b - 0x80] : b;
  return b;
}

// UTF-8 bytes of the code point at text[i] (advancing i past a surrogate pair), into out.
int Utf8Bytes(LPCWSTR text, int count, int* i, char out[4]) {
  uint32_t c = text[*i];
  // The low half is read only if it lies within count. D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
  // 0x1F600.
  if (c >= 0xD800 && c < 0xDC00 && *i + 1 < count && text[*i + 1] >= 0xDC00 && text[*i + 1] < 0xE000) {
    c = 0x10000 + ((c - 0xD800) << 10) + (text[*i + 1] - 0xDC00);
    // The caller's loop adds one more, so the low half is not converted a second time.
    ++*i;
  } else if (c >= 0xD800 && c < 0xE000) {
    // Half a pair on its own has no UTF-8 form and becomes the replacement character.
    c = 0xFFFD;
  }
  if (c < 0x80) { out[0] = static_cast<char>(c); return 1; }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    // U+20AC, for example, splits into 4, 12-bit remainder bits and so gives E2 82 AC.
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (c >> 18));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

}  // namespace

int WINAPI WideCharToMultiByte(UINT CodePage, DWORD, LPCWSTR lpWideCharStr, int cchWideChar,
                               LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                               LPBOOL lpUsedDefaultChar) {
  const bool utf8 = CodePage == CP_UTF8;
  // UTF-8 has no default character: asking for one is an invalid call, as on Windows.
  if (lpWideCharStr == nullptr || cbMultiByte < 0 || cchWideChar == 0 ||
      (lpMultiByteStr == nullptr && cbMultiByte != 0) || (utf8 && (lpDefaultChar || lpUsedDefaultChar))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (cchWideChar < 0) {
    cchWideChar = 0;
    while (lpWideCharStr[cchWideChar] != 0) ++cchWideChar;
    // The terminator is counted, so it is converted and included in the result. With an explicit
    // count, none is added.
    ++cchWideChar;
  }
  const char fallback = lpDefaultChar ? *lpDefaultChar : '?';
  if (lpUsedDefaultChar) *lpUsedDefaultChar = FALSE;
  int written = 0;
  for (int i = 0; i < cchWideChar; ++i) {
    char bytes[4];
    int n = 1;
    if (utf8) {
      n = Utf8Bytes(lpWideCharStr, cchWideChar, &i, bytes);
    } else {
      const int b = AnsiByte(lpWideCharStr[i]);
      if (b < 0) {
        bytes[0] = fallback;
        if (lpUsedDefaultChar) *lpUsedDefaultChar = TRUE;
      } else {
        bytes[0] = static_cast<char>(b);
      }
    }
    // A size of 0 skips the writing but still adds up the length, and lpUsedDefaultChar is set as
    // in a real run.
    if (cbMultiByte != 0) {
      // Tested per character, so a UTF-8 sequence is never split. Characters that did fit stay in
      // the buffer although the result is 0.
      if (written + n > cbMultiByte) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
      }
      std::memcpy(lpMultiByteStr + written, bytes, static_cast<size_t>(n));
    }
    written += n;
  }
  return written;
}

int WINAPI MultiByteToWideChar(UINT, DWORD, LPCSTR lpMultiByteStr, int cbMultiByte,
                               LPWSTR lpWideCharStr, int cchWideChar) {
  if (lpMultiByteStr == nullptr || cchWideChar < 0 || cbMultiByte == 0 ||
      (lpWideCharStr == nullptr && cchWideChar != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (cbMultiByte < 0) cbMultiByte = static_cast<int>(std::strlen(lpMultiByteStr)) + 1;
  // Each byte gives exactly one wide character, so the size is known up front and a short buffer
  // is left untouched.
  if (cchWideChar != 0 && cchWideChar < cbMultiByte) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (cchWideChar != 0)
    for (int i = 0; i < cbMultiByte; ++i)
      lpWideCharStr[i] = AnsiChar(static_cast<unsigned char>(lpMultiByteStr[i]));
  return cbMultiByte;
}

// wsprintfA: the conversions and flags of the real function, output cut at 1024 characters.
int WINAPIV wsprintfA(LPSTR buffer, LPCSTR format, ...) {
  constexpr int kLimit = 1024;
  va_list args;
  va_start(args, format);
  int out = 0;
  auto put = [&](char c) {
    // The last place is kept for the terminator. Further characters are dropped silently, so the
    // result is at most 1023.
    if (out < kLimit - 1) buffer[out++] = c;
  };
  for (const char* p = format; *p != 0; ++p) {
    if (*p != '%') {
      put(*p);
      continue;
    }
    ++p;
    bool left = false, zero = false, alt = false;
    for (;; ++p) {
      if (*p == '-') left = true;
      else if (*p == '0') zero = true;
      else if (*p == '#') alt = true;
      else break;
    }
    int width = 0;
    // Widths and precisions beyond the buffer change nothing; they are held at its size.
    while (*p >= '0' && *p <= '9') width = std::min(width * 10 + (*p++ - '0'), kLimit);
    // -1 means no precision was given, while a bare "." means 0, which for %s prints nothing.
    int precision = -1;
    if (*p == '.') {
      ++p;
      precision = 0;
      while (*p >= '0' && *p <= '9') precision = std::min(precision * 10 + (*p++ - '0'), kLimit);
    }
    // The size letter is skipped without effect: the integer cases read 32 bits either way.
    if (*p == 'l' || *p == 'h') ++p;
    // A field: the sign or the 0x prefix, zeros, then the text, padded with spaces to the width.
    char prefix[3];
    int prefixLength = 0;
    int zeros = 0;
    char digits[16];
    const char* text = digits;
    int length = 0;
    switch (*p) {
      case 0:
        // The format ended inside a conversion. Stepping back lets the loop's own increment land
        // on the terminator instead of passing it.
        --p;
        continue;
      case '%':
        put('%');
        continue;
      case 'c':
        digits[0] = static_cast<char>(va_arg(args, int));
        length = 1;
        break;
      case 's': {
        const char* s = va_arg(args, const char*);
        text = s ? s : "(null)";
        // The text is measured to its terminator before the precision cuts it, so it must be
        // terminated even with "%.3s".
        length = static_cast<int>(std::strlen(text));
        if (precision >= 0 && length > precision) length = precision;
        break;
      }
      case 'd':
      case 'i':
      case 'u':
      case 'x':
      case 'X': {
        uint32_t v;
        if (*p == 'd' || *p == 'i') {
          const int32_t s = va_arg(args, int32_t);
          if (s < 0) prefix[prefixLength++] = '-';
          // Negating as unsigned avoids overflow for the smallest value: -2147483648 gives
          // 2147483648.
          v = s < 0 ? 0u - static_cast<uint32_t>(s) : static_cast<uint32_t>(s);
        } else {
          v = va_arg(args, uint32_t);
        }
        const uint32_t base = (*p == 'x' || *p == 'X') ? 16 : 10;
        const char* set = *p == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
        if (alt && base == 16) {
          // A minus sign arises only in base 10, so it never meets this prefix and the array's
          // three places are enough.
          prefix[prefixLength++] = '0';
          prefix[prefixLength++] = *p;
        }
        char reversed[16];
        int n = 0;
        // The body runs at least once, so zero prints as "0".
        do {
          reversed[n++] = set[v % base];
          v /= base;
        } while (v != 0);
        while (n > 0) digits[length++] = reversed[--n];
        // The precision is the least number of digits; the 0 flag fills the width with zeros
        // between the sign or prefix and the digits.
        if (precision > length) zeros = precision - length;
        // For "%05d" and -42, the width 5 less one sign and two digits leaves 2 zeros, giving
        // "-0042". The field then fills the width and gets no spaces.
        if (zero && !left && width > prefixLength + zeros + length) zeros = width - prefixLength - length;
        break;
      }
      default:
        // An unknown letter is printed without its '%' and consumes no argument.
        put(*p);
        continue;
    }
    const int field = prefixLength + zeros + length;
    if (!left)
      for (int pad = field; pad < width; ++pad) put(' ');
    for (int i = 0; i < prefixLength; ++i) put(prefix[i]);
    for (int i = 0; i < zeros; ++i) put('0');
    for (int i = 0; i < length; ++i) put(text[i]);
    if (left)
      for (int pad = field; pad < width; ++pad) put(' ');
  }
  va_end(args);
  buffer[out] = 0;
  return out;
}
