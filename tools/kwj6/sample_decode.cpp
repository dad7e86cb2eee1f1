/*
 * Runs the frame decoder for the command-line tools. ToolDecoder owns a decoder state and its
 * buffers; FindCodedSize uses one to try the coded sizes on a sample, and DecodeLikeDriver uses
 * one to produce a picture at a requested size. SourceSizeFor links the two notions of size by
 * telling which coded size an output size is made from. Callers with many frames pass in their own
 * ToolDecoder, while the shorter overload builds one per call.
 */
#include "tools/kwj6/sample_decode.h"

#include <cstdlib>

#include "decoder/decode_frame.h"
#include "decoder/gamma.h"

namespace {

// The unnamed parameter is the context pointer, passed as nullptr below because malloc needs none.
void* HeapAllocate(void*, size_t bytes) { return std::malloc(bytes); }
void HeapRelease(void*, void* block) { std::free(block); }

std::string SizeText(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }


}  // namespace

bool SourceSizeFor(bool decompressor, int width, int height, CodedSize* source) {
  if (const OutputSize* size = FindOutputSize(width, height)) {
    *source = {size->sourceWidth, size->sourceHeight};
    return true;
  }
  // The table of output sizes serves both paths; taking a coded size as its own output size is
  // left to the driver path.
  if (decompressor) return false;
  for (const CodedSize& coded : kCodedSizes) {
    if (coded.width == width && coded.height == height) {
      *source = coded;
      return true;
    }
  }
  return false;
}

ToolDecoder::ToolDecoder(DecoderVariant variant) {
  state = CreateDecoderState(variant, {&HeapAllocate, &HeapRelease, nullptr});
  // A failed buffer allocation resets state to null, so the destructor does not release it a
  // second time.
  if (state != nullptr && !AllocDecoderBuffers(*state)) {
    DestroyDecoderState(state);
    state = nullptr;
  }
}

ToolDecoder::~ToolDecoder() {
  if (state == nullptr) return;
  // The buffers go first, because they are reached through the state that is destroyed next.
  FreeDecoderBuffers(*state);
  DestroyDecoderState(state);
}

bool FindCodedSize(const Sample& sample, CodedSize* size, uint32_t* bytesUsed) {
  if (!sample.complete()) return false;
  ToolDecoder decoder(kCodecVariant);
  if (!decoder.ok() || !SelectQuantSet(*decoder.state, sample.frame.selector)) return false;
  // Room for the largest size tried: 640 x 480 at one and a half bytes per pixel is 460800 bytes,
  // which lets one buffer serve the whole loop.
  std::vector<uint8_t> planes(640 * 480 * 3 / 2);
  // Walks the table from its last entry back and stops at the first size that decodes, so the
  // table's order decides when more than one would.
  for (auto it = std::rbegin(kCodedSizes); it != std::rend(kCodedSizes); ++it) {
    if (!SetDecodeGeometry(*decoder.state, it->width, it->height, kPlanarLayout)) continue;
    if (RunDecoder(*decoder.state, sample.frame.stream, sample.frame.streamLength, sample.frame.readable,
                   planes.data(), kPlanarDecoderKind)) {
      *size = *it;
      *bytesUsed = decoder.state->reader.fetched;
      return true;
    }
  }
  return false;
}

bool DecodeLikeDriver(const Sample& sample, int outputWidth, int outputHeight, DecodeFormat format,
                      int gammaLevel, std::vector<uint8_t>* result, std::string* error) {
  ToolDecoder decoder(kDriverVariant);
  return DecodeLikeDriver(decoder, sample, outputWidth, outputHeight, format, gammaLevel, result, error);
}

bool DecodeLikeDriver(ToolDecoder& decoder, const Sample& sample, int outputWidth, int outputHeight,
                      DecodeFormat format, int gammaLevel, std::vector<uint8_t>* result, std::string* error) {
  CodedSize source;
  if (!sample.complete()) {
    *error = TruncationMessage(sample);
    return false;
  }
  if (!SourceSizeFor(false, outputWidth, outputHeight, &source)) {
    *error = "unsupported output size " + SizeText(outputWidth, outputHeight);
    return false;
  }
  // decoder.state is dereferenced from here on, so a decoder that failed to allocate must be
  // turned away first.
  if (!decoder.ok()) {
    *error = "out of memory";
    return false;
  }
  // A copy, because the gamma level is changed for this decode while the sample stays const.
  DecodeSettings settings = sample.frame.settings;
  SetGammaLevel(decoder.state->gamma, settings, gammaLevel);
  const bool rgb = format == DecodeFormat::rgb24;
  // Six halves are the 3 bytes of an RGB pixel, three halves the 1.5 of I420: 320x240 gives 230400
  // or 115200 bytes.
  const uint32_t bytes = static_cast<uint32_t>(outputWidth * outputHeight) * (rgb ? 6u : 3u) / 2u;
  // Decoding goes to a local buffer that is moved out at the end, so *result keeps its old
  // contents on failure.
  std::vector<uint8_t> output(bytes);
  uint32_t written = 0;
  if (!DecodeFrame(*decoder.state, settings, sample.cameraFrame(), sample.cameraFrameSize(), output.data(),
                   &written, source.width, source.height, outputWidth, outputHeight,
                   rgb ? kFourCcRgb24 : kFourCcI420)) {
    *error = "the frame does not decode at " + SizeText(source.width, source.height) +
             " (corrupt or short stream, or another coded size)";
    return false;
  }
  // A success with another byte count is refused, as the picture would not fill the buffer its
  // size calls for.
  if (written != bytes) {
    *error = "the decoder wrote " + std::to_string(written) + " bytes, not " + std::to_string(bytes);
    return false;
  }
  *result = std::move(output);
  return true;
}
