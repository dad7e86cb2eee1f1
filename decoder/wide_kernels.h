// The decompressor's wider kernels: it runs in user mode, where the system saves the YMM
// registers, so it may run the AVX2 forms (decoder/simd/wide_forms.h) where the processor has
// them. They live in the library zr_decoder_wide, which the capture driver does not link: a
// decoder state made by CreateDecoderState never holds one.
#pragma once

#include "decoder/kernels.h"

// Puts the wider form of each kernel that has one into the table, where the processor runs it;
// the other entries stay as they are. Call it before the state's buffers are allocated
// (AllocDecoderBuffers takes the conversion's form from the table).
void ChooseWideKernels(DecoderKernels& kernels);
