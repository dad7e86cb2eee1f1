// Decoding a sample as an application does: through the video compression manager, which loads
// the decompressor zr415dec and hands it the sample in ICM_DECOMPRESS.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/kwj6/sample_file.h"

// Opens the "vidc" "KWJ6" codec, negotiates the output format for width × height and decodes
// the sample into bottom-up RGB24 (width × height × 3 bytes). gammaLevel replaces the gamma
// level of the sample's header (the decompressor takes it from there). False with a one-line
// message when the codec cannot be opened, refuses the format or draws nothing.
bool DecodeThroughCodec(const Sample& sample, int width, int height, int gammaLevel,
                        std::vector<uint8_t>* result, std::string* error);
