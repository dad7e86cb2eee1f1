// Decoding a delivered sample as the capture driver's DecodeFrame would decode the embedded camera
// frame, and finding the size a sample was coded at. (The decompressor's decode goes through the
// video compression manager: tools/kwj6/codec_client.h.)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "decoder/decode_frame.h"
#include "decoder/decoder_state.h"
#include "tools/kwj6/sample_file.h"

// A decoder state with its buffers, over the C heap.
struct ToolDecoder {
  DecoderState* state = nullptr;
  explicit ToolDecoder(DecoderVariant variant);
  ~ToolDecoder();
  ToolDecoder(const ToolDecoder&) = delete;
  ToolDecoder& operator=(const ToolDecoder&) = delete;
  bool ok() const { return state != nullptr; }
};

// The coded size is not in the sample: it is the largest size whose macroblocks the stream fills
// (a stream runs out of data before it fills a larger one). False when it decodes at none or the
// sample is not complete.
bool FindCodedSize(const Sample& sample, CodedSize* size, uint32_t* bytesUsed);

// The camera size a picture of width x height is made from: by the capture driver (an output size,
// or a coded size decoded as itself) or by the decompressor (the output sizes only). False for a
// size it does not make.
bool SourceSizeFor(bool decompressor, int width, int height, CodedSize* source);

enum class DecodeFormat { rgb24, i420 };

// DecodeFrame on the embedded camera frame, from the camera size the capture driver uses for the
// output size (a coded size is decoded as itself), with the sample's defect list and the given
// gamma level. Refuses a sample that is not complete (Sample::complete). The result holds exactly
// the bytes the decoder wrote.
bool DecodeLikeDriver(const Sample& sample, int outputWidth, int outputHeight, DecodeFormat format,
                      int gammaLevel, std::vector<uint8_t>* result, std::string* error);
// The same with a decoder of the driver's variant that the caller keeps from frame to frame.
bool DecodeLikeDriver(ToolDecoder& decoder, const Sample& sample, int outputWidth, int outputHeight,
                      DecodeFormat format, int gammaLevel, std::vector<uint8_t>* result, std::string* error);
