/*
 * Packs a compressed camera frame into a client's sample and takes such a sample apart again.
 * Delivery puts the header first and the camera frame behind it, or falls back to the empty-frame
 * marker. Acceptance reads the same offsets and hands out settings and a pointer into the sample,
 * so the sample must outlive its use.
 */
#include "decoder/frame_format.h"

#include "decoder/byte_order.h"

uint8_t CameraFrameSelector(const uint8_t* frame) { return frame[kCameraFrameSelectorOffset]; }

uint32_t CameraFrameStreamLength(const uint8_t* frame) {
  return ReadLe32(frame + kCameraFrameLengthOffset);
}

void SetCameraFrameStreamLength(uint8_t* frame, uint32_t length) {
  WriteLe32(frame + kCameraFrameLengthOffset, length);
}

void BuildFrameHeader(uint8_t* destination, uint8_t gammaLevel, uint32_t contrast) {
  __builtin_memset(destination, 0, kFrameHeaderSize);
  __builtin_memcpy(destination + kFrameHeaderMagicOffset, kFrameMagic, sizeof kFrameMagic);
  WriteLe16(destination + kFrameHeaderVersionOffset, kFrameHeaderVersion);
  destination[kFrameHeaderGammaOffset] = gammaLevel;
  WriteLe16(destination + kFrameHeaderContrastOffset, static_cast<uint16_t>(contrast));
}

uint32_t DeliverCompressedFrame(uint8_t* cameraFrame, uint32_t length, uint8_t gammaLevel,
                                uint32_t contrast, uint8_t* client, uint32_t clientSize) {
  // The header size is tested before it is subtracted, as the unsigned difference would otherwise
  // wrap. A 1000-byte buffer takes frames of up to 828 bytes.
  if (length < kCameraFrameHeadSize || clientSize < kFrameHeaderSize ||
      length > clientSize - kFrameHeaderSize) {
    return DeliverEmptyFrame(client, clientSize);
  }
  BuildFrameHeader(client, gammaLevel, contrast);
  // Must come before the copy, which carries bytes 11 to 14 to the client; the caller's frame is
  // changed too.
  SetCameraFrameStreamLength(cameraFrame, length);
  __builtin_memcpy(client + kFrameHeaderSize, cameraFrame, length);
  return kFrameHeaderSize + length;
}

uint32_t DeliverEmptyFrame(uint8_t* client, uint32_t clientSize) {
  const uint32_t n = clientSize < kEmptyFrameMarkerSize ? clientSize : kEmptyFrameMarkerSize;
  if (n != 0) __builtin_memcpy(client, kEmptyFrameMarker, n);
  return clientSize;
}

FrameAcceptance AcceptDeliveredFrame(const uint8_t* sample, uint32_t sampleSize, AcceptedFrame* out) {
  if (sampleSize < kEmptyFrameMarkerSize) return kFrameTooShort;
  // Tested before the full size, so that a bare 7-byte marker counts as empty and not as too
  // short.
  if (__builtin_memcmp(sample, kEmptyFrameMarker, kEmptyFrameMarkerSize) == 0) return kFrameEmpty;
  if (sampleSize < kDeliveredStreamOffset) return kFrameTooShort;

  const uint16_t version = ReadLe16(sample + kFrameHeaderVersionOffset);
  const bool magicOk = __builtin_memcmp(sample + kFrameHeaderMagicOffset, kFrameMagic, sizeof kFrameMagic) == 0;
  if (version >= kFrameHeaderVersion && !magicOk) return kFrameBadMagic;
  if (version < kFrameHeaderVersion) return kFrameBadVersion;

  DecodeSettings settings{};
  settings.gammaLevel = sample[kFrameHeaderGammaOffset];
  const uint8_t* list = sample + kFrameHeaderDefectListOffset;
  const uint16_t listSize = ReadLe16(list + kDefectListSizeOffset);
  const uint16_t flags = ReadLe16(list + kDefectListFlagsOffset);
  // A header from BuildFrameHeader has a zero size word here and takes the other branch.
  if (listSize >= kDefectListSize && DefectEntryCount(flags) < kDefectListMaxEntries) {
    __builtin_memcpy(settings.defectList, list, kDefectListSize);
  } else {
    WriteLe16(settings.defectList + kDefectListSizeOffset, static_cast<uint16_t>(kDefectListSize));
  }

  const uint8_t selector = sample[kDeliveredSelectorOffset];
  if (selector > 3) return kFrameBadSelector;

  // A refusal returns earlier and leaves out untouched. For a 1000-byte frame in a 1172-byte
  // sample, streamLength is 1000 with the head, readable 985 without it.
  out->settings = settings;
  out->selector = selector;
  out->stream = sample + kDeliveredStreamOffset;
  out->streamLength = ReadLe32(sample + kDeliveredLengthOffset);
  out->readable = sampleSize - kDeliveredStreamOffset;
  return kFrameAccepted;
}
