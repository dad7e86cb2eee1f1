// gdi32 bitmap descriptions, as video formats use them.
#pragma once

#include "win32/types.h"

// Lays out a bitmap description as one block, the header first and the colour table directly after
// it.
#define BI_RGB 0L
#define BI_RLE8 1L
#define BI_RLE4 2L
#define BI_BITFIELDS 3L

typedef struct tagBITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
} BITMAPINFOHEADER, *LPBITMAPINFOHEADER, *PBITMAPINFOHEADER;

typedef struct tagRGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
} RGBQUAD;

typedef struct tagBITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  // Further colours follow in memory past this one entry, so sizeof(BITMAPINFO) covers only one.
  RGBQUAD bmiColors[1];
} BITMAPINFO, *LPBITMAPINFO;

// Fails the build if LONG or DWORD is not 4 bytes: 3*4 + 2*2 + 6*4 = 40.
static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER is 40 bytes");
