// Stand-in for <vfw.h> on the host: the installable-driver protocol of winmm (DRV_* messages,
// DefDriverProc) and the video compression manager of msvfw32 (ICM_* messages and structures,
// ICOpen, ICSendMessage and the helpers built on it), with their Windows names and layouts.
#pragma once

#include <windows.h>

#define VFWAPI WINAPI
#define VFWAPIV

// ---------------------------------------------------------------------------------------------
// Installable drivers (mmsystem.h)
// ---------------------------------------------------------------------------------------------

#define DRV_LOAD 0x0001
// Around one driver the manager sends load, enable, open, close, disable and free in that order.
// Load, enable, disable and free go out once per loaded driver, while open and close go out per
// handle.
#define DRV_ENABLE 0x0002
#define DRV_OPEN 0x0003
#define DRV_CLOSE 0x0004
#define DRV_DISABLE 0x0005
#define DRV_FREE 0x0006
#define DRV_CONFIGURE 0x0007
#define DRV_QUERYCONFIGURE 0x0008
#define DRV_INSTALL 0x0009
#define DRV_REMOVE 0x000A
#define DRV_EXITSESSION 0x000B
#define DRV_POWER 0x000F
#define DRV_RESERVED 0x0800
// Numbers from 0x4000 up belong to the kind of driver. The ICM_ messages are built on this base,
// so one DriverProc can switch over both sets without a clash.
#define DRV_USER 0x4000

// Answers to DRV_CONFIGURE, DRV_INSTALL and DRV_REMOVE, not messages, although DRV_OK and DRV_LOAD
// share the number 1.
#define DRV_CANCEL 0x0000
#define DRV_OK 0x0001
#define DRV_RESTART 0x0002

// The first argument is 0 until the driver has answered DRV_OPEN. That answer then comes back here
// with each later message for the handle, so a driver can return a pointer to its per-open state
// and recover it by a cast.
typedef LRESULT(CALLBACK* DRIVERPROC)(DWORD_PTR, HDRVR, UINT, LPARAM, LPARAM);

// A DriverProc hands on the messages it does not handle itself, with its own arguments unchanged.
LRESULT WINAPI DefDriverProc(DWORD_PTR dwDriverIdentifier, HDRVR hdrvr, UINT uMsg, LPARAM lParam1,
                             LPARAM lParam2);

// ---------------------------------------------------------------------------------------------
// Video compression manager (vfw.h)
// ---------------------------------------------------------------------------------------------

typedef DWORD FOURCC;
// Packs the first character into the lowest byte, so the code reads in order in little-endian
// memory: 'v','i','d','c' gives 0x63646976. The inner cast to BYTE keeps a negative char from
// spreading its sign bits over the other three characters.
#define mmioFOURCC(ch0, ch1, ch2, ch3)                                                  \
  (static_cast<DWORD>(static_cast<BYTE>(ch0)) | (static_cast<DWORD>(static_cast<BYTE>(ch1)) << 8) | \
   (static_cast<DWORD>(static_cast<BYTE>(ch2)) << 16) | (static_cast<DWORD>(static_cast<BYTE>(ch3)) << 24))

#define ICTYPE_VIDEO mmioFOURCC('v', 'i', 'd', 'c')
#define ICTYPE_AUDIO mmioFOURCC('a', 'u', 'd', 'c')

// ICOpen passes this to the driver in ICOPEN.dwVersion.
#define ICVERSION 0x0104

// An incomplete type here, so callers can hold and pass a handle but not look inside. The manager
// defines the structure.
typedef struct HIC__* HIC;

// Zero is success, positive values are successes with extra news for the caller, and negative
// values are errors. A test for failure is therefore "less than zero", not "not zero".
#define ICERR_OK 0L
#define ICERR_DONTDRAW 1L
#define ICERR_NEWPALETTE 2L
#define ICERR_GOTOKEYFRAME 3L
#define ICERR_STOPDRAWING 4L
#define ICERR_UNSUPPORTED -1L
#define ICERR_BADFORMAT -2L
#define ICERR_MEMORY -3L
#define ICERR_INTERNAL -4L
#define ICERR_BADFLAGS -5L
#define ICERR_BADPARAM -6L
#define ICERR_BADSIZE -7L
#define ICERR_BADHANDLE -8L
#define ICERR_CANTUPDATE -9L
#define ICERR_ABORT -10L
#define ICERR_ERROR -100L
#define ICERR_BADBITDEPTH -200L
#define ICERR_BADIMAGESIZE -201L
// Codes of a driver's own start here and go further down.
#define ICERR_CUSTOM -400L

