// The entropy decoder's fast path (decoder/entropy_decoder.h): the stream as a 64-bit window and
// the decoding of blocks and macroblocks from it with the combined look-ups of
// decoder/huffman_lookup.h. The block decoder keeps one window over the macroblocks of a frame
// and places each macroblock in the calls between the blocks of the next; the entropy decoder's
// own entries run one macroblock on a window made from the bit reader and hand the position back.
#pragma once

#include <cstdint>

#include "decoder/bit_reader.h"
#include "decoder/decoder_state.h"
#include "decoder/entropy_decoder.h"
#include "decoder/huffman_lookup.h"
#include "decoder/huffman_tables.h"

namespace entropy_window {

inline uint64_t LoadBigEndian64(const uint8_t* p) {
  uint64_t v;
  __builtin_memcpy(&v, p, sizeof v);
  return __builtin_bswap64(v);
}

// Most bits one block can consume: a DC code with its magnitude (22), 63 AC codes of up to 16
// bits with up to 10 magnitude bits, or a failed code search.
constexpr int64_t kBlockBitBound = 1700;

// The stream as a 64-bit window refilled by one unaligned eight-byte load. The state of the bit
// reader is a function of the number of bits consumed alone (refills come in 16-bit steps whenever
// fewer than 16 bits are valid), so the window starts from and returns to it exactly.
//
// kChecked false: for a stretch (a macroblock or one block) that provably stays clear of the end
// rule and of the end of the caller's buffer; nothing is tested. kChecked true: every code is
// tested against the end rule before it is taken, and bytes beyond the caller's buffer load as
// zeros. A consumption is allowed while the bits consumed before it are at most `limit` (the end
// rule counted in bits: 16-bit refills stop being allowed once stream length + 4 bytes are
// fetched), and the consumptions of one code start at increasing positions, so testing the start
// of a code's last consumption tests all of them.
template <bool kChecked>
struct WindowReader {
  const uint8_t* start;
  uint64_t readable;  // bytes from start on that the caller's buffer holds
  uint64_t next;      // offset of the next byte not yet loaded in full
  uint64_t bits;      // the next bits at the top, stream bits or zeros below them
  uint64_t count;     // valid bits at the top of `bits`
  int64_t limit;      // most bits consumed before a consumption that the end rule allows

  explicit WindowReader(const BitReader& r) : start(r.start), readable(r.readable) {
    const uint64_t consumed = uint64_t{r.fetched} * 8 - static_cast<uint64_t>(r.validBits);
    next = consumed / 8 + 7;
    bits = LoadZeroPadded(consumed / 8) << (consumed % 8);
    count = 56 - consumed % 8;
    limit = r.length == 0 ? -1 : static_cast<int64_t>(16 * ((uint64_t{r.length} + 1) / 2));
  }
  // The same window under the other form.
  template <bool kOther>
  explicit WindowReader(const WindowReader<kOther>& o)
      : start(o.start), readable(o.readable), next(o.next), bits(o.bits), count(o.count), limit(o.limit) {}

  // Eight bytes from offset `at` on, those beyond the caller's buffer as zeros.
  uint64_t LoadZeroPadded(uint64_t at) const {
    if (at + 8 <= readable) return LoadBigEndian64(start + at);
    uint64_t v = 0;
    for (uint64_t i = at; i < at + 8; ++i) v = (v << 8) | (i < readable ? start[i] : 0u);
    return v;
  }
  uint64_t Load(uint64_t at) const { return kChecked ? LoadZeroPadded(at) : LoadBigEndian64(start + at); }
  // At least 56 valid bits afterwards: any code with its magnitude bits (27 at most), or two short
  // resolved codes and any third.
  void Fill() {
    bits |= Load(next) >> count;
    next += (count ^ 63) >> 3;
    count |= 56;
  }
  template <int Bits>
  uint32_t Index() const {
    return static_cast<uint32_t>(bits >> (64 - Bits));
  }
  // The next n bits, 1 to 32.
  uint32_t Peek(int n) const { return static_cast<uint32_t>(bits >> (64 - n)); }
  // The n bits (0 to 31) after the next `skip` bits (0 to 32) as a number; 0 for n = 0.
  uint32_t PeekAfter(uint32_t skip, uint32_t n) const { return static_cast<uint32_t>(((bits << skip) >> 1) >> (63 - n)); }
  void Skip(uint32_t n) {
    bits <<= n;
    count -= n;
  }
  int64_t Consumed() const { return static_cast<int64_t>(next * 8 - count); }
  // Whether a code whose last consumption starts `offset` bits on passes the end rule.
  bool Allows(int offset) const { return !kChecked || Consumed() + offset <= limit; }
  // Whether no consumption of the next block can reach the end rule and no load of it the end of
  // the caller's buffer (the window loads up to 16 bytes beyond the bits it has consumed).
  bool BlockStaysClear() const {
    const int64_t end = Consumed() + kBlockBitBound;
    return end <= limit && static_cast<uint64_t>(end) / 8 + 16 <= readable;
  }

