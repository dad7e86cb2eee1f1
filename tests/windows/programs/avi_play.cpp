// Plays an AVI file of "KWJ6" frames as Windows applications do, through AVIFile: the file is
// opened, its video stream found, and every frame fetched decoded to bottom-up RGB24 with
// AVIStreamGetFrameOpen and AVIStreamGetFrame, which find and drive the installed decompressor.
// Prints the stream's facts and writes frame N's pixels to OUTPUT_PREFIX-N.raw.
//
//   avi_play FILE OUTPUT_PREFIX
#include <windows.h>
#include <vfw.h>

#include <cstdio>
#include <string>

#include "tests/windows/programs/bitmap_formats.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::printf("usage: avi_play FILE OUTPUT_PREFIX\n");
    return 2;
  }
  // Each successful path from here on, and each early return, must be matched by AVIFileExit,
  // after whatever was opened has been released.
  AVIFileInit();
  PAVIFILE file = nullptr;
  HRESULT hr = AVIFileOpenA(&file, argv[1], OF_READ | OF_SHARE_DENY_WRITE, nullptr);
  if (hr != 0) {
    std::printf("open failed 0x%lx\n", static_cast<unsigned long>(hr));
    AVIFileExit();
    return 1;
  }
  PAVISTREAM stream = nullptr;
  hr = AVIFileGetStream(file, &stream, streamtypeVIDEO, 0);
  if (hr != 0) {
    std::printf("no video stream 0x%lx\n", static_cast<unsigned long>(hr));
    AVIFileRelease(file);
    AVIFileExit();
    return 1;
  }
  AVISTREAMINFOA info = {};
  AVIStreamInfoA(stream, &info, sizeof info);
  // The first character of a FOURCC is in its lowest byte, so the bytes are taken from the bottom
  // up; the fifth, zero, ends the string for printf.
  char handler[5] = {static_cast<char>(info.fccHandler & 0xFF), static_cast<char>((info.fccHandler >> 8) & 0xFF),
                     static_cast<char>((info.fccHandler >> 16) & 0xFF),
                     static_cast<char>((info.fccHandler >> 24) & 0xFF), 0};
  LONG width = info.rcFrame.right - info.rcFrame.left;
  LONG height = info.rcFrame.bottom - info.rcFrame.top;
  std::printf("stream vids %s %ldx%ld frames %ld rate %lu/%lu\n", handler, width, height,
              AVIStreamLength(stream), info.dwRate, info.dwScale);

  BITMAPINFOHEADER wanted = RgbFormat(width, height);
  PGETFRAME frames = AVIStreamGetFrameOpen(stream, &wanted);
  int status = 0;
  if (frames == nullptr) {
    std::printf("no decompressor for the stream\n");
    status = 1;
  } else {
    LONG decoded = 0;
    // A stream need not start at 0, so i is the stream's own frame number, and the output files
    // carry that number.
    for (LONG i = AVIStreamStart(stream); i < AVIStreamEnd(stream); ++i) {
      // The picture belongs to the frame getter and lasts only until the next call or the close,
      // so it is written out within this pass.
      const BITMAPINFOHEADER* picture = static_cast<const BITMAPINFOHEADER*>(AVIStreamGetFrame(frames, i));
      if (picture == nullptr) {
        std::printf("frame %ld not decoded\n", i);
        status = 1;
        // A failed frame sets the exit code but does not stop the run, so the later frames are
        // still tried.
        continue;
      }
      // The pixels follow the header and its colour table of 4-byte entries; with a 40-byte header
      // and no colours they start at byte 40.
      const BYTE* bits = reinterpret_cast<const BYTE*>(picture) + picture->biSize + picture->biClrUsed * 4;
      // At 160x120 this is 57600 bytes: a row of 480 is already a multiple of four and needs no
      // padding.
      DWORD bytes = static_cast<DWORD>(picture->biWidth * picture->biHeight * 3);
      std::string path = std::string(argv[2]) + "-" + std::to_string(i) + ".raw";
      FILE* out = std::fopen(path.c_str(), "wb");
      // The close is checked too, since buffered bytes may fail to reach the disk only then.
      if (out == nullptr || std::fwrite(bits, 1, bytes, out) != bytes || std::fclose(out) != 0) {
        std::printf("cannot write %s\n", path.c_str());
        status = 1;
        continue;
      }
      std::printf("frame %ld %ldx%ld %u bits\n", i, picture->biWidth, picture->biHeight, picture->biBitCount);
      ++decoded;
    }
    std::printf("decoded %ld\n", decoded);
    // The frame getter reads from the stream, so it is closed before the stream and the file are
    // released.
    AVIStreamGetFrameClose(frames);
  }
  AVIStreamRelease(stream);
  AVIFileRelease(file);
  AVIFileExit();
  return status;
}
