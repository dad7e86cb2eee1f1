#include "codec/decompress.h"

#include "codec/decode_context.h"
#include "codec/negotiation.h"

namespace {

// The output must be there and hold the whole picture: width × height × 3 bytes are written
// whatever image size the format declares, so a smaller declared size is refused.
bool OutputHoldsPicture(const BITMAPINFOHEADER* input, const BITMAPINFOHEADER* output, const void* picture) {
  if (output == nullptr || picture == nullptr) return false;
  if (output->biWidth != input->biWidth || output->biHeight != input->biHeight) return false;
  const uint64_t needed = static_cast<uint64_t>(input->biWidth) * static_cast<uint64_t>(input->biHeight) * 3u;
  return output->biSizeImage >= needed;
}

}  // namespace

LRESULT Decompress(CodecInstance* instance, const ICDECOMPRESSEX& args) {
  // The formats of the call are checked every time. After a begin the query is not repeated,
  // but the frame is decoded as the call's own input says and written as its own output says,
  // so they must be formats the frame path serves, whatever was begun.
  bool implicitBegin = false;
  if (!instance->decompressActive) {
    const LRESULT begin = DecompressBegin(instance, args);
    if (begin != ICERR_OK) return begin;
    implicitBegin = true;
  } else {
    const LRESULT check = CheckFrameFormats(args);
    if (check != ICERR_OK) return check;
  }
  bool drawn = false;
  if (OutputHoldsPicture(args.lpbiSrc, args.lpbiDst, args.lpDst))
    drawn = DecompressFrame(args.lpbiSrc, static_cast<const uint8_t*>(args.lpSrc), args.lpbiSrc->biSizeImage,
                            args.lpbiDst, static_cast<uint8_t*>(args.lpDst));
  if (implicitBegin) DecompressEnd(instance);
  return drawn ? ICERR_OK : ICERR_DONTDRAW;
}
