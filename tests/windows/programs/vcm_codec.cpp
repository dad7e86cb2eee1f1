// An application of the video compression manager, as Windows programs use it: it finds the
// installed "KWJ6" decompressor through ICOpen, ICLocate and ICInfo, negotiates formats,
// decompresses samples, reads and sets the state block, and shows the configuration dialog and
// the about box. It prints what the manager answered, one fact a line; the host tests judge it.
//
//   vcm_codec info
//   vcm_codec negotiate
//   vcm_codec state
//   vcm_codec decode SAMPLE WIDTH HEIGHT OUTPUT [exact]
//   vcm_codec configure REPORT [RATIO BITS]
//   vcm_codec about REPORT
//
// "configure" and "about" show a window and wait for a person (or the test's input tool); a
// watcher thread writes what the window shows into REPORT while it is open (window_report.h).
#include <windows.h>
#include <vfw.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tests/windows/programs/bitmap_formats.h"
#include "tests/windows/programs/window_report.h"

namespace {

struct Size {
  LONG width;
  LONG height;
};
// The seven sizes the decompressor decodes.
const Size kSizes[] = {{128, 96}, {160, 120}, {176, 144}, {240, 180},
                       {320, 240}, {352, 288}, {640, 480}};

void PrintFourcc(const char* label, DWORD code) {
  char text[5] = {static_cast<char>(code & 0xFF), static_cast<char>((code >> 8) & 0xFF),
                  static_cast<char>((code >> 16) & 0xFF), static_cast<char>((code >> 24) & 0xFF),
                  0};
  std::printf("%s %s\n", label, text);
}

void PrintWide(const char* label, const WCHAR* text) {
  char ansi[256] = {};
  WideCharToMultiByte(CP_ACP, 0, text, -1, ansi, sizeof ansi, nullptr, nullptr);
  std::printf("%s %s\n", label, ansi);
}

HIC OpenCodec() {
  HIC hic = ICOpen(ICTYPE_VIDEO, kFourCcKwj6, ICMODE_DECOMPRESS);
  if (hic == nullptr) {
    std::printf("open failed\n");
  }
  return hic;
}

// The name of the codec behind a handle, or "none".
void PrintCodecName(const char* label, HIC hic) {
  if (hic == nullptr) {
    std::printf("%s none\n", label);
    return;
  }
  ICINFO info = {};
  if (ICGetInfo(hic, &info, sizeof info) == 0) {
    std::printf("%s noinfo\n", label);
  } else {
    PrintWide(label, info.szName);
  }
  ICClose(hic);
}

int Info() {
  HIC hic = OpenCodec();
  if (hic == nullptr) {
    return 1;
  }
  ICINFO info = {};
  LRESULT size = ICGetInfo(hic, &info, sizeof info);
  std::printf("getinfo %ld\n", static_cast<long>(size));
  std::printf("dwSize %lu\n", info.dwSize);
  PrintFourcc("fccType", info.fccType);
  PrintFourcc("fccHandler", info.fccHandler);
  std::printf("dwFlags %lu\n", info.dwFlags);
  std::printf("dwVersion 0x%lx\n", info.dwVersion);
  std::printf("dwVersionICM 0x%lx\n", info.dwVersionICM);
  PrintWide("szName", info.szName);
  PrintWide("szDescription", info.szDescription);
  PrintWide("szDriver", info.szDriver);
  std::printf("queryconfigure %d\n", ICQueryConfigure(hic) ? 1 : 0);
  std::printf("queryabout %d\n", ICQueryAbout(hic) ? 1 : 0);
  ICClose(hic);

  // The manager's own list of installed video codecs.
  bool listed = false;
  for (DWORD i = 0;; ++i) {
    ICINFO entry = {};
    entry.dwSize = sizeof entry;
    if (!ICInfo(ICTYPE_VIDEO, i, &entry)) {
      break;
    }
    listed = listed || (entry.fccHandler == kFourCcKwj6 || entry.fccHandler == mmioFOURCC('k', 'w', 'j', '6'));
  }
  std::printf("listed %d\n", listed ? 1 : 0);

  // ICLocate asks every installed decompressor until one accepts the formats.
  BITMAPINFOHEADER in = Kwj6Format(160, 120, 160 * 120 * 2);
  BITMAPINFOHEADER out = RgbFormat(160, 120);
  PrintCodecName("locate-input", ICLocate(ICTYPE_VIDEO, 0, &in, nullptr, ICMODE_DECOMPRESS));
  PrintCodecName("locate-both", ICLocate(ICTYPE_VIDEO, 0, &in, &out, ICMODE_DECOMPRESS));
  BITMAPINFOHEADER stretched = RgbFormat(320, 240);
  PrintCodecName("locate-stretched", ICLocate(ICTYPE_VIDEO, 0, &in, &stretched, ICMODE_DECOMPRESS));
  BITMAPINFOHEADER other = in;
  other.biCompression = mmioFOURCC('X', 'X', 'X', 'X');
  PrintCodecName("locate-other", ICLocate(ICTYPE_VIDEO, 0, &other, nullptr, ICMODE_DECOMPRESS));
  return 0;
}

int Negotiate() {
  HIC hic = OpenCodec();
  if (hic == nullptr) {
    return 1;
  }
  for (const Size& s : kSizes) {
    BITMAPINFOHEADER in = Kwj6Format(s.width, s.height, static_cast<DWORD>(s.width * s.height * 2));
    LRESULT queryInput = ICDecompressQuery(hic, &in, nullptr);
    LONG formatSize = ICDecompressGetFormatSize(hic, &in);
    BITMAPINFOHEADER out = {};
    LONG getFormat = ICDecompressGetFormat(hic, &in, &out);
    LRESULT query = ICDecompressQuery(hic, &in, &out);
    LRESULT begin = ICDecompressBegin(hic, &in, &out);
    LRESULT end = ICDecompressEnd(hic);
    LRESULT endAgain = ICDecompressEnd(hic);
    std::printf("size %ldx%ld query-input %ld format-size %ld get-format %ld out %lu,%ld,%ld,%u,%u,%lu,%lu"
                " query %ld begin %ld end %ld end-again %ld\n",
                s.width, s.height, static_cast<long>(queryInput), formatSize, getFormat, out.biSize,
                out.biWidth, out.biHeight, out.biPlanes, out.biBitCount, out.biCompression,
                out.biSizeImage, static_cast<long>(query), static_cast<long>(begin),
                static_cast<long>(end), static_cast<long>(endAgain));
  }
  // Formats the decompressor refuses: another size, a stretch, a top-down output, a part of the
  // source, and an input that is not "KWJ6".
  BITMAPINFOHEADER in = Kwj6Format(160, 120, 160 * 120 * 2);
  BITMAPINFOHEADER odd = Kwj6Format(200, 100, 200 * 100 * 2);
  BITMAPINFOHEADER oddOut = RgbFormat(200, 100);
  BITMAPINFOHEADER big = RgbFormat(320, 240);
  BITMAPINFOHEADER topDown = RgbFormat(160, -120);
  BITMAPINFOHEADER out = RgbFormat(160, 120);
  BITMAPINFOHEADER rgbIn = RgbFormat(160, 120);
  std::printf("refuse-size %ld\n", static_cast<long>(ICDecompressQuery(hic, &odd, &oddOut)));
  std::printf("refuse-stretch %ld\n", static_cast<long>(ICDecompressQuery(hic, &in, &big)));
  std::printf("refuse-top-down %ld\n", static_cast<long>(ICDecompressQuery(hic, &in, &topDown)));
  std::printf("refuse-part %ld\n",
              static_cast<long>(ICDecompressExQuery(hic, 0, &in, nullptr, 8, 0, 152, 120, &out,
                                                    nullptr, 0, 0, 152, 120)));
  std::printf("refuse-input %ld\n", static_cast<long>(ICDecompressQuery(hic, &rgbIn, &out)));
  std::printf("compress-query %ld\n", static_cast<long>(ICCompressQuery(hic, &rgbIn, &in)));
  ICClose(hic);
  return 0;
}

void PrintState(HIC hic) {
  unsigned char block[8] = {};
  LRESULT n = ICGetState(hic, block, sizeof block);
  std::printf("state %ld %c%c%c%c %u %u\n", static_cast<long>(n), block[0], block[1], block[2],
              block[3], block[4] | (block[5] << 8), block[6] | (block[7] << 8));
}

int State() {
  HIC hic = OpenCodec();
  if (hic == nullptr) {
    return 1;
  }
  std::printf("state-size %lu\n", ICGetStateSize(hic));
  PrintState(hic);
  unsigned char block[8] = {'K', 'W', 'J', '6', 7, 0, 3, 0};
  std::printf("set %ld\n", static_cast<long>(ICSetState(hic, block, sizeof block)));
  PrintState(hic);
  unsigned char wrong[8] = {'X', 'W', 'J', '6', 9, 0, 1, 0};
  std::printf("set-wrong-tag %ld\n", static_cast<long>(ICSetState(hic, wrong, sizeof wrong)));
  PrintState(hic);
  std::printf("set-null %ld\n", static_cast<long>(ICSetState(hic, nullptr, 0)));
  PrintState(hic);
  ICClose(hic);
  return 0;
}

bool ReadWholeFile(const char* path, std::vector<unsigned char>& data) {
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) {
    return false;
  }
  unsigned char chunk[65536];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) {
    data.insert(data.end(), chunk, chunk + n);
  }
  std::fclose(f);
  return true;
}

