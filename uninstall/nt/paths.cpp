/*
 * Builds paths by measuring the text first and copying only when it and its closing null fit, so a
 * false result leaves an empty string. With an outSize of 0 nothing is written at all.
 */
#include "uninstall/nt/paths.h"

#include "uninstall/nt/text.h"

namespace uninstall_nt {

bool CopyPath(char* out, DWORD outSize, LPCSTR text) {
  const DWORD n = TextLength(text);
  if (outSize == 0) return false;
  out[0] = '\0';
  if (n + 1 > outSize) return false;
  for (DWORD i = 0; i <= n; ++i) out[i] = text[i];
  return true;
}

bool JoinPath(char* out, DWORD outSize, LPCSTR first, LPCSTR second) {
  if (outSize == 0) return false;
  out[0] = '\0';
  const DWORD a = TextLength(first);
  // "C:\" and "\INF" give a = 3, no separator and b = 3, so the 6 characters need an outSize of at
  // least 7.
  const bool needSeparator = a == 0 || first[a - 1] != '\\';
  if (*second == '\\') ++second;
  const DWORD b = TextLength(second);
  const DWORD total = a + (needSeparator ? 1 : 0) + b;
  if (total + 1 > outSize) return false;
  DWORD at = 0;
  for (DWORD i = 0; i < a; ++i) out[at++] = first[i];
  if (needSeparator) out[at++] = '\\';
  for (DWORD i = 0; i < b; ++i) out[at++] = second[i];
  out[at] = '\0';
  return true;
}

void DeleteFileIfExists(LPCSTR path) {
  OFSTRUCT of;
  if (OpenFile(path, &of, OF_EXIST) != HFILE_ERROR) DeleteFileA(path);
}

}  // namespace uninstall_nt
