// Another program built against the installed decoder through its pkg-config file: it makes a
// decoder state for the driver's tables and decodes the "KWJ6" sample given (its camera frame
// behind the header) at its coded size to RGB24, written as raw bytes.
//   consumer SAMPLE WIDTH HEIGHT OUT.raw
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "decoder/decode_frame.h"
#include "decoder/decoder_state.h"
#include "decoder/frame_format.h"

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  std::FILE* f = std::fopen(argv[1], "rb");
  if (f == nullptr) return 2;
  std::vector<uint8_t> frame;
  int c;
  while ((c = std::fgetc(f)) != EOF) frame.push_back(static_cast<uint8_t>(c));
  std::fclose(f);
  const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
  DecoderAllocator heap = {[](void*, size_t n) { return std::malloc(n); }, [](void*, void* p) { std::free(p); }, nullptr};
  DecoderState* state = CreateDecoderState(kDriverVariant, heap);
  if (state == nullptr || !AllocDecoderBuffers(*state)) return 1;
  std::vector<uint8_t> picture(static_cast<size_t>(width) * height * 3);
  uint32_t written = 0;
  const DecodeSettings noFilters{};
  if (frame.size() <= kFrameHeaderSize) return 1;
  const bool decoded = DecodeFrame(*state, noFilters, frame.data() + kFrameHeaderSize,
                                   static_cast<uint32_t>(frame.size() - kFrameHeaderSize), picture.data(), &written, width,
                                   height, width, height, 0);
  DestroyDecoderState(state);
  std::FILE* out = std::fopen(argv[4], "wb");
  if (!decoded || out == nullptr) return 1;
  const bool whole = std::fwrite(picture.data(), 1, written, out) == written;
  return std::fclose(out) == 0 && whole ? 0 : 1;
}
