// Combined look-up tables of the entropy decoder's fast path: one read of the table indexed by the
// next `Bits` bits of the stream resolves a code together with its magnitude bits (the value
// already extended) whenever both fit within those bits; a code that fits alone comes with its
// run and size so that the magnitude bits are read after it; longer codes are marked for the
// code-list search; a DC code comes with its category, whose difference bits are read after it.
// Built at compile time from the canonical codes of decoder/huffman_tables.h.
#pragma once

#include <cstdint>

#include "decoder/huffman_tables.h"

// One table entry. Three forms:
//   resolved: step != 0; consume `length` bits (code and magnitude), the coefficient is `value`,
//     and the zig-zag index advances by `step` (run + 1). The end-of-block code is resolved with
//     step kEndOfBlockStep and value 0.
//   code only: step == 0, length != 0; the code is `length` bits, value is run * 16 + size, and
//     the size bits after the code are the magnitude.
//   long: step == 0, length == 0; the code is longer than `Bits`.
struct HuffmanLookupEntry {
  int16_t value;
  uint8_t length;
  uint8_t step;
};

// Added to the zig-zag index by the end-of-block code: it lifts the index above any index a zero
// run can reach (at most 63 + 15 + 1), so the block's loop ends and the end test tells an end of
// block (index above kEndOfBlockStep) from an overrun (65 to 79).
inline constexpr int kEndOfBlockStep = 128;

// The look-up of one AC table, indexed by the next Bits bits. lastReadOffset gives, for the
// checked form of the decoder, the bit offset from the start of the code of the last consumption
// the code makes: the magnitude read right after the code (also a 0-bit read after a run of
// sixteen zeros), or 0 where the code is consumed in one step with nothing read after it (end of
// block, the luma AC codes 00 and 01 taken with their magnitude bits).
template <int Bits>
struct HuffmanLookup {
  static constexpr int kBits = Bits;
  HuffmanLookupEntry entry[1 << Bits];
  uint8_t lastReadOffset[1 << Bits];
};

enum class HuffmanLookupKind { kLumaAc, kChromaAc };

// symbol: the AC symbol run * 16 + size.
template <int Bits>
constexpr HuffmanLookup<Bits> BuildHuffmanLookup(const CanonicalCodes& codes, HuffmanLookupKind kind) {
  HuffmanLookup<Bits> t{};
  for (int symbol = 0; symbol < 256; ++symbol) {
    const int length = codes.length[symbol];
    const uint32_t code = codes.code[symbol];
    if (length == 0 || length > Bits) continue;
    const int run = symbol >> 4;
    const int size = symbol & 15;
    const bool endOfBlock = symbol == 0;
    const bool oneStep = endOfBlock || (kind == HuffmanLookupKind::kLumaAc && run == 0 && (size == 1 || size == 2));
    const int from = static_cast<int>(code << (Bits - length));
    const int to = static_cast<int>((code + 1) << (Bits - length));
    for (int i = from; i < to; ++i) {
      HuffmanLookupEntry e{};
      if (endOfBlock) {
        e = {0, static_cast<uint8_t>(length), static_cast<uint8_t>(kEndOfBlockStep)};
      } else if (length + size <= Bits) {
        const uint32_t m = (static_cast<uint32_t>(i) >> (Bits - length - size)) & ((1u << size) - 1);
        e = {static_cast<int16_t>(ExtendMagnitude(m, size)), static_cast<uint8_t>(length + size),
             static_cast<uint8_t>(run + 1)};
      } else {
        e = {static_cast<int16_t>(run * 16 + size), static_cast<uint8_t>(length), 0};
      }
      t.entry[i] = e;
      t.lastReadOffset[i] = static_cast<uint8_t>(oneStep ? 0 : length);
    }
  }
  return t;
}

// The DC codes, indexed by the next 9 bits: the code's length and its category, the number of
// difference bits right after it, so that a DC code with its difference is one read and one
// consumption whatever the category. Every luma index holds a code (eight one-bits are category 11
// with a 9-bit code whatever the ninth bit is); a chroma code longer than 9 bits has length 0.
struct DcLookupEntry {
  uint8_t length;
  uint8_t category;
};

struct DcLookup {
  static constexpr int kBits = 9;
  DcLookupEntry entry[1 << kBits];
};