// One of these goes to ICOpen as wMode and reaches the driver in ICOPEN.dwFlags. They are plain
// numbers, not bits to combine.
#define ICMODE_COMPRESS 1
#define ICMODE_DECOMPRESS 2
#define ICMODE_FASTDECOMPRESS 3
#define ICMODE_QUERY 4
#define ICMODE_FASTCOMPRESS 5
#define ICMODE_DRAW 8

#define ICM_USER (DRV_USER + 0x0000)
// General codec messages are counted from 0x5000 and the compress, decompress and draw messages
// from 0x4000. ICM_GETINFO is thus 0x5002 and ICM_DECOMPRESS 0x400D.
#define ICM_RESERVED_LOW (DRV_USER + 0x1000)
#define ICM_RESERVED_HIGH (DRV_USER + 0x2000)
#define ICM_RESERVED ICM_RESERVED_LOW

#define ICM_GETSTATE (ICM_RESERVED + 0)
#define ICM_SETSTATE (ICM_RESERVED + 1)
#define ICM_GETINFO (ICM_RESERVED + 2)
#define ICM_CONFIGURE (ICM_RESERVED + 10)
#define ICM_ABOUT (ICM_RESERVED + 11)
#define ICM_GETERRORTEXT (ICM_RESERVED + 12)
#define ICM_GETFORMATNAME (ICM_RESERVED + 20)
#define ICM_ENUMFORMATS (ICM_RESERVED + 21)
#define ICM_GETDEFAULTQUALITY (ICM_RESERVED + 30)
#define ICM_GETQUALITY (ICM_RESERVED + 31)
#define ICM_SETQUALITY (ICM_RESERVED + 32)
#define ICM_SET (ICM_RESERVED + 40)
#define ICM_GET (ICM_RESERVED + 41)

#define ICM_COMPRESS_GET_FORMAT (ICM_USER + 4)
#define ICM_COMPRESS_GET_SIZE (ICM_USER + 5)
#define ICM_COMPRESS_QUERY (ICM_USER + 6)
#define ICM_COMPRESS_BEGIN (ICM_USER + 7)
#define ICM_COMPRESS (ICM_USER + 8)
#define ICM_COMPRESS_END (ICM_USER + 9)
#define ICM_DECOMPRESS_GET_FORMAT (ICM_USER + 10)
#define ICM_DECOMPRESS_QUERY (ICM_USER + 11)
#define ICM_DECOMPRESS_BEGIN (ICM_USER + 12)
#define ICM_DECOMPRESS (ICM_USER + 13)
#define ICM_DECOMPRESS_END (ICM_USER + 14)
#define ICM_DRAW_BEGIN (ICM_USER + 15)
#define ICM_DRAW_GET_PALETTE (ICM_USER + 16)
#define ICM_DRAW_UPDATE (ICM_USER + 17)
#define ICM_DRAW_START (ICM_USER + 18)
#define ICM_DRAW_STOP (ICM_USER + 19)
#define ICM_DRAW_BITS (ICM_USER + 20)
#define ICM_DRAW_END (ICM_USER + 21)
#define ICM_DRAW_GETTIME (ICM_USER + 32)
#define ICM_DRAW (ICM_USER + 33)
#define ICM_DRAW_WINDOW (ICM_USER + 34)
#define ICM_DRAW_SETTIME (ICM_USER + 35)
#define ICM_DRAW_REALIZE (ICM_USER + 36)
#define ICM_DRAW_FLUSH (ICM_USER + 37)
#define ICM_DRAW_RENDERBUFFER (ICM_USER + 38)
#define ICM_DRAW_START_PLAY (ICM_USER + 39)
#define ICM_DRAW_STOP_PLAY (ICM_USER + 40)
#define ICM_DRAW_SUGGESTFORMAT (ICM_USER + 50)
#define ICM_DRAW_CHANGEPALETTE (ICM_USER + 51)
#define ICM_DRAW_IDLE (ICM_USER + 52)
#define ICM_GETBUFFERSWANTED (ICM_USER + 41)
#define ICM_GETDEFAULTKEYFRAMERATE (ICM_USER + 42)
// The EX family carries source and destination rectangles in an ICDECOMPRESSEX. The plain family
// has its own numbers and structure, so a driver has to answer each family separately.
#define ICM_DECOMPRESSEX_BEGIN (ICM_USER + 60)
#define ICM_DECOMPRESSEX_QUERY (ICM_USER + 61)
#define ICM_DECOMPRESSEX (ICM_USER + 62)
#define ICM_DECOMPRESSEX_END (ICM_USER + 63)
#define ICM_COMPRESS_FRAMES_INFO (ICM_USER + 70)
#define ICM_COMPRESS_FRAMES (ICM_USER + 71)
#define ICM_SET_STATUS_PROC (ICM_USER + 72)
#define ICM_DRAW_QUERY (ICM_USER + 31)
#define ICM_DECOMPRESS_SET_PALETTE (ICM_USER + 29)
#define ICM_DECOMPRESS_GET_PALETTE (ICM_USER + 30)

