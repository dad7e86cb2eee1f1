// Opening and closing codec instances, what the codec tells about itself, its state block, and
// the negotiation of input and output formats.
#pragma once

#include "codec/codec_instance.h"

// DRV_OPEN: the new instance, or null (ICOPEN.dwError says why when it was an allocation).
CodecInstance* OpenCodecInstance(ICOPEN* icopen);
// DRV_CLOSE: ends what the instance began and frees it. Answers 1.
LRESULT CloseCodecInstance(CodecInstance* instance);

LRESULT GetCodecInfo(ICINFO* info, LPARAM size);
LRESULT GetCodecState(const CodecInstance* instance, void* buffer, LPARAM size);
LRESULT SetCodecState(CodecInstance* instance, const void* block, LPARAM size);

// Whether a header is there and says it is at least a BITMAPINFOHEADER long; no other field is
// read from one that is not.
bool HoldsBitmapInfoHeader(const BITMAPINFOHEADER* header);
// The input check shared by the negotiation messages: ICERR_OK or ICERR_BADFORMAT.
LRESULT CheckInputFormat(const BITMAPINFOHEADER* input);
LRESULT DecompressGetFormat(const BITMAPINFOHEADER* input, BITMAPINFOHEADER* output);
LRESULT DecompressGetPalette(const BITMAPINFOHEADER* input, const BITMAPINFOHEADER* output);

// The arguments of a query, a begin or a decompression, in the form of ICM_DECOMPRESSEX.
// DecompressArgsOf gives the form ICM_DECOMPRESS_QUERY and ICM_DECOMPRESS_BEGIN pass: flags 0,
// no data, origins 0 and both rectangles the whole image.
ICDECOMPRESSEX DecompressArgsOf(BITMAPINFOHEADER* input, BITMAPINFOHEADER* output);
LRESULT DecompressQuery(const ICDECOMPRESSEX& args);
LRESULT DecompressBegin(CodecInstance* instance, const ICDECOMPRESSEX& args);
LRESULT DecompressEnd(CodecInstance* instance);
// What a frame after a begin is checked for instead of a whole query (which would also judge
// the image size of the input, which a sample states for itself): a "KWJ6" input of one of
// the seven sizes, the whole source, and an output of that same size.
LRESULT CheckFrameFormats(const ICDECOMPRESSEX& args);

// Whether the codec decodes frames of this size: one of the decoder's seven output sizes.
bool IsAcceptedFrameSize(LONG width, LONG height);
