// The decompressor's per-open record and its state block.
#pragma once

#include <cstdint>

#include <windows.h>
#include <vfw.h>

#include "decoder/fourcc.h"

// The block that ICM_GETSTATE and ICM_SETSTATE transfer; its layout is what applications store.
struct CodecState {
  FOURCC stateTag;  // "KWJ6"
  WORD dropRatio;   // pixel drop ratio, 1 to 16
  WORD dropBits;    // colour bits dropped, 0 to 4
};
static_assert(sizeof(CodecState) == 8, "the state block is 8 bytes");

inline constexpr CodecState kDefaultCodecState = {kFourCcKwj6, 2, 0};

typedef LONG(CALLBACK* CodecStatusProc)(LPARAM lParam, UINT message, LONG l);

// One opened codec handle; its address is the driver ID. The first two fields are those every
// instance has: DriverProc fills them when the open is accepted.
struct CodecInstance {
  FOURCC fccType;
  DRIVERPROC messageProc;
  DWORD openFlags;
  CodecState state;
  DWORD compressActive;
  DWORD decompressActive;
  DWORD drawActive;
  CodecStatusProc statusProc;
  LPARAM statusParam;
};

// The codec's name and description as ICM_GETINFO and the about box give them.
inline constexpr WCHAR kCodecName[] = {'Z', 'A', '-', 'Z', 'a', 'r', 'u', 'v', 0};
inline constexpr WCHAR kCodecDescription[] = {'K', 'W', 'J', '6', ' ', 'C', 'O', 'D', 'E',
                                              'C', ' ', 'd', 'r', 'i', 'v', 'e', 'r', 0};

// The codec's message procedure, reached through DriverProc.
LRESULT CALLBACK CodecMessageProc(DWORD_PTR dwDriverID, HDRVR hDriver, UINT uMsg, LPARAM lParam1,
                                  LPARAM lParam2);

// The module handle the DLL entry received: the resource instance of the dialogs.
HINSTANCE CodecModuleHandle();
