// Instruction set extensions beyond the build's baseline that the decoder's lane forms may use,
// asked of the processor at run time.
#pragma once

// True when the processor executes SSSE3 instructions (the byte shuffle of the colour
// conversions). Only XMM registers are involved, the same state as SSE2's.
bool CpuHasSsse3();

// True when the processor executes SSE4.1 instructions (the and-and-test of the inverse DCT's
// shortcuts). XMM registers only, as SSE2.
bool CpuHasSse41();

// True when the processor executes BMI2 instructions (shifts by a register count without the
// count register, among others). They work on the general registers alone, no extended state.
bool CpuHasBmi2();

// True when the processor executes AVX2 instructions and the operating system saves the YMM
// registers on a thread switch. Those registers are extended state that kernel-mode code may not
// use without saving it, so only the decompressor, in user mode, asks (decoder/wide_kernels.h).
bool CpuHasAvx2();
