// Packet and frame assembly: frame boundaries and sequence checks on every isochronous packet,
// still frames diverted into the raw still buffer, and each raw frame turned into the client's
// sample (decoded RGB24 or "I420", or the compressed "KWJ6" frame behind its header).
#include <usbcamdi.h>

#include "decoder/decode_frame.h"
#include "decoder/frame_format.h"
#include "driver/callbacks.h"
#include "driver/camera_commands.h"
#include "driver/decoder_instance.h"
#include "driver/device_context.h"
#include "driver/frame_marks.h"
#include "driver/frames.h"
#include "driver/guids.h"
#include "driver/shared_flags.h"
#include "driver/still_capture.h"

namespace {

// A marker packet carries the frame head, so smaller packets cannot frame anything.
constexpr uint32_t kSmallestPacket = kMarkerHeadSize;

uint32_t PacketSize(const DeviceContext* context) {
  return context->interfaceInfo != nullptr ? context->interfaceInfo->Pipes[0].MaximumPacketSize : 0;
}

ULONG MarkerPacket(DeviceContext* context, PVOID frameContext, const uint8_t* bytes, uint32_t packet,
                   PBOOLEAN frameIsComplete) {
  if (context->still.inStillFrame) {
    StillFrameEnded(context, packet);
  } else {
    *frameIsComplete = TRUE;
  }
  context->stream.packetSequence = 0;
  if (frameContext != nullptr) context->stream.frameNumber += 1;
  uint32_t frameMark = context->stream.frameNumber;
  if (context->stream.packetErrors > 0) {
    // The mark takes the upper half, so a bad frame carries its number in the lower half, held
    // at 0xFFFF once it no longer fits: a larger number would change the mark, and the frame
    // would pass as good.
    uint32_t number = context->stream.frameNumber < 0xFFFF ? context->stream.frameNumber : 0xFFFF;
    frameMark = kBadFrameMark | number;
    context->stream.packetErrors = 0;
  }
  if (frameContext != nullptr) *static_cast<uint32_t*>(frameContext) = frameMark;
  if ((bytes[kFrameTypeOffset] & kFrameTypeMask) == kStillFrameType) {
    StillFrameStarts(context, bytes, packet);
    return 0;
  }
  context->still.inStillFrame = 0;
  context->still.capturingStill = 0;
  return packet - 1;
}

ULONG DataPacket(DeviceContext* context, const uint8_t* bytes, uint32_t packet) {
  if (bytes[0] == kMarkerByte) return 0;  // a filler packet
  ULONG result = 0;
  if (bytes[0] == context->stream.packetSequence) {
    context->stream.packetSequence = static_cast<uint8_t>(context->stream.packetSequence == kLastSequenceNumber ? 0 : context->stream.packetSequence + 1);
    result = packet - 1;
  } else {
    context->stream.packetErrors += 1;
  }
  if (context->still.inStillFrame == 1) {
    result = 0;
    if (context->still.capturingStill == 1) StoreStill(context, bytes + 1, packet - 1);
  }
  return result;
}

// The bytes a decoded picture of the stream's output takes.
uint64_t PictureBytes(const DeviceContext* context) {
  uint64_t pixels = static_cast<uint64_t>(context->stream.outputWidth > 0 ? context->stream.outputWidth : 0) *
                    static_cast<uint64_t>(context->stream.outputHeight > 0 ? context->stream.outputHeight : 0);
  return context->stream.outputFourcc == kFourCcRgb24 ? pixels * 3 : pixels * 3 / 2;
}

// The last good picture, or zeros where it does not reach.
void RepeatLastFrame(const DeviceContext* context, uint8_t* out, uint32_t length) {
  uint32_t kept = context->stream.lastFrame != nullptr ? (length < kLastFrameSize ? length : kLastFrameSize) : 0;
  if (kept > 0) __builtin_memcpy(out, context->stream.lastFrame, kept);
  if (length > kept) __builtin_memset(out + kept, 0, length - kept);
}

}  // namespace

void StreamOpened(DeviceContext* context, int32_t width, int32_t height) {
  context->stream.open = 1;
  StreamFormatSet(context, width, height);
}

void StreamFormatSet(DeviceContext* context, int32_t width, int32_t height) {
  context->stream.openWidth = width;
  context->stream.openHeight = height;
}

void StartStream(DeviceContext* context, uint32_t fourcc, int32_t width, int32_t height) {
  context->stream.outputFourcc = fourcc;
  context->stream.outputWidth = width;
  context->stream.outputHeight = height;
  context->stream.frameNumber = 0;
  context->stream.packetErrors = 0;
}

VOID NTAPI CamNewVideoFrame(PVOID, PVOID) {}

