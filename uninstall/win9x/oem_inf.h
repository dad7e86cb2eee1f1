// The camera's copied OEM INF file on Windows 9x and the mark the uninstaller puts on it.
#pragma once

#include <windows.h>

namespace uninstall_9x {

// The first line of the camera's INF file.
inline constexpr char kMarkerLine[] = "; ZR415 INF file for functionality of Digital Camera";
inline constexpr int kMarkerLength = 52;
static_assert(sizeof(kMarkerLine) - 1 == kMarkerLength, "the marker line has 52 characters");

// Candidates are oem0.inf to oem49.inf in the Windows INF folder.
inline constexpr int kCandidateCount = 50;
// Files shorter than this are skipped unread.
inline constexpr DWORD kShortestCandidate = 50;
// The Windows directory is read into a buffer of this size, and paths are built in one.
inline constexpr DWORD kFolderSize = 128;

// The mark: a line break and four semicolons, appended to the content. The line break makes
// the semicolons a comment line of their own whether or not the file ended with one.
inline constexpr char kMark[] = "\n;;;;";
inline constexpr DWORD kMarkLength = 5;
static_assert(sizeof(kMark) - 1 == kMarkLength, "the mark is five bytes");

// "<folder>\INF\oem<number>.inf" into out (kFolderSize bytes); false when it does not fit.
bool CandidatePath(LPCSTR windowsDirectory, int number, char* out);

// Marks the file if it starts with the marker line. True when the file was rewritten.
bool MarkIfCameraInf(LPCSTR path);

}  // namespace uninstall_9x