  void Finish(BitReader& r) const {
    const uint64_t consumed = static_cast<uint64_t>(Consumed());
    const uint64_t refills = consumed == 0 ? 0 : (consumed - 1) / 16;
    r.fetched = static_cast<uint32_t>(4 + 2 * refills);
    r.validBits = static_cast<int32_t>(32 + 16 * refills - consumed);
    const uint32_t window = static_cast<uint32_t>((LoadZeroPadded(consumed / 8) << (consumed % 8)) >> 32);
    r.window = r.validBits == 32 ? window : window & ~(0xFFFFFFFFu >> r.validBits);
  }
};

// The symbol (run * 16 + size) of an AC code longer than the look-up resolves, found in the code
// list by its length; false when no code of up to 16 bits begins the window.
inline __attribute__((noinline)) bool FindLongAcCode(uint64_t bits, const AcCodeList& list, int from, int* symbol,
                                              int* length) {
  for (int l = from; l <= 16; ++l) {
    if (!list.hasFirst[l]) continue;
    const uint32_t index = static_cast<uint32_t>(bits >> (64 - l)) - list.first[l];
    if (index < list.count[l]) {
      *symbol = list.run[l][index] * 16 + list.size[l][index];
      *length = l;
      return true;
    }
  }
  return false;
}

// The chroma DC category of a code longer than the look-up (a code of the code list, up to 11
// bits); false for eleven or more one-bits.
inline __attribute__((noinline)) bool FindLongChromaDcCode(uint64_t bits, int from, int* category, int* length) {
  for (int l = from; l <= 11; ++l) {
    if (kChromaDcTables.count[l] == 1 && static_cast<uint32_t>(bits >> (64 - l)) == kChromaDcTables.first[l]) {
      *category = kChromaDcTables.codeCategory[l][0];
      *length = l;
      return true;
    }
  }
  return false;
}

// ExtendMagnitude without a branch (whether a magnitude is negative is as good as random): an
// s-bit field m stands for m when m >= 2^(s - 1) and for m - (2^s - 1) otherwise; 0 for s = 0.
inline int32_t ExtendField(uint32_t m, uint32_t s) {
  const int32_t v = static_cast<int32_t>(m);
  return v - (kExtendMask[s] & ((v - kExtendThreshold[s]) >> 31));
}

// The DC code and its difference, added to the predictor; coefficient 0 takes its low 16 bits.
// The difference is the `category` bits after the code (none for category 0): one peek, one
// consumption. The end rule counts the difference's read, or the code's when there is none.
template <bool kChecked, bool kChroma>
__attribute__((always_inline)) inline bool DecodeDcFast(WindowReader<kChecked>& r, int32_t& predictor, int16_t* block) {
  const DcLookup& lookup = kChroma ? kChromaDcLookup : kLumaDcLookup;
  const DcLookupEntry e = lookup.entry[r.template Index<DcLookup::kBits>()];
  uint32_t length = e.length, category = e.category;
  if (kChroma && __builtin_expect(length == 0, 0)) {
    int longCategory, longLength;
    if (!FindLongChromaDcCode(r.bits, DcLookup::kBits + 1, &longCategory, &longLength)) return false;
    category = static_cast<uint32_t>(longCategory);
    length = static_cast<uint32_t>(longLength);
  }
  if (!r.Allows(category != 0 ? static_cast<int>(length) : 0)) return false;
  predictor += ExtendField(r.PeekAfter(length, category), category);
  r.Skip(length + category);
  block[0] = static_cast<int16_t>(predictor);
  return true;
}

enum AcStepResult { kAcStepResolved, kAcStepSearched, kAcStepFailed };

// A code that the look-up does not resolve with its magnitude bits: the code (from the look-up or
// the code list) with its size bits read after it, at most 27 bits in all. Advances k past the
// value.
template <bool kChecked, int Bits>
__attribute__((always_inline)) inline AcStepResult DecodeAcCodeThenMagnitude(WindowReader<kChecked>& r,
                                                                             HuffmanLookupEntry e,
                                                                             const AcCodeList& list, int16_t* block,
                                                                             intptr_t& k) {
  int symbol = e.value, length = e.length;
  if (length == 0 && !FindLongAcCode(r.bits, list, Bits + 1, &symbol, &length)) return kAcStepFailed;
  if (!r.Allows(length)) return kAcStepFailed;
  r.Skip(length);
  const int size = symbol & 15;
  k += symbol >> 4;
  block[kWideZigZag.natural[k]] = static_cast<int16_t>(ExtendField(r.PeekAfter(0, size), size));
  r.Skip(size);
  ++k;
  return kAcStepSearched;
}

// The next AC code (two of them where the pair look-up resolves both and the first leaves the
// block open) at zig-zag position k, with their values. Advances k past the values, an end of
// block by kEndOfBlockStep. The checked form takes one code at a time, each under the end rule.
template <bool kChecked, int Bits>
__attribute__((always_inline)) inline AcStepResult DecodeAcStep(WindowReader<kChecked>& r,
                                                                const HuffmanLookup<Bits>& lookup,
                                                                const HuffmanPairLookup<Bits>& pairs,
                                                                const AcCodeList& list, int16_t* block, intptr_t& k) {
  const uint32_t i = r.template Index<Bits>();
  if (kChecked) {
    const HuffmanLookupEntry e = lookup.entry[i];
    if (e.step == 0) return DecodeAcCodeThenMagnitude<kChecked, Bits>(r, e, list, block, k);
    if (!r.Allows(lookup.lastReadOffset[i])) return kAcStepFailed;
    r.Skip(e.length);
    k += e.step;
    block[kWideZigZag.natural[k - 1]] = e.value;
    return kAcStepResolved;
  }
  const HuffmanPairEntry e = pairs.entry[i];
  if (__builtin_expect(e.step1 == 0, 0)) {
    if (e.length == 0) return DecodeAcCodeThenMagnitude<kChecked, Bits>(r, lookup.entry[i], list, block, k);
    // The code with its magnitude in one: the value is the last `size` of the `length` bits.
    const uint32_t size = static_cast<uint32_t>(e.value1);
    k += e.step2;
    block[kWideZigZag.natural[k - 1]] =
        static_cast<int16_t>(ExtendField(r.Peek(e.length) & static_cast<uint32_t>(kExtendMask[size]), size));
    r.Skip(e.length);
    return kAcStepSearched;
  }
  k += e.step1;
  block[kWideZigZag.natural[k - 1]] = e.value1;
  if (k >= 64) {  // the block is complete (or overrun) after the first code, consumed alone
    r.Skip(e.step2 != 0 ? lookup.entry[i].length : e.length);
    return kAcStepResolved;
  }
  k += e.step2;  // without a second code the first value is stored once more in its place
  block[kWideZigZag.natural[k - 1]] = e.value2;
  r.Skip(e.length);
  return kAcStepResolved;
}

// The AC codes of one block from zig-zag position 1 on, until the end of block or position 63.
// The first look-up takes the bits the DC code left of the block's refill (at least 56 - 22); after
// that one refill serves up to three look-ups: after two resolved ones at least 56 - 2 x Bits bits
// remain, enough for any code with its magnitude bits.
template <bool kChecked, int Bits>
__attribute__((always_inline)) inline bool DecodeAcFast(WindowReader<kChecked>& r, const HuffmanLookup<Bits>& lookup,
                                                        const HuffmanPairLookup<Bits>& pairs, const AcCodeList& list,
                                                        int16_t* block) {
  static_assert(56 - 2 * Bits >= 27 && 56 - 22 >= 27, "look-ups per refill");
  intptr_t k = 1;
  if (DecodeAcStep(r, lookup, pairs, list, block, k) == kAcStepFailed) return false;
  while (k < 64) {
    r.Fill();
    AcStepResult s = DecodeAcStep(r, lookup, pairs, list, block, k);
    if (s == kAcStepResolved && k < 64) {
      s = DecodeAcStep(r, lookup, pairs, list, block, k);
      if (s == kAcStepResolved && k < 64) s = DecodeAcStep(r, lookup, pairs, list, block, k);
    }
    if (s == kAcStepFailed) return false;
  }
  // 64: the block ended at position 63; above kEndOfBlockStep: an end of block; 65 to 79: a zero
  // run went past the block (its value is stored at 63). One unsigned compare tells them apart.
  static_assert(kEndOfBlockStep > 79, "an end of block above every overrun");
  return static_cast<uint64_t>(k - 65) >= 15;
}

// Zeroes a block of coefficients with 16-byte stores (a block-fill instruction costs more here).
// Written out: as a loop the stores come with its counting.
typedef int16_t CoefficientLanes __attribute__((vector_size(16)));

inline void ZeroBlock(int16_t* block) {
  CoefficientLanes* p = reinterpret_cast<CoefficientLanes*>(block);
  const CoefficientLanes zero = {};
  p[0] = zero;
  p[1] = zero;
  p[2] = zero;
  p[3] = zero;
  p[4] = zero;
  p[5] = zero;
  p[6] = zero;
  p[7] = zero;
}

// One block: Y with the luma tables, Cb or Cr with the chroma tables.
template <bool kChecked, bool kChroma>
__attribute__((always_inline)) inline bool DecodeBlockFast(WindowReader<kChecked>& r, int32_t& predictor,
                                                           int16_t* block) {
  r.Fill();  // for the DC code and the first AC look-up
  if (!DecodeDcFast<kChecked, kChroma>(r, predictor, block)) return false;
  if (kChroma) return DecodeAcFast(r, kChromaAcLookup, kChromaAcPairs, kChromaAcCodeList, block);
  return DecodeAcFast(r, kLumaAcLookup, kLumaAcPairs, kLumaAcCodeList, block);
}

// kNearEnd false: the whole macroblock stays clear of the end rule and of the end of the caller's
// buffer. kNearEnd true: a block that may not stay clear is decoded in the checked form.
template <bool kNearEnd, bool kChroma>
__attribute__((always_inline)) inline bool DecodeBlockOfMacroblock(WindowReader<false>& r, int32_t& predictor,
                                                                   int16_t* block) {
  if (!kNearEnd || r.BlockStaysClear()) return DecodeBlockFast<false, kChroma>(r, predictor, block);
  WindowReader<true> checked(r);
  const bool ok = DecodeBlockFast<true, kChroma>(checked, predictor, block);
  r = WindowReader<false>(checked);
  return ok;
}

// Nothing between the blocks.
struct NoWork {
  void operator()(int) const {}
};

// The six blocks into `coefficients` with the predictors of Y, Cb and Cr, each zeroed just before
// its decode, work(b) after block b (also after a failure, for every block from the failing one
// on; the blocks after it are zeroed all the same).
template <bool kNearEnd, typename Work>
__attribute__((always_inline)) inline bool DecodeMacroblockFast(WindowReader<false>& r, int32_t* predictors,
                                                                int16_t (*coefficients)[64], const Work& work) {
  static_assert(kBlocksPerMacroblock == 6, "six blocks");
  ZeroBlock(coefficients[0]);
  bool ok = DecodeBlockOfMacroblock<kNearEnd, false>(r, predictors[0], coefficients[0]);
  work(0);
  ZeroBlock(coefficients[1]);
  ok = ok && DecodeBlockOfMacroblock<kNearEnd, false>(r, predictors[0], coefficients[1]);
  work(1);
  ZeroBlock(coefficients[2]);
  ok = ok && DecodeBlockOfMacroblock<kNearEnd, false>(r, predictors[0], coefficients[2]);
  work(2);
  ZeroBlock(coefficients[3]);
  ok = ok && DecodeBlockOfMacroblock<kNearEnd, false>(r, predictors[0], coefficients[3]);
  work(3);
  ZeroBlock(coefficients[4]);
  ok = ok && DecodeBlockOfMacroblock<kNearEnd, true>(r, predictors[1], coefficients[4]);
  work(4);
  ZeroBlock(coefficients[5]);
  ok = ok && DecodeBlockOfMacroblock<kNearEnd, true>(r, predictors[2], coefficients[5]);
  work(5);
  return ok;
}

// The bytes of the stream the bit reader may fetch: up to the end rule (stream length + 4) and
// within the caller's buffer.
inline uint64_t FetchBound(const BitReader& reader) {
  const uint64_t endRule = static_cast<uint64_t>(reader.length) + 4;
  return endRule < reader.readable ? endRule : reader.readable;
}

// The next macroblock from the window into `coefficients` (each block zeroed before its decode),
// with the three DC predictors, work(b) after block b as above; the window stands after the bits
// consumed, also after a failure. The macroblock is decoded without the end tests where none of
// its reads can reach the end rule or the end of the caller's buffer: the bytes the bit reader
// would have fetched, plus the most a macroblock fetches, stay within `fetchBound` (FetchBound of
// the frame's reader). Inlined into the caller's loop over the macroblocks, and the window copied
// in and out, so that the window stays in registers.
template <typename Work>
__attribute__((always_inline)) inline bool DecodeMacroblockFromWindow(WindowReader<false>& window, uint64_t fetchBound,
                                                                      int32_t* predictors,
                                                                      int16_t (*coefficients)[64], const Work& work) {
  WindowReader<false> r = window;
  const uint64_t consumed = static_cast<uint64_t>(r.Consumed());
  const uint64_t fetched = consumed == 0 ? 4 : 4 + 2 * ((consumed - 1) / 16);
  const bool ok = fetched + kMacroblockFetchBound <= fetchBound
                      ? DecodeMacroblockFast<false>(r, predictors, coefficients, work)
                      : DecodeMacroblockFast<true>(r, predictors, coefficients, work);
  window = r;
  return ok;
}

}  // namespace entropy_window