// Goes in the second parameter and turns the message into a question whether the dialog exists;
// nothing is to be shown. The ABOUT flag has the same value but belongs to another message.
#define ICMF_CONFIGURE_QUERY 0x00000001
#define ICMF_ABOUT_QUERY 0x00000001

// Each flag is one bit, from bit 31 down to bit 27, so they can be combined in dwFlags.
#define ICDECOMPRESS_HURRYUP 0x80000000L
#define ICDECOMPRESS_UPDATE 0x40000000L
#define ICDECOMPRESS_PREROLL 0x20000000L
#define ICDECOMPRESS_NULLFRAME 0x10000000L
#define ICDECOMPRESS_NOTKEYFRAME 0x08000000L

#define ICINSTALL_UNICODE 0x8000
#define ICINSTALL_FUNCTION 0x0001
#define ICINSTALL_DRIVER 0x0002
#define ICINSTALL_HDRV 0x0004
// ICINSTALL_DRIVER with the ICINSTALL_UNICODE bit: 0x0002 | 0x8000.
#define ICINSTALL_DRIVERW 0x8002

// What DRV_OPEN points to in its second parameter. The manager builds it on its stack, so a driver
// must copy what it wants to keep before it answers.
typedef struct {
  DWORD dwSize;
  DWORD fccType;
  DWORD fccHandler;
  DWORD dwVersion;
  DWORD dwFlags;
  // The driver may leave a reason here, but ICOpen judges the open by the answer to DRV_OPEN
  // alone: 0 is a refusal.
  LRESULT dwError;
  LPVOID pV1Reserved;
  LPVOID pV2Reserved;
  DWORD dnDevNode;
} ICOPEN;

typedef struct {
  // The structure's own size in bytes, which tells the reader which layout was filled in.
  DWORD dwSize;
  DWORD fccType;
  DWORD fccHandler;
  DWORD dwFlags;
  DWORD dwVersion;
  DWORD dwVersionICM;
  WCHAR szName[16];
  WCHAR szDescription[128];
  // Last in the structure, so a caller's buffer reaches it only when it is full size. ICGetInfo
  // checks that before it touches the field.
  WCHAR szDriver[128];
} ICINFO;

// The argument block of ICM_DECOMPRESS. It holds only pointers to the headers and pixels, which
// stay the caller's.
typedef struct {
  DWORD dwFlags;
  LPBITMAPINFOHEADER lpbiInput;
  LPVOID lpInput;
  LPBITMAPINFOHEADER lpbiOutput;
  LPVOID lpOutput;
  DWORD ckid;
} ICDECOMPRESS;

typedef struct {
  DWORD dwFlags;
  LPBITMAPINFOHEADER lpbiSrc;
  LPVOID lpSrc;
  LPBITMAPINFOHEADER lpbiDst;
  LPVOID lpDst;
  // Destination comes before source here, while the ICDecompressEx functions take the source
  // first. Positional initialisation from their arguments would swap the rectangles.
  int xDst;
  int yDst;
  int dxDst;
  int dyDst;
  int xSrc;
  int ySrc;
  int dxSrc;
  int dySrc;
} ICDECOMPRESSEX;

