#include "decoder/entropy_decoder.h"

#include "decoder/bit_reader.h"
#include "decoder/entropy_window.h"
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

// One macroblock on a window made from the bit reader, which then takes the window's position.
template <typename Work>
bool DecodeMacroblockInto(DecoderState& state, int16_t (*coefficients)[64], const Work& work) {
  entropy_window::WindowReader<false> r(state.reader);
  const bool ok = entropy_window::DecodeMacroblockFromWindow(r, entropy_window::FetchBound(state.reader),
                                                             state.predictors, coefficients, work);
  r.Finish(state.reader);
  return ok;
}

}  // namespace

bool DecodeMacroblockCoefficients(DecoderState& state) {
  return DecodeMacroblockInto(state, state.coefficients, entropy_window::NoWork{});
}

bool DecodeMacroblockCoefficientsChecked(DecoderState& state) {
  StreamReader checked{state.reader};
  return DecodeMacroblock(state, checked);
}
