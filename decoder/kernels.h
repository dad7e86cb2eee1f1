// The decoder's kernels: the inner loops that have lane forms (decoder/simd/), as one table of
// functions chosen once for the processor when a decoder state is created. Every form of a kernel
// gives the same bytes; the table only decides which one runs. The calls go per block, per
// macroblock or per row pair, never per pixel.
#pragma once

#include <cstdint>

struct DecoderState;
struct RgbDecodeTables;

// Dequantises and transforms one block (decoder/inverse_dct.h) into a sample block, row-major.
using InverseDctKernel = void (*)(const int16_t coefficients[64], const int16_t multipliers[64], uint8_t samples[64]);
// The same samples written to rows[r] + column, 8 bytes per row.
using InverseDctToRowsKernel = void (*)(const int16_t coefficients[64], const int16_t multipliers[64],
                                        uint8_t* const rows[8], int column);
// Two blocks with the same multipliers transformed into their rows at once, as two calls of
// InverseDctToRowsKernel would (decoder/simd/wide_forms.h).
using InverseDctPairToRowsKernel = void (*)(const int16_t first[64], const int16_t second[64],
                                            const int16_t multipliers[64], uint8_t* const firstRows[8],
                                            int firstColumn, uint8_t* const secondRows[8], int secondColumn);
// The samples at even rows and even columns of two blocks with the same multipliers, 4 bytes to
// each of firstRows[0], [2], [4], [6] at firstColumn and of secondRows at secondColumn
// (InverseDctEvenPairToRowsScalar, decoder/inverse_dct.h): the planar decoder's placement when it
// decodes straight to half size.
using InverseDctEvenPairToRowsKernel = InverseDctPairToRowsKernel;  // the same arguments
// The RGB decoder's in-decoder conversion of one macroblock's six sample blocks: picture row r
// of the macroblock goes to rows[r] + offset, 48 bytes.
using MacroblockToRgbKernel = void (*)(const RgbDecodeTables& tables, const uint8_t samples[6][64],
                                       uint8_t* const rows[16], int32_t offset);
// The planar-to-RGB24 conversion of groups of 16 pixels of two rows (decoder/simd/simd_forms.h).
using PlanarRowsToRgbKernel = void (*)(const uint8_t* upperLuma, const uint8_t* lowerLuma, const uint8_t* cb,
                                       const uint8_t* cr, int32_t groups, bool codecGreen, uint8_t* upper,
                                       uint8_t* lower);

// The same conversion for one row (groups of 16 pixels with their 8 chroma pairs, 48 bytes each):
// for a picture row that appears twice in a row pair, as a stretch repeats rows.
using PlanarRowToRgbKernel = void (*)(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, int32_t groups,
                                      bool codecGreen, uint8_t* out);

// One line of a stretch by column groups of ten (decoder/scaling.h): each of `groups` groups of
// 10 bytes of `from` copied to d and followed by the group's last byte in `ends` (the same line,
// or the line before its smoothing), 11 bytes a group.
using StretchTenthsKernel = void (*)(const uint8_t* from, const uint8_t* ends, uint8_t* d, int32_t groups);

// A whole plane of that stretch (decoder/scaling.h): `bands` bands of `rows` source lines of
// `groups` groups each, every group of 10 bytes written as 11 (its last byte repeated). In each
// band the lines from `smoothFrom` on are averaged with the source line above, (a + b) >> 1, but
// for the repeated bytes, which are those of the line itself; the band's last line then follows
// once more unsmoothed. A band makes rows + 1 lines of 11 x groups bytes; smoothFrom is at least 1.
using StretchTenthsPlaneKernel = void (*)(const uint8_t* s, uint8_t* d, int32_t groups, int32_t rows, int32_t bands,
                                          int32_t smoothFrom);

// A plane of a shrink (decoder/scaling.h): of every px bytes of a line the first px - 1 kept, of
// every py lines the first py - 1, into (width / px) x (px - 1) bytes a kept line (width and
// height multiples of px and py). False, with nothing written, for a period the form has no moves
// for.
using ShrinkPlaneKernel = bool (*)(const uint8_t* s, uint8_t* d, int32_t width, int32_t height, int32_t px,
                                   int32_t py);

// The block decoder's loop over a frame (RunBlockDecoder, decoder/block_decoder_loop.h) built over
// lane forms of the placement, which it calls directly rather than through the table (they are
// compiled into its own file). Each is built for the forms it names and runs only from a table
// that holds exactly those; any other table runs the generic loop, which calls the table's
// entries.
using BlockDecoderLoop = bool (*)(DecoderState& state);
struct PlanarDecoderLoop {
  BlockDecoderLoop run;  // null: none built for this processor
  InverseDctToRowsKernel inverseDctToRows;
};
struct RgbDecoderLoop {
  BlockDecoderLoop run;  // null: none built for this processor
  InverseDctKernel inverseDct;
  MacroblockToRgbKernel macroblockToRgb;
};
struct HalfSizeDecoderLoop {
  BlockDecoderLoop run;  // null: none built for this processor
  InverseDctEvenPairToRowsKernel inverseDctEvenPairToRows;
};

struct DecoderKernels {
  InverseDctKernel inverseDct;
  InverseDctToRowsKernel inverseDctToRows;
  // Null where no form of it runs: the planar decoder then transforms block by block. Only the
  // decompressor's wider forms have one (decoder/wide_kernels.h).
  InverseDctPairToRowsKernel inverseDctPairToRows;
  MacroblockToRgbKernel macroblockToRgb;
  PlanarRowsToRgbKernel planarRowsToRgb;  // null where no lane form exists: every pixel by the tables
  StretchTenthsKernel stretchTenths;      // null: the scaling stage's own moves
  PlanarRowToRgbKernel planarRowToRgb;    // null where no lane form exists
  StretchTenthsPlaneKernel stretchTenthsPlane;  // null: line by line, as stretchTenths says
  ShrinkPlaneKernel shrinkPlane;                // null: the scaling stage's own moves
  // The frame loops of the planar and the RGB kind built over the forms above.
  PlanarDecoderLoop planarLoop;
  RgbDecoderLoop rgbLoop;
  // The planar decoder's placement to half size, and its frame loop (RunHalfSizeBlockDecoder,
  // decoder/block_decoder.h). Null: no decode to half size, the planes are decoded whole.
  InverseDctEvenPairToRowsKernel inverseDctEvenPairToRows;
  HalfSizeDecoderLoop halfSizeLoop;
};

// The fastest form of each kernel that the build and the processor run: SSE4.1 (the inverse DCT,
// and with SSSE3 the colour conversions) and SSSE3 (the colour conversions and the stretch) where
// the processor has them, else SSE2 where the build targets it, else the scalar forms.
DecoderKernels ChooseDecoderKernels();

// The scalar forms only (what a build without lane forms runs).
DecoderKernels ScalarDecoderKernels();
