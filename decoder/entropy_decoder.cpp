#include "decoder/entropy_decoder.h"

#include "decoder/bit_reader.h"
#include "decoder/huffman_lookup.h"
#include "decoder/huffman_tables.h"

namespace {

// --- The plain form: each field through the bit reader ----------------------------------------

// The bit reader itself, with the end rule and the buffer limit at every consumption.
struct StreamReader {
  BitReader& r;
  uint32_t Top() const { return r.window; }
  void Fill() {}  // the reader refills as it consumes
  bool Consume(int n) { return ConsumeBits(r, n); }
  bool Read(int n, uint32_t* value) { return ReadBits(r, n, value); }
};

// Resolves a code longer than the look-up tables by the code list: consume startLength bits,
// then one bit more at a time until the bits consumed so far form a code of that length.
template <typename Reader>
inline bool SearchAcCodeList(Reader& r, const AcCodeList& list, int startLength, int* run, int* size) {
  uint32_t code;
  if (!r.Read(startLength, &code)) return false;
  for (int length = startLength;; ++length) {
    if (length > 16) return false;
    if (list.hasFirst[length] && code >= list.first[length]) {
      const uint32_t index = code - list.first[length];
      if (index < list.count[length]) {
        *run = list.run[length][index];
        *size = list.size[length][index];
        return true;
      }
    }
    uint32_t bit;
    if (!r.Read(1, &bit)) return false;
    code = (code << 1) | bit;
  }
}

// Reads the magnitude bits of a (run, size) code and stores the value at zig-zag position k + run.
// Returns the next position, or -1 on failure.
template <typename Reader>
inline int StoreAcValue(Reader& r, int16_t* block, int k, int run, int size) {
  k += run;
  uint32_t m;
  if (!r.Read(size, &m)) return -1;
  block[kZigZag.natural[k]] = static_cast<int16_t>(ExtendMagnitude(m, size));
  return k + 1;
}

template <typename Reader>
inline bool AddDcDifference(Reader& r, int category, int32_t& predictor, int16_t* block) {
  if (category != 0) {
    uint32_t m;
    if (!r.Read(category, &m)) return false;
    predictor += ExtendMagnitude(m, category);
  }
  block[0] = static_cast<int16_t>(predictor);  // the low 16 bits
  return true;
}

template <typename Reader>
bool DecodeLumaBlock(Reader& r, int32_t& predictor, int16_t* block) {
  r.Fill();
  const DcEntry dc = kLumaDcTable.entry[r.Top() >> 24];
  if (!r.Consume(dc.length)) return false;
  if (!AddDcDifference(r, dc.category, predictor, block)) return false;

  int k = 1;
  while (k < 64) {
    r.Fill();
    const uint32_t top = r.Top();
    if ((top >> 30) == 0) {  // 00: run 0, size 1, with its magnitude bit
      if (!r.Consume(3)) return false;
      block[kZigZag.natural[k++]] = kLumaAcSize1Values[(top >> 29) & 1];
      continue;
    }
    if ((top >> 30) == 1) {  // 01: run 0, size 2, with its two magnitude bits
      if (!r.Consume(4)) return false;
      block[kZigZag.natural[k++]] = kLumaAcSize2Values[(top >> 28) & 3];
      continue;
    }
    int run, size;
    if ((top >> 27) != 31) {
      const AcEntry e = kLumaAcTable.entry[top >> 25];
      if (!r.Consume(e.length)) return false;
      if (e.kind == kAcEndOfBlock) return true;
      run = e.run;
      size = e.size;
    } else {
      const AcEntry e = kLumaAcExtensionTable.entry[(top >> 22) & 31];
      if (e.kind == kAcCode) {
        if (!r.Consume(e.length)) return false;
        run = e.run;
        size = e.size;
      } else if (!SearchAcCodeList(r, kLumaAcCodeList, e.length, &run, &size)) {
        return false;
      }
    }
    k = StoreAcValue(r, block, k, run, size);
    if (k < 0) return false;
  }
  return k == 64;
}

template <typename Reader>
bool DecodeChromaBlock(Reader& r, int32_t& predictor, int16_t* block) {
  r.Fill();
  const uint32_t index = r.Top() >> 28;
  const int length = kChromaDcTables.length[index];
  int category;
  if (length <= 4) {
    if (!r.Consume(length)) return false;
    category = kChromaDcTables.category[index];
  } else {
    // Prefix 1111: the code list holds one code of each length from 5 to 11.
    uint32_t code;
    if (!r.Read(5, &code)) return false;
    for (int l = 5;; ++l) {
      if (l > 11) return false;
      if (kChromaDcTables.count[l] == 1 && code == kChromaDcTables.first[l]) {
        category = kChromaDcTables.codeCategory[l][0];
        break;
      }
      uint32_t bit;
      if (!r.Read(1, &bit)) return false;
      code = (code << 1) | bit;
    }
  }
  if (!AddDcDifference(r, category, predictor, block)) return false;

  int k = 1;
  while (k < 64) {
    r.Fill();
    const uint32_t top = r.Top();
    if ((top >> 30) == 0) return r.Consume(2);  // 00: end of block
    const AcEntry e = kChromaAcTable.entry[top >> 26];
    int run, size;
    if (e.kind == kAcCode) {
      if (!r.Consume(e.length)) return false;
      run = e.run;
      size = e.size;
    } else if (!SearchAcCodeList(r, kChromaAcCodeList, e.length, &run, &size)) {
      return false;
    }
    k = StoreAcValue(r, block, k, run, size);
    if (k < 0) return false;
  }
  return k == 64;
}

template <typename Reader>
bool DecodeMacroblock(DecoderState& state, Reader& r) {
  __builtin_memset(state.coefficients, 0, sizeof state.coefficients);
  for (int b = 0; b < 4; ++b) {
    if (!DecodeLumaBlock(r, state.predictors[0], state.coefficients[b])) return false;
  }
  if (!DecodeChromaBlock(r, state.predictors[1], state.coefficients[4])) return false;
  return DecodeChromaBlock(r, state.predictors[2], state.coefficients[5]);
}

// --- The fast path: combined look-ups over a 64-bit window -----------------------------------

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
__attribute__((noinline)) bool FindLongAcCode(uint64_t bits, const AcCodeList& list, int from, int* symbol,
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
__attribute__((noinline)) bool FindLongChromaDcCode(uint64_t bits, int from, int* category, int* length) {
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
template <bool kChecked, int Bits>
__attribute__((always_inline)) inline bool DecodeDcFast(WindowReader<kChecked>& r, const HuffmanLookup<Bits>& lookup,
                                                        int32_t& predictor, int16_t* block) {
  const uint32_t i = r.template Index<Bits>();
  const HuffmanLookupEntry e = lookup.entry[i];
  if (!kChecked && __builtin_expect(e.length != 0, 1)) {
    // A code resolved with its magnitude, or a code with its category's magnitude bits after it:
    // both without a branch on which.
    const int32_t resolved = -static_cast<int32_t>(e.step != 0);  // all ones or zero
    const uint32_t size = static_cast<uint32_t>(e.value & ~resolved);
    predictor += (e.value & resolved) + ExtendField(r.PeekAfter(e.length, size), size);
    r.Skip(e.length + size);
  } else if (e.step != 0) {
    if (!r.Allows(lookup.lastReadOffset[i])) return false;
    r.Skip(e.length);
    predictor += e.value;
  } else {
    int category = e.value, length = e.length;
    if (length == 0 && !FindLongChromaDcCode(r.bits, Bits + 1, &category, &length)) return false;
    if (!r.Allows(length)) return false;  // the category is never 0 here
    r.Skip(length);
    predictor += ExtendField(r.Peek(category), category);
    r.Skip(category);
  }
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
  if (k >= 64) {  // the block is complete (or overrun) after the first code
    r.Skip(e.length1);
    return kAcStepResolved;
  }
  k += e.step2;  // without a second code the first value is stored once more in its place
  block[kWideZigZag.natural[k - 1]] = e.value2;
  r.Skip(e.length);
  return kAcStepResolved;
}

// The AC codes of one block from zig-zag position 1 on, until the end of block or position 63.
// One refill serves up to three look-ups: after two resolved ones at least 56 - 2 x Bits bits
// remain, enough for any code with its magnitude bits.
template <bool kChecked, int Bits>
__attribute__((always_inline)) inline bool DecodeAcFast(WindowReader<kChecked>& r, const HuffmanLookup<Bits>& lookup,
                                                        const HuffmanPairLookup<Bits>& pairs, const AcCodeList& list,
                                                        int16_t* block) {
  static_assert(56 - 2 * Bits >= 27, "three look-ups per refill");
  intptr_t k = 1;
  do {
    r.Fill();
    AcStepResult s = DecodeAcStep(r, lookup, pairs, list, block, k);
    if (s == kAcStepResolved && k < 64) {
      s = DecodeAcStep(r, lookup, pairs, list, block, k);
      if (s == kAcStepResolved && k < 64) s = DecodeAcStep(r, lookup, pairs, list, block, k);
    }
    if (s == kAcStepFailed) return false;
  } while (k < 64);
  // 64: the block ended at position 63; above kEndOfBlockStep: an end of block; between them a zero
  // run went past the block (its value is stored at 63).
  return k == 64 || k > kEndOfBlockStep;
}

// Zeroes six blocks of coefficients with 16-byte stores (a block-fill instruction costs more here).
inline void ZeroCoefficients(int16_t (*coefficients)[64]) {
  typedef int16_t Lanes __attribute__((vector_size(16)));
  Lanes* p = reinterpret_cast<Lanes*>(coefficients);
  const Lanes zero = {};
  for (size_t i = 0; i < kBlocksPerMacroblock * 64 * sizeof(int16_t) / sizeof zero; i += 8) {
    p[i] = zero;
    p[i + 1] = zero;
    p[i + 2] = zero;
    p[i + 3] = zero;
    p[i + 4] = zero;
    p[i + 5] = zero;
    p[i + 6] = zero;
    p[i + 7] = zero;
  }
}

// One block: Y with the luma tables, Cb or Cr with the chroma tables.
template <bool kChecked, bool kChroma>
__attribute__((always_inline)) inline bool DecodeBlockFast(WindowReader<kChecked>& r, int32_t& predictor,
                                                           int16_t* block) {
  r.Fill();
  if (kChroma) {
    return DecodeDcFast(r, kChromaDcLookup, predictor, block) &&
           DecodeAcFast(r, kChromaAcLookup, kChromaAcPairs, kChromaAcCodeList, block);
  }
  return DecodeDcFast(r, kLumaDcLookup, predictor, block) &&
         DecodeAcFast(r, kLumaAcLookup, kLumaAcPairs, kLumaAcCodeList, block);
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

// The six blocks into `coefficients`, work(b) after block b (also after a failure, for every
// block from the failing one on).
template <bool kNearEnd, typename Work>
bool DecodeMacroblockFast(DecoderState& state, int16_t (*coefficients)[64], const Work& work) {
  WindowReader<false> r(state.reader);
  ZeroCoefficients(coefficients);
  bool ok = DecodeBlockOfMacroblock<kNearEnd, false>(r, state.predictors[0], coefficients[0]);
  work(0);
  ok = ok && DecodeBlockOfMacroblock<kNearEnd, false>(r, state.predictors[0], coefficients[1]);
  work(1);
  ok = ok && DecodeBlockOfMacroblock<kNearEnd, false>(r, state.predictors[0], coefficients[2]);
  work(2);
  ok = ok && DecodeBlockOfMacroblock<kNearEnd, false>(r, state.predictors[0], coefficients[3]);
  work(3);
  ok = ok && DecodeBlockOfMacroblock<kNearEnd, true>(r, state.predictors[1], coefficients[4]);
  work(4);
  ok = ok && DecodeBlockOfMacroblock<kNearEnd, true>(r, state.predictors[2], coefficients[5]);
  work(5);
  r.Finish(state.reader);
  return ok;
}

template <typename Work>
bool DecodeMacroblockInto(DecoderState& state, int16_t (*coefficients)[64], const Work& work) {
  const BitReader& r = state.reader;
  const uint64_t endRule = static_cast<uint64_t>(r.length) + 4;
  const uint64_t bound = endRule < r.readable ? endRule : r.readable;
  if (static_cast<uint64_t>(r.fetched) + kMacroblockFetchBound <= bound) {
    return DecodeMacroblockFast<false>(state, coefficients, work);
  }
  return DecodeMacroblockFast<true>(state, coefficients, work);
}

}  // namespace

bool DecodeMacroblockCoefficients(DecoderState& state) {
  return DecodeMacroblockInto(state, state.coefficients, NoWork{});
}

bool DecodeMacroblockCoefficientsInterleaved(DecoderState& state, int16_t (*coefficients)[64],
                                             void (*work)(void* context, int block), void* context) {
  return DecodeMacroblockInto(state, coefficients, [work, context](int block) { work(context, block); });
}

bool DecodeMacroblockCoefficientsChecked(DecoderState& state) {
  StreamReader checked{state.reader};
  return DecodeMacroblock(state, checked);
}
