// Entropy decoding of one macroblock: six blocks (Y0, Y1, Y2, Y3, Cb, Cr) of quantised DCT
// coefficients, Huffman-coded with the fixed tables of decoder/huffman_tables.h.
//
// Decoding fails when the end rule of the bit reader holds before a consumption, when a chroma DC
// code is longer than 11 bits or an AC code longer than 16 bits, or when a zero run carries the
// coefficient index past 63 (the value is stored at coefficient 63 first, through the zig-zag
// table's extra entries). The caller then discards the frame.
#pragma once

#include "decoder/decoder_state.h"

// Zeroes the state's coefficient buffer and fills it with the next macroblock, in natural order,
// updating the three DC predictors. Uses the reader primed by PrimeBitReader.
//
// Decodes over a 64-bit window with combined look-ups (decoder/huffman_lookup.h). Where no read of
// a macroblock (or, near the end of the stream, of a block) can reach the end rule or the end of
// the caller's buffer it tests neither; a block that may reach them is decoded with the end rule
// tested before every code and the bytes beyond the caller's buffer loaded as zeros. Afterwards
// the bit reader stands where consuming the same bits through ReadBits would have left it.
bool DecodeMacroblockCoefficients(DecoderState& state);

// The plain form of the same decode: every field consumed through the bit reader in the order
// the frame format names them, the end rule tested at each consumption. The reference the fast
// form is tested against: both give the same result, coefficients and predictors, and after a
// success the same reader (after a failure the plain form has consumed part of the failing code).
bool DecodeMacroblockCoefficientsChecked(DecoderState& state);

// Most bytes a macroblock can make the reader fetch: six blocks of at most 1700 bits each (a DC
// code with its magnitude, 63 AC codes of up to 16 bits with up to 10 magnitude bits, or a failed
// code search), in 16-bit refills.
inline constexpr uint32_t kMacroblockFetchBound = 1536;
