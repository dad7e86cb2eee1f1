// The decoder state: one record holds everything a decode works with, so that the block decoder
// (bit reader, entropy decoding, dequantisation, inverse DCT and placement) and the decode entry
// (buffers, geometry, quantisation set and output paths) share it. It is defined on its own, ahead
// of the decode entry, so that both sides build on the same record.
//
// A state is created for one of two variants, which differ only in their tables: the capture
// driver's (16.16 fixed-point dequantisation multipliers) and the decompressor's (multipliers in
// double precision). Both may be alive in one process. All memory comes from the allocator the
// caller hands over at creation: the driver passes its non-paged pool functions, the decompressor
// its heap. Nothing is allocated per frame.
//
// A state is not locked: one decode at a time per state.
#pragma once

#include <cstddef>
#include <cstdint>

#include "decoder/debug_print.h"
#include "decoder/gamma.h"
#include "decoder/kernels.h"
#include "decoder/planar_to_rgb.h"

enum DecoderVariant : int32_t {
  kDriverVariant = 0,  // the capture driver's tables
  kCodecVariant = 1,   // the decompressor's tables
};

// Caller-supplied memory. allocate returns null on failure; release accepts what allocate gave.
struct DecoderAllocator {
  void* (*allocate)(void* context, size_t bytes);
  void (*release)(void* context, void* block);
  void* context;
};

// The bit reader over one frame's compressed stream (decoder/bit_reader.h). Positions are kept
// as byte offsets from the stream start.
struct BitReader {
  uint32_t window;        // the next unread bits, most significant bit first
  int32_t validBits;      // valid bits at the top of the window, 16 to 32 between reads
  const uint8_t* start;   // the stream's first byte
  uint32_t fetched;       // bytes fetched into the window so far (the read position)
  uint32_t length;        // stored stream length: reads fail once fetched >= length + 4
  uint32_t readable;      // bytes of the caller's buffer from start on; the rest reads as zero
};

// Tables of the colour conversion inside the RGB decoder (decoder kind 0).
struct RgbDecodeTables {
  int16_t red[256][256];   // [Y][Cr]: Y + floor((Cr - 128) * 91881 / 65536), clamped to 0..255
  int16_t blue[256][256];  // [Y][Cb]: Y + floor((Cb - 128) * 116129 / 65536), clamped
  int16_t greenCb[256];    // floor((c - 128) * 22554 / 65536)
  int16_t greenCr[256];    // floor((c - 128) * 46802 / 65536)
  uint8_t range[800];      // v clamped to 0..255 at entry 300 + v, v from -300 to 499
};
inline constexpr int kRangeTableOrigin = 300;

inline constexpr int kLineTableEntries = 1536;
inline constexpr int kBlocksPerMacroblock = 6;  // Y0, Y1, Y2, Y3, Cb, Cr

// Decoder kinds: what the block decoder does with each decoded macroblock.
inline constexpr int32_t kRgbDecoderKind = 0;     // converts to blue, green, red on the spot
inline constexpr int32_t kPlanarDecoderKind = 1;  // Y, Cb and Cr planes

// Layouts of the line table (same numbers as the kinds that use them).
inline constexpr int32_t kRgbLayout = 0;
inline constexpr int32_t kPlanarLayout = 1;
inline constexpr int32_t kNoLayout = -2;

struct DecoderState {
  DecoderVariant variant;
  DecoderAllocator allocator;
  DecoderKernels kernels;  // chosen for the processor when the state is created

  // --- Buffers, geometry and quantisation set (decode entry) ---
  uint8_t* workingFrame;  // target of every decoder run
  uint8_t* scratchA;
  uint8_t* scratchB;
  // Row start addresses of the current geometry. Planar layout: height Y rows, then height / 2
  // Cb rows, then height / 2 Cr rows. RGB layout: one entry per picture row, row 0 the top.
  uint8_t* lineTable[kLineTableEntries];
  int16_t currentWidth;   // 0: none
  int16_t currentHeight;  // rows the decoder produces; 0: none
  int32_t currentLayout;  // kRgbLayout, kPlanarLayout or kNoLayout
  int16_t currentQuantSet;  // 0 to 3, -1: none

  // --- Input of the frame being decoded ---
  const uint8_t* inputStream;  // the compressed stream (camera frame byte 15)
  uint32_t inputLength;        // the camera frame's stored stream length, the reader's bound
  uint32_t inputReadable;      // bytes the caller's buffer holds from inputStream on

  // --- Block decoder ---
  BitReader reader;
  int32_t predictors[3];  // DC predictors of Y, Cb and Cr
  alignas(16) int16_t coefficients[kBlocksPerMacroblock][64];  // natural order
  // The block decoder decodes each macroblock into one of these two while it places the one
  // before from the other.
  alignas(16) int16_t nextCoefficients[kBlocksPerMacroblock][64];
  alignas(16) int16_t lumaMultipliers[64];    // for Y0 to Y3
  alignas(16) int16_t chromaMultipliers[64];  // for Cb and Cr
  alignas(16) uint8_t samples[kBlocksPerMacroblock][64];  // row-major, after the inverse DCT
  RgbDecodeTables* rgbTables;  // null until built (the decompressor never builds them)

  // --- Output stages ---
  PlanarToRgbTables planarToRgb;  // built by AllocDecoderBuffers with the variant's chroma tables
  GammaState gamma;               // shared by every device of this state
  DebugPrintFn debugPrint;        // receives the defect stage's trace; null (the default): none
};

// Allocates a state of the given variant through the allocator, zero-filled, with no buffers,
// the keys reset (no geometry, no quantisation set) and the kernel table filled for the
// processor. Null when the allocation fails.
DecoderState* CreateDecoderState(DecoderVariant variant, const DecoderAllocator& allocator);

// Releases the state's buffers and tables that are present and then the state itself.
void DestroyDecoderState(DecoderState* state);

// Allocates and builds the tables of the RGB decoder's colour conversion (idempotent).
bool BuildRgbDecodeTables(DecoderState& state);

// Builds the two dequantisation multiplier tables of quantisation set 0 to 3 with the variant's
// arithmetic; false, with nothing changed, for another set. Does not touch currentQuantSet.
bool LoadQuantSetMultipliers(DecoderState& state, int set);

// Records the stream of the next frame: its start, the stored stream length and how many bytes
// the caller's buffer holds from the start on (the reader never reads beyond them).
void SetDecoderInput(DecoderState& state, const uint8_t* stream, uint32_t length, uint32_t readable);
