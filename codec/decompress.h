// ICM_DECOMPRESS and ICM_DECOMPRESSEX: one "KWJ6" sample in, one bottom-up RGB24 picture of the
// same size out.
#pragma once

#include "codec/codec_instance.h"

// Decompresses with the call's own formats (checked as a query checks them); an idle instance
// gets an implicit begin and end around the frame. Answers ICERR_OK when a picture was written,
// ICERR_DONTDRAW when the frame was not decoded (the output is then untouched), or the error
// of the format check.
LRESULT Decompress(CodecInstance* instance, const ICDECOMPRESSEX& args);