typedef struct {
  DWORD dwFlags;
  LPARAM lParam;
  LONG(CALLBACK* Status)(LPARAM lParam, UINT message, LONG l);
} ICSETSTATUSPROC;

// Six DWORDs are 24 bytes, the name 32 and the two strings 256 each, 568 together. This holds only
// with a two-byte WCHAR; the host's four-byte wchar_t would break the layout that drivers fill.
static_assert(sizeof(ICINFO) == 568, "ICINFO is 568 bytes");

BOOL VFWAPI ICInstall(DWORD fccType, DWORD fccHandler, LPARAM lParam, LPSTR szDesc, UINT wFlags);
BOOL VFWAPI ICRemove(DWORD fccType, DWORD fccHandler, UINT wFlags);
// Returns null when no codec matches, its driver cannot be loaded or the driver refuses. A handle
// that is returned must go to ICClose once.
HIC VFWAPI ICOpen(DWORD fccType, DWORD fccHandler, UINT wMode);
LRESULT VFWAPI ICClose(HIC hic);
// dw1 and dw2 reach the driver unchanged as lParam1 and lParam2; their meaning depends on msg.
LRESULT VFWAPI ICSendMessage(HIC hic, UINT msg, DWORD_PTR dw1, DWORD_PTR dw2);
LRESULT VFWAPI ICGetInfo(HIC hic, ICINFO* picinfo, DWORD cb);
DWORD VFWAPIV ICDecompress(HIC hic, DWORD dwFlags, LPBITMAPINFOHEADER lpbiFormat, LPVOID lpData,
                           LPBITMAPINFOHEADER lpbi, LPVOID lpBits);
LRESULT VFWAPI ICSetStatusProc(HIC hic, DWORD dwFlags, LRESULT lParam,
                               LONG(CALLBACK* fpfnStatus)(LPARAM, UINT, LONG));

#define ICGetState(hic, pv, cb) ICSendMessage(hic, ICM_GETSTATE, (DWORD_PTR)(LPVOID)(pv), (DWORD_PTR)(cb))
#define ICSetState(hic, pv, cb) ICSendMessage(hic, ICM_SETSTATE, (DWORD_PTR)(LPVOID)(pv), (DWORD_PTR)(cb))
// A null buffer of size 0 asks the driver how many bytes its state needs, before the caller
// allocates them.
#define ICGetStateSize(hic) (DWORD) ICGetState(hic, NULL, 0)
// Window -1 together with the query flag asks without opening a dialog. ICConfigure sends the same
// message with a real window and no flag.
#define ICQueryConfigure(hic) \
  (ICSendMessage(hic, ICM_CONFIGURE, (DWORD_PTR)-1, ICMF_CONFIGURE_QUERY) == ICERR_OK)
#define ICConfigure(hic, hwnd) ICSendMessage(hic, ICM_CONFIGURE, (DWORD_PTR)(UINT_PTR)(hwnd), 0)
#define ICQueryAbout(hic) (ICSendMessage(hic, ICM_ABOUT, (DWORD_PTR)-1, ICMF_ABOUT_QUERY) == ICERR_OK)
#define ICAbout(hic, hwnd) ICSendMessage(hic, ICM_ABOUT, (DWORD_PTR)(UINT_PTR)(hwnd), 0)

#define ICDecompressBegin(hic, lpbiInput, lpbiOutput) \
  ICSendMessage(hic, ICM_DECOMPRESS_BEGIN, (DWORD_PTR)(LPVOID)(lpbiInput), (DWORD_PTR)(LPVOID)(lpbiOutput))
#define ICDecompressQuery(hic, lpbiInput, lpbiOutput) \
  ICSendMessage(hic, ICM_DECOMPRESS_QUERY, (DWORD_PTR)(LPVOID)(lpbiInput), (DWORD_PTR)(LPVOID)(lpbiOutput))
#define ICDecompressGetFormat(hic, lpbiInput, lpbiOutput) \
  ((LONG)ICSendMessage(hic, ICM_DECOMPRESS_GET_FORMAT, (DWORD_PTR)(LPVOID)(lpbiInput), (DWORD_PTR)(LPVOID)(lpbiOutput)))
