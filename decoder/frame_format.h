// The byte layouts that carry a compressed frame through the system, and the operations on them.
//
// CameraFrame: a 15-byte head followed by the compressed stream. The frame assembler fills the
// head; the decoder reads only the quantisation-set selector (byte 7) and the stream length
// (bytes 11 to 14, little-endian). The stream length is the frame's raw length, head included;
// the decoder uses it only as a read bound.
//
// Delivered compressed frame ("KWJ6" sample): a 172-byte FrameHeader followed by the first L
// bytes of the camera frame, L being its stream length; 172 + L bytes in all. A sample whose
// first seven bytes are 0, 1, 2, 3, 4, 5, 6 (the empty-frame marker) carries no picture.
//
// All multi-byte fields are little-endian and are read and written byte by byte.
#pragma once

#include <cstdint>

#include "decoder/decode_settings.h"

// --- CameraFrame ------------------------------------------------------------------------------
inline constexpr uint32_t kCameraFrameHeadSize = 15;
inline constexpr uint32_t kCameraFrameSelectorOffset = 7;
inline constexpr uint32_t kCameraFrameLengthOffset = 11;
inline constexpr uint32_t kCameraFrameStreamOffset = 15;

uint8_t CameraFrameSelector(const uint8_t* frame);
uint32_t CameraFrameStreamLength(const uint8_t* frame);
void SetCameraFrameStreamLength(uint8_t* frame, uint32_t length);

// --- FrameHeader ------------------------------------------------------------------------------
inline constexpr uint32_t kFrameHeaderSize = 172;
inline constexpr uint32_t kFrameHeaderMagicOffset = 0;    // "KWJ6"
inline constexpr uint32_t kFrameHeaderVersionOffset = 4;  // 16-bit, 256
inline constexpr uint32_t kFrameHeaderGammaOffset = 9;    // 8-bit gamma level
inline constexpr uint32_t kFrameHeaderContrastOffset = 10;  // 16-bit, read by nobody
inline constexpr uint32_t kFrameHeaderDefectListOffset = 42;  // 130 bytes
inline constexpr uint16_t kFrameHeaderVersion = 256;
inline constexpr uint8_t kFrameMagic[4] = {'K', 'W', 'J', '6'};

// Offsets of the embedded camera frame's fields inside a delivered frame.
inline constexpr uint32_t kDeliveredSelectorOffset = kFrameHeaderSize + kCameraFrameSelectorOffset;
inline constexpr uint32_t kDeliveredLengthOffset = kFrameHeaderSize + kCameraFrameLengthOffset;
inline constexpr uint32_t kDeliveredStreamOffset = kFrameHeaderSize + kCameraFrameStreamOffset;

// The empty-frame marker at the start of a delivered frame.
inline constexpr uint32_t kEmptyFrameMarkerSize = 7;
inline constexpr uint8_t kEmptyFrameMarker[kEmptyFrameMarkerSize] = {0, 1, 2, 3, 4, 5, 6};

// Fills the 172 bytes at destination: "KWJ6", version 256, the gamma level at 9, the low 16 bits
// of the contrast at 10, zeros everywhere else (no defect list).
void BuildFrameHeader(uint8_t* destination, uint8_t gammaLevel, uint32_t contrast);

// Delivers a camera frame of raw length `length` into the client's buffer of `clientSize` bytes:
// the header, the length stored into the camera frame's bytes 11 to 14, then `length` bytes of
// the camera frame at offset 172. Returns the bytes delivered, 172 + length.
// Nothing is ever written beyond the client's buffer: a frame whose 172 + length does not fit
// (or that is too short to hold its own 15-byte head) is delivered as an empty frame instead.
uint32_t DeliverCompressedFrame(uint8_t* cameraFrame, uint32_t length, uint8_t gammaLevel,
                                uint32_t contrast, uint8_t* client, uint32_t clientSize);

// Writes the empty-frame marker at the start of the client's buffer (as much of it as fits) and
// returns the buffer's full length as the bytes delivered.
uint32_t DeliverEmptyFrame(uint8_t* client, uint32_t clientSize);

// --- Reading a delivered frame ------------------------------------------------------------------
enum FrameAcceptance {
  kFrameAccepted = 0,
  kFrameEmpty,        // the empty-frame marker
  kFrameBadMagic,     // version 256 or more, magic not "KWJ6"
  kFrameBadVersion,   // version below 256
  kFrameBadSelector,  // quantisation-set selector not 0 to 3
  kFrameTooShort,     // the sample cannot hold a header and a camera frame head
};

struct AcceptedFrame {
  DecodeSettings settings;  // gamma level and defect list (inactive: size 130, flags 0)
  uint8_t selector;         // 0 to 3
  const uint8_t* stream;    // the compressed stream (sample offset 187)
  uint32_t streamLength;    // the stored stream length, the reader's bound
  uint32_t readable;        // bytes of the sample from the stream start to its end
};

// Applies the acceptance rules, in order: the empty-frame marker; version 256 or more with a
// magic other than "KWJ6"; a version below 256; the gamma level; the defect list (taken when its
// size word is at least 130 and fewer than 30 entries are in use); the selector. A sample shorter
// than the marker, or than the header with the camera frame's head, is refused as too short.
FrameAcceptance AcceptDeliveredFrame(const uint8_t* sample, uint32_t sampleSize, AcceptedFrame* out);
