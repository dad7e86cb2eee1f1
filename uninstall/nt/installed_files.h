// The program files the camera software installed, and their removal.
#pragma once

#include "uninstall/nt/system_folders.h"

namespace uninstall_nt {

struct InstalledFile {
  const char* name;
  const char* location;  // a directory key, optionally followed by a path below it
};

// Removed in this order.
inline constexpr InstalledFile kInstalledFiles[] = {
    {"ZR415avi.ax", "TWNDIR\\KW\\ZR415"},  {"Quadle.dll", "TWNDIR\\KW\\ZR415"},
    {"Mernic.dll", "TWNDIR\\KW\\ZR415"},   {"ZR415DEP.dll", "TWNDIR\\KW\\ZR415"},
    {"ZR415Sna.dll", "TWNDIR\\KW\\ZR415"}, {"ZR415Mkr.exe", "TWNDIR\\KW\\ZR415"},
    {"ZR415Ctl.dll", "TWNDIR\\KW\\ZR415"}, {"ZR415Twn.ds", "TWNDIR\\KW\\ZR415"},
    {"ZR415UI.dll", "TWNDIR\\KW\\ZR415"},  {"ZR415Cap.dll", "TWNDIR\\KW\\ZR415"},
    {"ZR415Twn.pro", "TWNDIR\\KW\\ZR415"}, {"ZR415Twn.loc", "TWNDIR\\KW\\ZR415"},
    {"ZR415if.dll", "WINSYSDIR"},          {"ZR415DNL.dll", "WINSYSDIR"},
    {"ZR415GRA.dll", "WINSYSDIR"},         {"ZR415JPG.dll", "WINSYSDIR"},
    {"ZR415api.dll", "WINSYSDIR"},         {"Tolvex.dll", "WINSYSDIR"},
    {"ZR415sti.dll", "WINSYSDIR"},         {"ZR415vex.dll", "WINSYSDIR"},
    {"ZR415vex.pro", "WINSYSDIR"},         {"ZR415vex.loc", "WINSYSDIR"},
    {"ZR415dex.ax", "WINSYSDIR"},          {"ZR415dex.inf", "INFDIR"},
    {"ZR415.sys", "WINDIR\\system"},       {"ZR415cmd.sys", "WINDIR\\system"},
    {"ZR415dec.dll", "WINSYSDIR"},         {"ZR415WIA.DLL", "WINSYSDIR"},
    {"ZR415Mnu.DLL", "WINSYSDIR"},         {"ZR415Mnu.LOC", "WINSYSDIR"},
    {"ZR415DLD.DLL", "WINSYSDIR"},         {"ZR415DLD.LOC", "WINSYSDIR"},
};
static_assert(sizeof(kInstalledFiles) / sizeof(kInstalledFiles[0]) == 32, "the file table has 32 entries");

// Deletes every file of the table that exists; a path that does not fit is skipped.
void DeleteInstalledFiles(const SystemFolders& folders);

// On 64-bit Windows the table's files in System32 (or below it) are also deleted from the other
// system folder, in table order: a 32-bit program, whose System32 is SysWOW64, deletes them from
// the native System32 with the thread's file system redirection turned off for the while; a
// 64-bit program from SysWOW64. Does nothing on 32-bit Windows, or where the other folder cannot
// be reached.
void DeleteFromTheOtherSystemFolder(const SystemFolders& folders);

}  // namespace uninstall_nt
