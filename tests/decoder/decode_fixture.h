// Helpers of the decoder tests: a state with a frame buffer and a line table laid out as the
// decode entry lays it out, and a bit writer that codes blocks with the fixed Huffman tables.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "decoder/block_decoder.h"
#include "decoder/decoder_state.h"
#include "decoder/huffman_tables.h"
#include "tests/decoder/counting_allocator.h"

// Two runs over the same stream left the bit reader at the same place with the same DC predictors.
inline void ExpectSameReaderAndPredictors(const DecoderState& actual, const DecoderState& expected) {
  EXPECT_EQ(actual.reader.fetched, expected.reader.fetched);
  EXPECT_EQ(actual.reader.validBits, expected.reader.validBits);
  EXPECT_EQ(actual.reader.window, expected.reader.window);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(actual.predictors[c], expected.predictors[c]) << "component " << c;
}

// A decoder state of one variant with a frame buffer large enough for a 640 x 480 RGB frame.
struct TestDecoder {
  CountingAllocator memory;
  DecoderState* state = nullptr;
  std::vector<uint8_t> frame;

  explicit TestDecoder(DecoderVariant variant = kDriverVariant) {
    state = CreateDecoderState(variant, memory.Get());
    EXPECT_NE(state, nullptr);
    EXPECT_TRUE(BuildRgbDecodeTables(*state));
  }
  ~TestDecoder() {
    DestroyDecoderState(state);
    EXPECT_EQ(memory.live, 0);
  }
  TestDecoder(const TestDecoder&) = delete;
  TestDecoder& operator=(const TestDecoder&) = delete;

  // The line table of the planar layout (Y rows, then Cb rows, then Cr rows, back to back) or of
  // the RGB layout (bottom-up rows of 3 * width bytes), filled with `fill` beforehand.
  void SetGeometry(int width, int height, int32_t layout, uint8_t fill = 0xCD) {
    frame.assign(static_cast<size_t>(width) * height * 3, fill);
    uint8_t* base = frame.data();
    if (layout == kRgbLayout) {
      for (int r = 0; r < height; ++r) state->lineTable[r] = base + static_cast<size_t>(height - 1 - r) * width * 3;
    } else {
      for (int r = 0; r < height; ++r) state->lineTable[r] = base + static_cast<size_t>(r) * width;
      for (int r = 0; r < height / 2; ++r) {
        state->lineTable[height + r] = base + width * height + r * width / 2;
        state->lineTable[height * 3 / 2 + r] = base + width * height * 5 / 4 + r * width / 2;
      }
    }
    state->currentWidth = static_cast<int16_t>(width);
    state->currentHeight = static_cast<int16_t>(height);
    state->currentLayout = layout;
  }

  // Decodes with quantisation set `set`, the input readable exactly up to `readable` bytes.
  bool Decode(const uint8_t* stream, uint32_t length, uint32_t readable, int32_t kind, int set) {
    EXPECT_TRUE(LoadQuantSetMultipliers(*state, set));
    SetDecoderInput(*state, stream, length, readable);
    return RunBlockDecoder(*state, kind);
  }

  // The planes of a planar decode of width x height.
  const uint8_t* Y() const { return frame.data(); }
  const uint8_t* Cb() const { return frame.data() + state->currentWidth * state->currentHeight; }
  const uint8_t* Cr() const { return frame.data() + state->currentWidth * state->currentHeight * 5 / 4; }
};

// Writes bits most significant first, and blocks coded with the fixed tables.
struct BitWriter {
  std::vector<uint8_t> bytes;
  int bitCount = 0;

  void Put(uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i) {
      if (bitCount % 8 == 0) bytes.push_back(0);
      if ((value >> i) & 1) bytes.back() |= static_cast<uint8_t>(0x80 >> (bitCount % 8));
      ++bitCount;
    }
  }
  // Pads the last byte with one-bits, as a JPEG encoder does.
  std::vector<uint8_t> Finish() const {
    std::vector<uint8_t> out = bytes;
    if (bitCount % 8) out.back() |= static_cast<uint8_t>(0xFF >> (bitCount % 8));
    return out;
  }

  static int SizeOf(int v) {
    int s = 0;
    for (int a = v < 0 ? -v : v; a; a >>= 1) ++s;
    return s;
  }
  void PutMagnitude(int v, int size) {
    if (size) Put(static_cast<uint32_t>(v >= 0 ? v : v + (1 << size) - 1), size);
  }
  void PutCode(const CanonicalCodes& codes, int symbol) {
    ASSERT_NE(codes.length[symbol], 0) << "symbol " << symbol << " has no code";
    Put(codes.code[symbol], codes.length[symbol]);
  }
  void LumaDc(int diff) { Dc(kLumaDcCodes, diff); }
  void ChromaDc(int diff) { Dc(kChromaDcCodes, diff); }
  void Dc(const CanonicalCodes& codes, int diff) {
    const int size = SizeOf(diff);
    PutCode(codes, size);
    PutMagnitude(diff, size);
  }
  void LumaAc(int run, int value) { Ac(kLumaAcCodes, run, value); }
  void ChromaAc(int run, int value) { Ac(kChromaAcCodes, run, value); }
  void Ac(const CanonicalCodes& codes, int run, int value) {
    const int size = SizeOf(value);
    PutCode(codes, run * 16 + size);
    PutMagnitude(value, size);
  }
  void LumaEob() { PutCode(kLumaAcCodes, 0); }
  void ChromaEob() { PutCode(kChromaAcCodes, 0); }
  // n luma blocks of DC difference 0 and no AC coefficient.
  void EmptyLumaBlocks(int n) {
    for (int b = 0; b < n; ++b) {
      LumaDc(0);
      LumaEob();
    }
  }
  // n chroma blocks of DC difference 0 and no AC coefficient.
  void EmptyChromaBlocks(int n) {
    for (int b = 0; b < n; ++b) {
      ChromaDc(0);
      ChromaEob();
    }
  }
  // Opens the first block of a macroblock whose AC codes the caller writes next: Y0 with DC 0, or
  // (chroma) four empty luma blocks and Cb with DC 0.
  void OpenAcBlock(bool chroma) {
    if (chroma) {
      EmptyLumaBlocks(4);
      ChromaDc(0);
    } else {
      LumaDc(0);
    }
  }
  // A macroblock whose six blocks hold only DC differences.
  void DcOnlyMacroblock(int y, int cb, int cr) {
    for (int b = 0; b < 4; ++b) {
      LumaDc(b == 0 ? y : 0);
      LumaEob();
    }
    ChromaDc(cb);
    ChromaEob();
    ChromaDc(cr);
    ChromaEob();
  }
};
