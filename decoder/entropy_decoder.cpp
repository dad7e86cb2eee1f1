#include "decoder/entropy_decoder.h"

#include "decoder/bit_reader.h"
#include "decoder/huffman_tables.h"

namespace {

// The bit reader itself, with the end rule and the buffer limit at every consumption.
struct StreamReader {
  BitReader& r;
  uint32_t Top() const { return r.window; }
  void Fill() {}  // the reader refills as it consumes
  bool Consume(int n) { return ConsumeBits(r, n); }
  bool Read(int n, uint32_t* value) { return ReadBits(r, n, value); }
};

inline uint64_t LoadBigEndian64(const uint8_t* p) {
  uint64_t v;
  __builtin_memcpy(&v, p, sizeof v);
  return __builtin_bswap64(v);
}

// A 64-bit reader for the stretch of a macroblock that provably stays clear of the end rule and of
// the end of the caller's buffer: it loads eight bytes at a time and never tests a bound. The
// state of the bit reader is a function of the number of bits consumed alone (refills come in
// 16-bit steps whenever fewer than 16 bits are valid), so Finish puts the bit reader exactly where
// consuming the same bits through it would have left it.
struct FastReader {
  const uint8_t* start;
  const uint8_t* next;  // the next byte not yet loaded in full
  uint64_t bits;        // the next bits at the top, stream bits or zeros below them
  int count;            // valid bits at the top of `bits`

  explicit FastReader(const BitReader& r) : start(r.start) {
    const uint32_t consumed = r.fetched * 8 - static_cast<uint32_t>(r.validBits);
    next = start + consumed / 8;
    bits = 0;
    count = 0;
    Fill();
    bits <<= consumed % 8;
    count -= static_cast<int>(consumed % 8);
  }
  // At least 56 valid bits afterwards, more than a code with its magnitude bits needs.
  void Fill() {
    bits |= LoadBigEndian64(next) >> count;
    next += (63 - count) >> 3;
    count |= 56;
  }
  uint32_t Top() const { return static_cast<uint32_t>(bits >> 32); }
  bool Consume(int n) {
    bits <<= n;
    count -= n;
    return true;
  }
  bool Read(int n, uint32_t* value) {
    *value = n == 0 ? 0 : static_cast<uint32_t>(bits >> (64 - n));
    return Consume(n);
  }
  void Finish(BitReader& r) const {
    const uint32_t consumed = static_cast<uint32_t>(next - start) * 8 - static_cast<uint32_t>(count);
    const uint32_t refills = consumed == 0 ? 0 : (consumed - 1) / 16;
    r.fetched = 4 + 2 * refills;
    r.validBits = static_cast<int32_t>(32 + 16 * refills - consumed);
    const uint32_t window = static_cast<uint32_t>((LoadBigEndian64(start + consumed / 8) << (consumed % 8)) >> 32);
    r.window = r.validBits == 32 ? window : window & ~(0xFFFFFFFFu >> r.validBits);
  }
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

}  // namespace

bool DecodeMacroblockCoefficients(DecoderState& state) {
  BitReader& r = state.reader;
  const uint64_t endRule = static_cast<uint64_t>(r.length) + 4;
  const uint64_t bound = endRule < r.readable ? endRule : r.readable;
  if (static_cast<uint64_t>(r.fetched) + kMacroblockFetchBound <= bound) {
    FastReader fast(r);
    const bool ok = DecodeMacroblock(state, fast);
    fast.Finish(r);
    return ok;
  }
  StreamReader checked{r};
  return DecodeMacroblock(state, checked);
}

bool DecodeMacroblockCoefficientsChecked(DecoderState& state) {
  StreamReader checked{state.reader};
  return DecodeMacroblock(state, checked);
}
