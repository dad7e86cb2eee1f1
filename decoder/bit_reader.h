// The bit reader over a frame's compressed stream.
//
// The window holds the next unread bits at its top; between reads at least 16 of them are valid,
// so any code of up to 16 bits can be examined by peeking at the window, and refills come in
// 16-bit steps (two stream bytes, big-endian).
//
// End rule: a consumption (of any number of bits, 0 included) fails, consuming nothing, once the
// reader has fetched stream length + 4 bytes from the stream start. The reader thus fetches at
// most 4 bytes beyond the stored length. It never reads outside the caller's buffer: bytes
// `readable` or more bytes from the stream start are supplied as zeros, so a frame whose data ends
// exactly at the end of its allocation decodes without touching memory after it.
#pragma once

#include <cstdint>

#include "decoder/decoder_state.h"

// Sets up the reader for a new frame from the state's input (SetDecoderInput) and sets the three
// DC predictors to 0. Fetches the first four bytes whatever the stream length.
void PrimeBitReader(DecoderState& state);

// The same for a reader on its own.
void PrimeBitReader(BitReader& reader, const uint8_t* start, uint32_t length, uint32_t readable);

// True when the end rule forbids any further consumption.
inline bool BitReaderExhausted(const BitReader& reader) {
  return static_cast<uint64_t>(reader.fetched) >= static_cast<uint64_t>(reader.length) + 4;
}

// The next n bits (1 to 16) without consuming them. Never fails, never refills.
inline uint32_t PeekBits(const BitReader& reader, int n) { return reader.window >> (32 - n); }

// Adds the next two stream bytes below the valid bits; bytes beyond the caller's buffer are zero.
inline void RefillBitReader(BitReader& reader) {
  uint32_t w;
  const uint32_t at = reader.fetched;
  if (at < reader.readable && reader.readable - at >= 2) {
    w = (static_cast<uint32_t>(reader.start[at]) << 8) | reader.start[at + 1];
  } else {
    w = at < reader.readable ? static_cast<uint32_t>(reader.start[at]) << 8 : 0;
  }
  reader.fetched = at + 2;
  reader.window |= w << (16 - reader.validBits);
  reader.validBits += 16;
}

// Consumes n bits (0 to 16), after the end rule.
inline bool ConsumeBits(BitReader& reader, int n) {
  if (BitReaderExhausted(reader)) return false;
  reader.window <<= n;
  reader.validBits -= n;
  if (reader.validBits < 16) RefillBitReader(reader);
  return true;
}

// Reads and consumes n bits (0 to 16) as an unsigned number (0 for n = 0), after the end rule.
inline bool ReadBits(BitReader& reader, int n, uint32_t* value) {
  *value = n == 0 ? 0 : PeekBits(reader, n);
  return ConsumeBits(reader, n);
}
