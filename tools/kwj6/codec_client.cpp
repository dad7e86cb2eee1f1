/*
 * Decodes one sample through the system's video codec interface, so the picture comes from the
 * loadable decompressor and not from code linked into the tool. DecompressorPath picks the
 * library, OpenCodec registers and opens it for the length of one call, and DecodeThroughCodec
 * walks the protocol in its required order: agree on the format, begin, decompress, end. Nothing
 * is kept open between calls, and the result is filled only after a successful decode.
 */
#include "tools/kwj6/codec_client.h"

#include <windows.h>
#include <vfw.h>

#include <filesystem>

#include "decoder/fourcc.h"

namespace {


std::string SizeText(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

// The decompressor of an installed kwj6 (ZR415DEC_INSTALLED from the program's folder), else the
// one of the build tree.
std::string DecompressorPath() {
  // The error_code overloads keep a failed link read or existence test from throwing; either one
  // just leads to the build tree's path.
  std::error_code ec;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const std::filesystem::path installed = (program.parent_path() / ZR415DEC_INSTALLED).lexically_normal();
    if (std::filesystem::exists(installed, ec)) return installed.string();
  }
  return ZR415DEC_PATH;
}

// One open codec handle, closed on every way out.
struct OpenCodec {
  HIC hic = nullptr;
  // Initialised before the constructor body runs, which needs it for ICInstall, and kept as a
  // member so that the caller can name the file when opening fails.
  const std::string path = DecompressorPath();
  OpenCodec() {
    // ICOpen is tried only after a successful registration; otherwise hic stays null, which is the
    // one sign of failure.
    if (ICInstall(ICTYPE_VIDEO, kFourCcKwj6, reinterpret_cast<LPARAM>(path.c_str()), nullptr, ICINSTALL_DRIVER))
      hic = ICOpen(ICTYPE_VIDEO, kFourCcKwj6, ICMODE_DECOMPRESS);
  }
  ~OpenCodec() {
    if (hic != nullptr) ICClose(hic);
  }
  OpenCodec(const OpenCodec&) = delete;
  OpenCodec& operator=(const OpenCodec&) = delete;
};

}  // namespace

bool DecodeThroughCodec(const Sample& sample, int width, int height, int gammaLevel,
                        std::vector<uint8_t>* result, std::string* error) {
  if (!sample.complete()) {
    *error = TruncationMessage(sample);
    return false;
  }
  OpenCodec codec;
  if (codec.hic == nullptr) {
    *error = "cannot open the decompressor " + codec.path;
    return false;
  }
  // A copy, because the gamma level is patched into the header while the caller's sample is const.
  std::vector<uint8_t> bytes = sample.bytes;
  bytes[kFrameHeaderGammaOffset] = static_cast<uint8_t>(gammaLevel);
  // The input format as the capture driver announces "KWJ6", with the sample's own size.
  BITMAPINFOHEADER in{};
  in.biSize = sizeof(in);
  in.biWidth = width;
  in.biHeight = height;
  in.biPlanes = 1;
  in.biBitCount = 16;
  in.biCompression = kFourCcKwj6;
  in.biSizeImage = static_cast<DWORD>(bytes.size());
  BITMAPINFOHEADER out{};
  if (ICDecompressGetFormat(codec.hic, &in, &out) != ICERR_OK || ICDecompressQuery(codec.hic, &in, &out) != ICERR_OK) {
    *error = "the decompressor makes no " + SizeText(width, height) + " picture";
    return false;
  }
  // Sized from the format the codec filled in, so ICDecompressGetFormat must have succeeded first.
  std::vector<uint8_t> picture(out.biSizeImage);
  if (ICDecompressBegin(codec.hic, &in, &out) != ICERR_OK) {
    *error = "the decompressor refuses to begin at " + SizeText(width, height);
    return false;
  }
  const LONG answer = static_cast<LONG>(ICDecompress(codec.hic, 0, &in, bytes.data(), &out, picture.data()));
  // Ends the sequence before the answer is examined, so a failed frame also gets the End that
  // matches its Begin.
  ICDecompressEnd(codec.hic);
  if (answer != ICERR_OK) {
    *error = answer == ICERR_DONTDRAW
                 ? "the decompressor drew nothing: the frame does not decode at " + SizeText(width, height) +
                       " (corrupt or short stream, or another coded size)"
                 : "the decompressor failed with error " + std::to_string(answer);
    return false;
  }
  *result = std::move(picture);
  return true;
}
