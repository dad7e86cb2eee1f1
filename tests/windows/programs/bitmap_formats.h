// The two bitmap formats the Windows test programs ask the video compression manager for: the
// capture driver's 16-bit "KWJ6" input and a bottom-up (or, with a negative height, top-down)
// RGB24 output.
#pragma once

#include <windows.h>
#include <vfw.h>

#include "decoder/fourcc.h"


inline BITMAPINFOHEADER Kwj6Format(LONG width, LONG height, DWORD imageSize) {
  BITMAPINFOHEADER f = {};
  f.biSize = sizeof f;
  f.biWidth = width;
  f.biHeight = height;
  f.biPlanes = 1;
  f.biBitCount = 16;
  f.biCompression = kFourCcKwj6;
  f.biSizeImage = imageSize;
  return f;
}

inline BITMAPINFOHEADER RgbFormat(LONG width, LONG height) {
  BITMAPINFOHEADER f = Kwj6Format(width, height, 0);
  f.biBitCount = 24;
  f.biCompression = BI_RGB;
  f.biSizeImage = static_cast<DWORD>(width) * static_cast<DWORD>(height < 0 ? -height : height) * 3;
  return f;
}