// Decompresses one sample at one size with ICDecompress between begin and end. The input format
// declares the sample's own length as its image size, as AVIFile does for each frame; "exact"
// declares width × height × 2 instead, in a buffer of that size that holds the sample at its
// start.
int Decode(const char* samplePath, LONG width, LONG height, const char* outputPath, bool exact) {
  std::vector<unsigned char> sample;
  if (!ReadWholeFile(samplePath, sample)) {
    std::printf("cannot read %s\n", samplePath);
    return 1;
  }
  DWORD imageSize = static_cast<DWORD>(sample.size());
  if (exact) {
    imageSize = static_cast<DWORD>(width * height * 2);
    if (sample.size() > imageSize) {
      std::printf("sample larger than %lu\n", imageSize);
      return 1;
    }
    sample.resize(imageSize, 0);
  }
  HIC hic = OpenCodec();
  if (hic == nullptr) {
    return 1;
  }
  BITMAPINFOHEADER in = Kwj6Format(width, height, imageSize);
  BITMAPINFOHEADER out = {};
  LONG getFormat = ICDecompressGetFormat(hic, &in, &out);
  LRESULT begin = ICDecompressBegin(hic, &in, &out);
  std::vector<unsigned char> picture(out.biSizeImage + 64, 0xA5);
  DWORD result = ICDecompress(hic, 0, &in, sample.data(), &out, picture.data());
  LRESULT end = ICDecompressEnd(hic);
  ICClose(hic);
  // The bytes past the declared image must be untouched.
  bool guardIntact = true;
  for (size_t i = out.biSizeImage; i < picture.size(); ++i) {
    guardIntact = guardIntact && picture[i] == 0xA5;
  }
  std::printf("get-format %ld begin %ld decompress %ld end %ld image %lu guard %d\n", getFormat,
              static_cast<long>(begin), static_cast<long>(result), static_cast<long>(end),
              out.biSizeImage, guardIntact ? 1 : 0);
  if (result != ICERR_OK) {
    return 0;
  }
  FILE* f = std::fopen(outputPath, "wb");
  if (f == nullptr || std::fwrite(picture.data(), 1, out.biSizeImage, f) != out.biSizeImage ||
      std::fclose(f) != 0) {
    std::printf("cannot write %s\n", outputPath);
    return 1;
  }
  return 0;
}

