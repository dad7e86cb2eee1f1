#include "uninstall/nt/inf_cleanup.h"

#include "uninstall/nt/build_settings.h"
#include "uninstall/nt/paths.h"
#include "uninstall/nt/text.h"

namespace uninstall_nt {
namespace {

constexpr DWORD kSearchTextSize = 32;

// "vid_<vendor>&pid_<product>" in small letters.
void FormSearchText(char* out) {
  CopyPath(out, kSearchTextSize, "vid_" ZR415_USB_VENDOR_ID "&pid_" ZR415_USB_PRODUCT_ID);
  LowerInPlace(out);
}

// Reads a section; the count of characters, 0 when it is empty or missing. *cut tells that the
// section did not fit, so its last line may be cut short.
DWORD ReadSection(LPCSTR name, char* buffer, LPCSTR infPath, bool* cut) {
  const DWORD n = GetPrivateProfileSectionA(name, buffer, kSectionSize, infPath);
  *cut = n == kSectionSize - 2;
  return n;
}

// The PNF twin: the path in small letters with the first ".inf" of the file name made ".pnf".
bool PnfPath(LPCSTR infPath, char* out) {
  if (!CopyPath(out, kPathSize, infPath)) return false;
  LowerInPlace(out);
  char* name = out;
  for (char* p = out; *p; ++p) {
    if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
  }
  for (char* p = name; *p; ++p) {
    if (p[0] == '.' && p[1] == 'i' && p[2] == 'n' && p[3] == 'f') {
      p[1] = 'p';
      return true;
    }
  }
  return false;
}

void DeleteInfAndPnf(LPCSTR infPath) {
  DeleteFileIfExists(infPath);
  char pnf[kPathSize];
  if (PnfPath(infPath, pnf)) DeleteFileIfExists(pnf);
}

bool ModelSectionNamesCamera(const char* section, LPCSTR searchText) {
  for (const char* line = section; *line; line += TextLength(line) + 1) {
    if (*line == ';') continue;
    if (ContainsLowered(line, searchText)) return true;
  }
  return false;
}

// Processes one folder; false when it holds no INF file at all.
bool CleanInfFolder(LPCSTR folder, LPCSTR searchText) {
  char pattern[kPathSize];
  if (!JoinPath(pattern, sizeof pattern, folder, "*.INF")) return false;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  do {
    char path[kPathSize];
    if (JoinPath(path, sizeof path, folder, found.cFileName)) CleanInfFile(path, searchText);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return true;
}

}  // namespace

void CleanInfFile(LPCSTR infPath, LPCSTR searchText) {
  char manufacturers[kSectionSize];
  bool manufacturersCut = false;
  const DWORD count = ReadSection("Manufacturer", manufacturers, infPath, &manufacturersCut);
  if (count == 0) return;
  for (const char* line = manufacturers; *line; line += TextLength(line) + 1) {
    const DWORD length = TextLength(line);
    // A line cut off at the end of the buffer would name some other section.
    if (manufacturersCut && line + length >= manufacturers + count) break;
    if (*line == ';') continue;
    const char* equals = line;
    while (*equals && *equals != '=') ++equals;
    if (*equals != '=') continue;
    char models[kSectionSize];
    bool modelsCut = false;
    if (ReadSection(equals + 1, models, infPath, &modelsCut) == 0) return;
    // A cut line is the start of the real one: if it names the camera, the real one does.
    if (ModelSectionNamesCamera(models, searchText)) {
      DeleteInfAndPnf(infPath);
      return;
    }
  }
}

void CleanInfFiles(LPCSTR windowsDirectory) {
  char searchText[kSearchTextSize];
  FormSearchText(searchText);
  char folder[kPathSize];
  if (!JoinPath(folder, sizeof folder, windowsDirectory, "\\INF")) return;
  if (!CleanInfFolder(folder, searchText)) return;
  if (!JoinPath(folder, sizeof folder, windowsDirectory, "\\INF\\OTHER")) return;
  CleanInfFolder(folder, searchText);
}

}  // namespace uninstall_nt
