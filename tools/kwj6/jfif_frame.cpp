#include "tools/kwj6/jfif_frame.h"

#include "decoder/annex_k.h"
#include "decoder/huffman_tables.h"
#include "decoder/quant_tables.h"

namespace {

struct BitWalker {
  const uint8_t* stream;
  uint64_t size;  // in bits
  uint64_t at = 0;
  bool Bit(uint32_t* bit) {
    if (at >= size) return false;
    *bit = (stream[at >> 3] >> (7 - (at & 7))) & 1;
    ++at;
    return true;
  }
  bool Skip(int bits) {
    at += static_cast<uint64_t>(bits);
    return at <= size;
  }
};

// One Huffman code of the table; false when the stream ends or no code of up to 16 bits matches.
bool NextSymbol(BitWalker& w, const AnnexKTable& table, const CanonicalCodes& codes, int* symbol) {
  uint32_t code = 0;
  int before = 0;  // symbols of shorter codes
  for (int length = 1; length <= 16; ++length) {
    uint32_t bit = 0;
    if (!w.Bit(&bit)) return false;
    code = code << 1 | bit;
    const uint32_t count = codes.count[length];
    if (count != 0 && code >= codes.first[length] && code - codes.first[length] < count) {
      *symbol = table.symbols[before + static_cast<int>(code - codes.first[length])];
      return true;
    }
    before += static_cast<int>(count);
  }
  return false;
}

// One block: the DC size category with its bits, then the AC codes to end-of-block or the 63rd
// coefficient.
bool WalkBlock(BitWalker& w, bool luma) {
  const AnnexKTable& dc = luma ? kLumaDcAnnexK : kChromaDcAnnexK;
  const AnnexKTable& ac = luma ? kLumaAcAnnexK : kChromaAcAnnexK;
  int symbol = 0;
  if (!NextSymbol(w, dc, luma ? kLumaDcCodes : kChromaDcCodes, &symbol) || symbol > 11 || !w.Skip(symbol)) return false;
  for (int k = 1; k < 64;) {
    if (!NextSymbol(w, ac, luma ? kLumaAcCodes : kChromaAcCodes, &symbol)) return false;
    const int run = symbol >> 4, size = symbol & 15;
    if (size == 0 && run != 15) return true;  // end of block
    if (size == 0) {                          // sixteen zeros
      k += 16;
      if (k > 64) return false;
      continue;
    }
    k += run;
    if (k > 63 || !w.Skip(size)) return false;
    ++k;
  }
  return true;
}

struct Out {
  std::vector<uint8_t>& b;
  void U8(int v) { b.push_back(static_cast<uint8_t>(v)); }
  void U16(int v) {
    U8(v >> 8);
    U8(v & 0xFF);
  }
  void Marker(int m) { U16(0xFF00 | m); }
};

void HuffmanSegment(Out& o, int classAndId, const AnnexKTable& table) {
  o.U8(classAndId);
  for (uint8_t count : table.counts) o.U8(count);
  for (int i = 0; i < table.symbolCount; ++i) o.U8(table.symbols[i]);
}

}  // namespace

bool MeasureCodedStream(const uint8_t* stream, uint32_t bytes, int width, int height, uint64_t* bits,
                        std::string* error) {
  BitWalker w{stream, uint64_t{bytes} * 8};
  const int macroblocks = (width / 16) * (height / 16);
  for (int m = 0; m < macroblocks; ++m) {
    for (int block = 0; block < 6; ++block) {
      if (!WalkBlock(w, block < 4)) {
        *error = "the stream breaks in macroblock " + std::to_string(m) + " of " + std::to_string(macroblocks) +
                 (w.at >= w.size ? " (it ends there)" : " (an invalid code)");
        return false;
      }
    }
  }
  *bits = w.at;
  return true;
}

bool BuildJfifFrame(const uint8_t* stream, uint32_t bytes, int width, int height, int quantSet,
                    std::vector<uint8_t>* jfif, std::string* error) {
  uint64_t bits = 0;
  if (quantSet < 0 || quantSet >= kQuantSetCount) {
    *error = "no quantisation set " + std::to_string(quantSet);
    return false;
  }
  if (!MeasureCodedStream(stream, bytes, width, height, &bits, error)) return false;
  jfif->clear();
  Out o{*jfif};
  o.Marker(0xD8);  // SOI
  o.Marker(0xE0);  // APP0 JFIF 1.01, no density, no thumbnail
  o.U16(16);
  for (char c : {'J', 'F', 'I', 'F', '\0'}) o.U8(c);
  o.U16(0x0101);
  o.U8(0);
  o.U16(1);
  o.U16(1);
  o.U8(0);
  o.U8(0);
  o.Marker(0xDB);  // DQT: the set's luma table as table 0, its chroma table as table 1, in zig-zag order
  o.U16(2 + 2 * 65);
  for (int t = 0; t < 2; ++t) {
    o.U8(t);
    for (int k = 0; k < 64; ++k) o.U8(kQuantBaseTables.table[2 * quantSet + t][kZigZag.natural[k]]);
  }
  o.Marker(0xC0);  // SOF0: 8-bit samples, Y at 2 x 2 with table 0, Cb and Cr at 1 x 1 with table 1
  o.U16(17);
  o.U8(8);
  o.U16(height);
  o.U16(width);
  o.U8(3);
  for (int c = 1; c <= 3; ++c) {
    o.U8(c);
    o.U8(c == 1 ? 0x22 : 0x11);
    o.U8(c == 1 ? 0 : 1);
  }
  o.Marker(0xC4);  // DHT: the four tables of Annex K
  o.U16(2 + 4 * 17 + kLumaDcAnnexK.symbolCount + kLumaAcAnnexK.symbolCount + kChromaDcAnnexK.symbolCount +
        kChromaAcAnnexK.symbolCount);
  HuffmanSegment(o, 0x00, kLumaDcAnnexK);
  HuffmanSegment(o, 0x10, kLumaAcAnnexK);
  HuffmanSegment(o, 0x01, kChromaDcAnnexK);
  HuffmanSegment(o, 0x11, kChromaAcAnnexK);
  o.Marker(0xDA);  // SOS: the three components interleaved, DC and AC tables 0 for Y, 1 for Cb and Cr
  o.U16(12);
  o.U8(3);
  for (int c = 1; c <= 3; ++c) {
    o.U8(c);
    o.U8(c == 1 ? 0x00 : 0x11);
  }
  o.U8(0);
  o.U8(63);
  o.U8(0);
  const uint64_t whole = bits / 8;
  for (uint64_t i = 0; i <= whole; ++i) {
    uint8_t byte = 0;
    if (i < whole) {
      byte = stream[i];
    } else if (bits % 8 != 0) {
      const int used = static_cast<int>(bits % 8);
      byte = static_cast<uint8_t>(stream[i] | (0xFF >> used));  // padded with one-bits
    } else {
      break;
    }
    o.U8(byte);
    if (byte == 0xFF) o.U8(0x00);  // byte stuffing
  }
  o.Marker(0xD9);  // EOI
  return true;
}