constexpr DcLookup BuildDcLookup(const CanonicalCodes& codes, bool luma) {
  DcLookup t{};
  for (int category = 0; category < 12; ++category) {
    int length = codes.length[category];
    uint32_t code = codes.code[category];
    if (luma && category == 11) length = 8, code = 0xFF;  // the ninth bit does not matter
    if (length == 0 || length > DcLookup::kBits) continue;
    const int codeLength = luma && category == 11 ? 9 : length;
    const uint32_t from = code << (DcLookup::kBits - length);
    const uint32_t to = (code + 1) << (DcLookup::kBits - length);
    for (uint32_t i = from; i < to; ++i) t.entry[i] = {static_cast<uint8_t>(codeLength), static_cast<uint8_t>(category)};
  }
  return t;
}

inline constexpr DcLookup kLumaDcLookup = BuildDcLookup(kLumaDcCodes, true);
inline constexpr DcLookup kChromaDcLookup = BuildDcLookup(kChromaDcCodes, false);
inline constexpr HuffmanLookup<11> kLumaAcLookup = BuildHuffmanLookup<11>(kLumaAcCodes, HuffmanLookupKind::kLumaAc);
inline constexpr HuffmanLookup<10> kChromaAcLookup =
    BuildHuffmanLookup<10>(kChromaAcCodes, HuffmanLookupKind::kChromaAc);

// Pairs of AC codes: for the macroblocks decoded without the end tests, one read of the table
// indexed by the next `Bits` bits gives the first code's entry and, when the code after it lies
// within the same bits with its magnitude, the second's as well, so the common short codes come
// two at a time. A first code that lies within the bits while its magnitude reaches past them
// comes with what its value needs (step1 0, length not 0): its size in value1, its advance in
// step2, and in length the bits of the code with its magnitude, whose last `size` bits the
// magnitude is. A code longer than `Bits` has step1 and length 0.
// The first code's own bits with its magnitude, needed only when it completes the block, are
// those of its single-code entry.
struct HuffmanPairEntry {
  int16_t value1;  // the first value; the size when step1 is 0
  int16_t value2;  // value1 when there is no second code
  uint8_t length;  // bits of both, or of the first code with its magnitude when no second follows
  uint8_t step1;   // as HuffmanLookupEntry::step; 0: the first code's magnitude is not resolved here
  uint8_t step2;   // 0: no second code (none follows an end of block); the advance when step1 is 0
};

template <int Bits>
struct HuffmanPairLookup {
  HuffmanPairEntry entry[1 << Bits];
};

template <int Bits>
constexpr HuffmanPairLookup<Bits> BuildHuffmanPairLookup(const HuffmanLookup<Bits>& single) {
  HuffmanPairLookup<Bits> t{};
  for (int i = 0; i < (1 << Bits); ++i) {
    const HuffmanLookupEntry first = single.entry[i];
    HuffmanPairEntry e{first.value, first.value, first.length, first.step, 0};
    if (first.step == 0 && first.length != 0) {
      const int size = first.value & 15;
      e = {static_cast<int16_t>(size), 0, static_cast<uint8_t>(first.length + size), 0,
           static_cast<uint8_t>((first.value >> 4) + 1)};
    } else if (first.step != 0 && first.step != kEndOfBlockStep && first.length < Bits) {
      // The bits after the first code, padded with zeros: a second code that ends within the real
      // bits does not depend on the padding.
      const HuffmanLookupEntry second = single.entry[(i << first.length) & ((1 << Bits) - 1)];
      if (second.step != 0 && first.length + second.length <= Bits) {
        e.value2 = second.value;
        e.length = static_cast<uint8_t>(first.length + second.length);
        e.step2 = second.step;
      }
    }
    t.entry[i] = e;
  }
  return t;
}

inline constexpr HuffmanPairLookup<11> kLumaAcPairs = BuildHuffmanPairLookup(kLumaAcLookup);
inline constexpr HuffmanPairLookup<10> kChromaAcPairs = BuildHuffmanPairLookup(kChromaAcLookup);

// Zig-zag position -> natural index for every index the fast path stores at: positions 0 to 63
// as in kZigZag, everything above (a zero run past the block, an end of block) at 63.
struct WideZigZagTable {
  uint8_t natural[64 + kEndOfBlockStep];
};

constexpr WideZigZagTable BuildWideZigZagTable() {
  WideZigZagTable t{};
  for (int k = 0; k < 64 + kEndOfBlockStep; ++k) t.natural[k] = k < 64 ? kZigZag.natural[k] : 63;
  return t;
}

inline constexpr WideZigZagTable kWideZigZag = BuildWideZigZagTable();
