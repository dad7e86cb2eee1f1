/*
 * Compares two ANSI strings in two passes, first without regard to case and then, if still equal,
 * by case, and appends one string to another. The results are the CSTR constants, with 0 kept for
 * a refused call.
 */
#include <windows.h>

#include <cstring>

namespace {

unsigned char Fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c; }

// A count of zero or more is taken as given, so a NUL inside it is compared like any byte.
int Length(LPCSTR s, int count) { return count < 0 ? static_cast<int>(std::strlen(s)) : count; }

}  // namespace

int WINAPI CompareStringA(LCID, DWORD dwCmpFlags, LPCSTR lpString1, int cchCount1, LPCSTR lpString2,
                          int cchCount2) {
  if (lpString1 == nullptr || lpString2 == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if ((dwCmpFlags & ~static_cast<DWORD>(NORM_IGNORECASE)) != 0) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  const int n1 = Length(lpString1, cchCount1);
  const int n2 = Length(lpString2, cchCount2);
  const auto* a = reinterpret_cast<const unsigned char*>(lpString1);
  const auto* b = reinterpret_cast<const unsigned char*>(lpString2);
  const int common = n1 < n2 ? n1 : n2;
  // Letters first: the texts compare as if folded to small letters.
  for (int i = 0; i < common; ++i) {
    if (Fold(a[i]) != Fold(b[i])) return Fold(a[i]) < Fold(b[i]) ? CSTR_LESS_THAN : CSTR_GREATER_THAN;
  }
  // When one text begins the other, the shorter sorts first.
  if (n1 != n2) return n1 < n2 ? CSTR_LESS_THAN : CSTR_GREATER_THAN;
  if (dwCmpFlags & NORM_IGNORECASE) return CSTR_EQUAL;
  // Then case: at the first difference the small letter sorts first.
  for (int i = 0; i < common; ++i) {
    // Only the case can differ here. 'a' (97) is above 'A' (65), so the test is reversed to put
    // "a" before "A".
    if (a[i] != b[i]) return a[i] > b[i] ? CSTR_LESS_THAN : CSTR_GREATER_THAN;
  }
  return CSTR_EQUAL;
}

LPSTR WINAPI lstrcatA(LPSTR lpString1, LPCSTR lpString2) {
  if (lpString1 == nullptr || lpString2 == nullptr) return nullptr;
  std::strcat(lpString1, lpString2);
  return lpString1;
}
