/*
 * Text helpers written as plain loops over null-terminated strings. The case-blind ones fold just
 * A to Z through LowerLetter, so other bytes, accented letters included, must match exactly.
 */
#include "uninstall/nt/text.h"

namespace uninstall_nt {

char LowerLetter(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

void LowerInPlace(char* text) {
  for (; *text; ++text) *text = LowerLetter(*text);
}

bool ContainsLowered(LPCSTR text, LPCSTR needle) {
  if (*needle == '\0') return true;
  for (; *text; ++text) {
    DWORD i = 0;
    while (needle[i] != '\0' && text[i] != '\0' && LowerLetter(text[i]) == needle[i]) ++i;
    if (needle[i] == '\0') return true;
  }
  return false;
}

bool StartsWithNoCase(LPCSTR text, LPCSTR prefix) {
  for (; *prefix; ++prefix, ++text) {
    if (*text == '\0' || LowerLetter(*text) != LowerLetter(*prefix)) return false;
  }
  return true;
}

bool SameText(LPCSTR a, LPCSTR b) {
  for (; *a && *a == *b; ++a, ++b) {
  }
  // The loop stops at the first difference or at the end of a; "ab" and "abc" stop at a null
  // against 'c' and so differ.
  return *a == *b;
}

DWORD TextLength(LPCSTR text) {
  DWORD n = 0;
  while (text[n]) ++n;
  return n;
}

}  // namespace uninstall_nt