// With a null output the answer is the byte size of the output format, not a status, so a caller
// can allocate before asking for the format itself.
#define ICDecompressGetFormatSize(hic, lpbi) ICDecompressGetFormat(hic, lpbi, NULL)
#define ICDecompressGetPalette(hic, lpbiInput, lpbiOutput) \
  ICSendMessage(hic, ICM_DECOMPRESS_GET_PALETTE, (DWORD_PTR)(LPVOID)(lpbiInput), (DWORD_PTR)(LPVOID)(lpbiOutput))
#define ICDecompressEnd(hic) ICSendMessage(hic, ICM_DECOMPRESS_END, 0, 0)
#define ICDecompressExEnd(hic) ICSendMessage(hic, ICM_DECOMPRESSEX_END, 0, 0)

// Shared by the three Ex functions, which differ only in the message. The block is not zeroed
// first, so a field added to ICDECOMPRESSEX must be assigned here as well.
inline LRESULT VFWAPI ICSendDecompressEx(HIC hic, UINT msg, DWORD dwFlags, LPBITMAPINFOHEADER lpbiSrc,
                                         LPVOID lpSrc, int xSrc, int ySrc, int dxSrc, int dySrc,
                                         LPBITMAPINFOHEADER lpbiDst, LPVOID lpDst, int xDst, int yDst,
                                         int dxDst, int dyDst) {
  ICDECOMPRESSEX ic;
  ic.dwFlags = dwFlags;
  ic.lpbiSrc = lpbiSrc;
  ic.lpSrc = lpSrc;
  ic.xSrc = xSrc;
  ic.ySrc = ySrc;
  ic.dxSrc = dxSrc;
  ic.dySrc = dySrc;
  ic.lpbiDst = lpbiDst;
  ic.lpDst = lpDst;
  ic.xDst = xDst;
  ic.yDst = yDst;
  ic.dxDst = dxDst;
  ic.dyDst = dyDst;
  // The block is gone when this returns, so the driver has to finish with it during the call. Its
  // size travels along as the second parameter.
  return ICSendMessage(hic, msg, reinterpret_cast<DWORD_PTR>(&ic), sizeof(ic));
}

inline LRESULT VFWAPI ICDecompressEx(HIC hic, DWORD dwFlags, LPBITMAPINFOHEADER lpbiSrc, LPVOID lpSrc,
                                     int xSrc, int ySrc, int dxSrc, int dySrc, LPBITMAPINFOHEADER lpbiDst,
                                     LPVOID lpDst, int xDst, int yDst, int dxDst, int dyDst) {
  return ICSendDecompressEx(hic, ICM_DECOMPRESSEX, dwFlags, lpbiSrc, lpSrc, xSrc, ySrc, dxSrc, dySrc,
                            lpbiDst, lpDst, xDst, yDst, dxDst, dyDst);
}

// Comes before the first ICDecompressEx of a run, and ICDecompressExEnd closes the run.
inline LRESULT VFWAPI ICDecompressExBegin(HIC hic, DWORD dwFlags, LPBITMAPINFOHEADER lpbiSrc, LPVOID lpSrc,
                                          int xSrc, int ySrc, int dxSrc, int dySrc,
                                          LPBITMAPINFOHEADER lpbiDst, LPVOID lpDst, int xDst, int yDst,
                                          int dxDst, int dyDst) {
  return ICSendDecompressEx(hic, ICM_DECOMPRESSEX_BEGIN, dwFlags, lpbiSrc, lpSrc, xSrc, ySrc, dxSrc,
                            dySrc, lpbiDst, lpDst, xDst, yDst, dxDst, dyDst);
}

// Asks whether the driver can do this conversion, with the same arguments the real call will use.
inline LRESULT VFWAPI ICDecompressExQuery(HIC hic, DWORD dwFlags, LPBITMAPINFOHEADER lpbiSrc, LPVOID lpSrc,
                                          int xSrc, int ySrc, int dxSrc, int dySrc,
                                          LPBITMAPINFOHEADER lpbiDst, LPVOID lpDst, int xDst, int yDst,
                                          int dxDst, int dyDst) {
  return ICSendDecompressEx(hic, ICM_DECOMPRESSEX_QUERY, dwFlags, lpbiSrc, lpSrc, xSrc, ySrc, dxSrc,
                            dySrc, lpbiDst, lpDst, xDst, yDst, dxDst, dyDst);
}
