#include "decoder/entropy_decoder.h"

#include "decoder/bit_reader.h"
#include "decoder/huffman_tables.h"

namespace {

// Resolves a code longer than the look-up tables by the code list: consume startLength bits,
// then one bit more at a time until the bits consumed so far form a code of that length.
template <bool kChecked>
inline bool SearchAcCodeList(BitReader& r, const AcCodeList& list, int startLength, int* run, int* size) {
  uint32_t code;
  if (!ReadBits<kChecked>(r, startLength, &code)) return false;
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
    if (!ReadBits<kChecked>(r, 1, &bit)) return false;
    code = (code << 1) | bit;
  }
}

// Reads the magnitude bits of a (run, size) code and stores the value at zig-zag position k + run.
// Returns the next position, or -1 on failure.
template <bool kChecked>
inline int StoreAcValue(BitReader& r, int16_t* block, int k, int run, int size) {
  k += run;
  uint32_t m;
  if (!ReadBits<kChecked>(r, size, &m)) return -1;
  block[kZigZag.natural[k]] = static_cast<int16_t>(ExtendMagnitude(m, size));
  return k + 1;
}

template <bool kChecked>
inline bool AddDcDifference(BitReader& r, int category, int32_t& predictor, int16_t* block) {
  if (category != 0) {
    uint32_t m;
    if (!ReadBits<kChecked>(r, category, &m)) return false;
    predictor += ExtendMagnitude(m, category);
  }
  block[0] = static_cast<int16_t>(predictor);  // the low 16 bits
  return true;
}

template <bool kChecked>
bool DecodeLumaBlock(BitReader& r, int32_t& predictor, int16_t* block) {
  const DcEntry dc = kLumaDcTable.entry[PeekBits(r, 8)];
  if (!ConsumeBits<kChecked>(r, dc.length)) return false;
  if (!AddDcDifference<kChecked>(r, dc.category, predictor, block)) return false;

  int k = 1;
  while (k < 64) {
    const uint32_t top = r.window;
    if ((top >> 30) == 0) {  // 00: run 0, size 1, with its magnitude bit
      if (!ConsumeBits<kChecked>(r, 3)) return false;
      block[kZigZag.natural[k++]] = kLumaAcSize1Values[(top >> 29) & 1];
      continue;
    }
    if ((top >> 30) == 1) {  // 01: run 0, size 2, with its two magnitude bits
      if (!ConsumeBits<kChecked>(r, 4)) return false;
      block[kZigZag.natural[k++]] = kLumaAcSize2Values[(top >> 28) & 3];
      continue;
    }
    int run, size;
    if ((top >> 27) != 31) {
      const AcEntry e = kLumaAcTable.entry[top >> 25];
      if (!ConsumeBits<kChecked>(r, e.length)) return false;
      if (e.kind == kAcEndOfBlock) return true;
      run = e.run;
      size = e.size;
    } else {
      const AcEntry e = kLumaAcExtensionTable.entry[(top >> 22) & 31];
      if (e.kind == kAcCode) {
        if (!ConsumeBits<kChecked>(r, e.length)) return false;
        run = e.run;
        size = e.size;
      } else if (!SearchAcCodeList<kChecked>(r, kLumaAcCodeList, e.length, &run, &size)) {
        return false;
      }
    }
    k = StoreAcValue<kChecked>(r, block, k, run, size);
    if (k < 0) return false;
  }
  return k == 64;
}

template <bool kChecked>
bool DecodeChromaBlock(BitReader& r, int32_t& predictor, int16_t* block) {
  const uint32_t index = PeekBits(r, 4);
  const int length = kChromaDcTables.length[index];
  int category;
  if (length <= 4) {
    if (!ConsumeBits<kChecked>(r, length)) return false;
    category = kChromaDcTables.category[index];
  } else {
    // Prefix 1111: the code list holds one code of each length from 5 to 11.
    uint32_t code;
    if (!ReadBits<kChecked>(r, 5, &code)) return false;
    for (int l = 5;; ++l) {
      if (l > 11) return false;
      if (kChromaDcTables.count[l] == 1 && code == kChromaDcTables.first[l]) {
        category = kChromaDcTables.codeCategory[l][0];
        break;
      }
      uint32_t bit;
      if (!ReadBits<kChecked>(r, 1, &bit)) return false;
      code = (code << 1) | bit;
    }
  }
  if (!AddDcDifference<kChecked>(r, category, predictor, block)) return false;

  int k = 1;
  while (k < 64) {
    const uint32_t top = r.window;
    if ((top >> 30) == 0) return ConsumeBits<kChecked>(r, 2);  // 00: end of block
    const AcEntry e = kChromaAcTable.entry[top >> 26];
    int run, size;
    if (e.kind == kAcCode) {
      if (!ConsumeBits<kChecked>(r, e.length)) return false;
      run = e.run;
      size = e.size;
    } else if (!SearchAcCodeList<kChecked>(r, kChromaAcCodeList, e.length, &run, &size)) {
      return false;
    }
    k = StoreAcValue<kChecked>(r, block, k, run, size);
    if (k < 0) return false;
  }
  return k == 64;
}

template <bool kChecked>
bool DecodeMacroblock(DecoderState& state) {
  __builtin_memset(state.coefficients, 0, sizeof state.coefficients);
  BitReader& r = state.reader;
  for (int b = 0; b < 4; ++b) {
    if (!DecodeLumaBlock<kChecked>(r, state.predictors[0], state.coefficients[b])) return false;
  }
  if (!DecodeChromaBlock<kChecked>(r, state.predictors[1], state.coefficients[4])) return false;
  return DecodeChromaBlock<kChecked>(r, state.predictors[2], state.coefficients[5]);
}

}  // namespace

bool DecodeMacroblockCoefficients(DecoderState& state) {
  const BitReader& r = state.reader;
  const uint64_t endRule = static_cast<uint64_t>(r.length) + 4;
  const uint64_t bound = endRule < r.readable ? endRule : r.readable;
  if (static_cast<uint64_t>(r.fetched) + kMacroblockFetchBound <= bound) return DecodeMacroblock<false>(state);
  return DecodeMacroblock<true>(state);
}

bool DecodeMacroblockCoefficientsChecked(DecoderState& state) { return DecodeMacroblock<true>(state); }