ULONG NTAPI CamProcessUSBPacket(PDEVICE_OBJECT, PVOID deviceContext, PVOID currentFrameContext,
                                PUSBD_ISO_PACKET_DESCRIPTOR, PVOID, PUSBD_ISO_PACKET_DESCRIPTOR dataPacket,
                                PVOID dataBuffer, PBOOLEAN frameIsComplete, PULONG validDataOffset,
                                PBOOLEAN nextFrameIsStill) {
  DeviceContext* context = AsContext(deviceContext);
  *validDataOffset = 1;
  *nextFrameIsStill = FALSE;
  const uint32_t packet = PacketSize(context);
  if (USBD_ERROR(dataPacket->Status)) {
    context->stream.packetErrors += 1;
    return 0;
  }
  if (dataPacket->Length == 0) {
    dataPacket->Status = kEmptyPacketStatus;
    return 0;
  }
  if (dataPacket->Length != packet || dataPacket->Status != USBD_STATUS_SUCCESS || packet < kSmallestPacket ||
      dataBuffer == nullptr) {
    context->stream.packetErrors += 1;
    return 0;
  }
  const auto* bytes = static_cast<const uint8_t*>(dataBuffer);
  if (bytes[0] == kMarkerByte && bytes[1] == kMarkerStartByte) {
    return MarkerPacket(context, currentFrameContext, bytes, packet, frameIsComplete);
  }
  return DataPacket(context, bytes, packet);
}

NTSTATUS NTAPI CamProcessRawVideoFrame(PDEVICE_OBJECT, PVOID deviceContext, PVOID frameContext, PVOID frameBuffer,
                                       ULONG frameLength, PVOID rawFrameBuffer, ULONG rawFrameLength,
                                       ULONG numberOfPackets, PULONG bytesReturned) {
  DeviceContext* context = AsContext(deviceContext);
  auto* out = static_cast<uint8_t*>(frameBuffer);
  auto* raw = static_cast<uint8_t*>(rawFrameBuffer);
  const bool compressed = context->stream.outputFourcc == kFourCcKwj6;
  *bytesReturned = 0;
  if (out == nullptr || frameLength == 0) return STATUS_SUCCESS;
  const uint32_t frameMark = frameContext != nullptr ? *static_cast<uint32_t*>(frameContext) : 0;
  // L counts every packet's P - 1 bytes, but never more than the raw frame holds.
  const uint32_t packet = PacketSize(context);
  uint64_t length = packet > 1 ? static_cast<uint64_t>(packet - 1) * numberOfPackets : 0;
  if (length > rawFrameLength) length = rawFrameLength;
  const bool bad = IsBadFrameMark(frameMark) || raw == nullptr || length < kCameraFrameHeadSize;
  if (bad) {
    if (compressed) {
      *bytesReturned = DeliverEmptyFrame(out, frameLength);
    } else if ((frameMark & 0xFFFF) == 1) {
      __builtin_memset(out, 0, frameLength);
      *bytesReturned = frameLength;
    } else {
      RepeatLastFrame(context, out, frameLength);
      *bytesReturned = frameLength;
    }
    return STATUS_SUCCESS;
  }
  SetCameraFrameStreamLength(raw, static_cast<uint32_t>(length));
  if (compressed) {
    // A frame that does not fit the client's buffer becomes the empty-frame marker.
    *bytesReturned = DeliverCompressedFrame(raw, static_cast<uint32_t>(length),
                                            static_cast<uint8_t>(SharedLoad(context->picture.gamma) & 0xFF),
                                            static_cast<uint32_t>(SharedLoad(context->picture.contrast)) & 0xFFFF, out, frameLength);
    return STATUS_SUCCESS;
  }
  DecoderState* decoder = DriverDecoder();
  LoadRequestedGamma(context);
  uint32_t written = 0;
  // The decoder writes a whole picture: a shorter client buffer gets the last picture instead.
  bool decoded = decoder != nullptr && frameLength >= PictureBytes(context) &&
                 DecodeFrame(*decoder, context->decode.settings, raw, static_cast<uint32_t>(length), out, &written,
                             static_cast<int32_t>(context->camera.width), static_cast<int32_t>(context->camera.height),
                             context->stream.outputWidth, context->stream.outputHeight, context->stream.outputFourcc);
  if (decoded) {
    if (context->stream.lastFrame != nullptr) {
      __builtin_memcpy(context->stream.lastFrame, out, frameLength < kLastFrameSize ? frameLength : kLastFrameSize);
    }
  } else {
    RepeatLastFrame(context, out, frameLength);
  }
  *bytesReturned = frameLength;
  return STATUS_SUCCESS;
}
