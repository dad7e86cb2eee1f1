// Instruction set extensions beyond the build's baseline that the decoder's lane forms may use,
// asked of the processor at run time.
#pragma once

// True when the processor executes SSSE3 instructions (the byte shuffle of the colour
// conversions). Only XMM registers are involved, the same state as SSE2's.
bool CpuHasSsse3();