// Asks the codec something from another thread while its window is open: the codec serves one
// message at a time, so the question waits until the window's call has returned.
HIC g_watchedCodec = nullptr;
LONG CALLBACK AskWhileOpen() {
  unsigned char block[8] = {};
  return static_cast<LONG>(ICGetState(g_watchedCodec, block, sizeof block));
}

void PrintAskedAnswer() {
  long asked = 0;
  if (WatchedAnswer(&asked)) {
    std::printf("asked %ld\n", asked);
  } else {
    std::printf("asked nothing\n");
  }
}

int Configure(const char* report, int ratio, int bits) {
  HIC hic = OpenCodec();
  if (hic == nullptr) {
    return 1;
  }
  if (ratio >= 0) {
    unsigned char block[8] = {'K', 'W', 'J', '6', static_cast<unsigned char>(ratio), 0,
                              static_cast<unsigned char>(bits), 0};
    std::printf("set %ld\n", static_cast<long>(ICSetState(hic, block, sizeof block)));
  }
  g_watchedCodec = hic;
  WatchWindow(report, "Configure", AskWhileOpen);
  LRESULT answer = ICConfigure(hic, nullptr);
  std::printf("configure %ld\n", static_cast<long>(answer));
  PrintAskedAnswer();
  PrintState(hic);
  ICClose(hic);
  return 0;
}

int About(const char* report) {
  HIC hic = OpenCodec();
  if (hic == nullptr) {
    return 1;
  }
  g_watchedCodec = hic;
  WatchWindow(report, "ZA-Zaruv", AskWhileOpen);
  LRESULT answer = ICAbout(hic, nullptr);
  std::printf("about %ld\n", static_cast<long>(answer));
  PrintAskedAnswer();
  ICClose(hic);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "info") == 0) return Info();
  if (argc >= 2 && std::strcmp(argv[1], "negotiate") == 0) return Negotiate();
  if (argc >= 2 && std::strcmp(argv[1], "state") == 0) return State();
  if ((argc == 6 || argc == 7) && std::strcmp(argv[1], "decode") == 0) {
    return Decode(argv[2], std::atol(argv[3]), std::atol(argv[4]), argv[5],
                  argc == 7 && std::strcmp(argv[6], "exact") == 0);
  }
  if ((argc == 3 || argc == 5) && std::strcmp(argv[1], "configure") == 0) {
    return Configure(argv[2], argc == 5 ? std::atoi(argv[3]) : -1, argc == 5 ? std::atoi(argv[4]) : 0);
  }
  if (argc == 3 && std::strcmp(argv[1], "about") == 0) return About(argv[2]);
  std::printf("usage: vcm_codec info|negotiate|state|decode|configure|about ...\n");
  return 2;
}
