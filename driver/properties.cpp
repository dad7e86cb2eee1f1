/*
 * Answers the property requests for the camera's picture, exposure, video control and private
 * items. DevicePropertyRequest turns the stream request block into a Request and picks the get or
 * set handler by property set. A handler refuses unknown items, checks the buffer size, works on
 * the settings in the device record or on the camera itself, and ends through Finish, which writes
 * the result into the request block. Picture changes are stored in the record, sent to the camera
 * and then saved. The camera's memory block is reached through ReadMemoryBlock and
 * WriteMemoryBlock, which first identify the memory chip.
 */
#include "driver/properties.h"

#include <ksmedia.h>

#include "decoder/byte_order.h"

#include "driver/camera_commands.h"
#include "driver/client_memory.h"
#include "driver/decoder_instance.h"
#include "driver/device_context.h"
#include "driver/guids.h"
#include "driver/picture_controls.h"
#include "driver/property_sets.h"
#include "driver/registry_values.h"
#include "driver/settings.h"
#include "driver/still_capture.h"
#include "driver/shared_flags.h"

namespace {

// Offsets in the private property data (its value: kPrivateValueOffset).
constexpr ULONG kPassRequestOffset = 104;
// Together with the request at 104 these are four adjacent 16-bit little-endian fields, the last
// ending at byte 112.
constexpr ULONG kPassValueOffset = 106;
constexpr ULONG kPassIndexOffset = 108;
constexpr ULONG kPassLengthOffset = 110;
// A vendor read returns at most this many bytes, because its reply is reported as one 32-bit
// registry value.
constexpr ULONG kPassReadLimit = 4;
// Pause before ReadMemoryBlock asks for the memory's identity; WriteMemoryBlock asks without it.
constexpr uint32_t kMemoryIdWaitMs = 300;

// One property request as the handlers see it. When data is null, size is 0, so a handler that
// finds size large enough may use data without a separate null check.
struct Request {
  PSTREAM_PROPERTY_DESCRIPTOR descriptor;
  PHW_STREAM_REQUEST_BLOCK srb;
  ULONG id;
  uint8_t* data;  // the property data buffer
  ULONG size;     // its size
};

// The one way out of every handler. The byte count is written on success and also with
// STATUS_BUFFER_OVERFLOW, where it tells the caller how large a buffer to bring; NT_SUCCESS is
// false for that status, hence the extra test. Other failures leave the count as it was.
NTSTATUS Finish(const Request& r, NTSTATUS status, ULONG transferred) {
  r.srb->Status = status;
  if (NT_SUCCESS(status) || status == STATUS_BUFFER_OVERFLOW) r.srb->ActualBytesTransferred = transferred;
  return status;
}

// The size rule of a fixed-size item: a get of size 0 asks for the size, a shorter buffer is
// refused. True when the request may go on.
bool SizeOk(const Request& r, ULONG needed, NTSTATUS* status) {
  // With 32 bytes needed, a size of 0 ends in STATUS_BUFFER_OVERFLOW and a size of 16 in
  // STATUS_BUFFER_TOO_SMALL.
  if (r.data != nullptr && r.size >= needed) return true;
  *status = r.size == 0 ? STATUS_BUFFER_OVERFLOW : STATUS_BUFFER_TOO_SMALL;
  return false;
}

// Ends a request whose buffer the handler has already found too short. Asking for the size makes
// sense only for a get, so a set of size 0 is turned into STATUS_BUFFER_TOO_SMALL and reports no
// count.
NTSTATUS SizeAnswer(const Request& r, bool get, ULONG needed) {
  NTSTATUS status = STATUS_SUCCESS;
  SizeOk(r, needed, &status);
  if (!get && status == STATUS_BUFFER_OVERFLOW) status = STATUS_BUFFER_TOO_SMALL;
  return Finish(r, status, needed);
}

uint32_t AddressValue(const void* address) { return static_cast<uint32_t>(reinterpret_cast<ULONG_PTR>(address)); }

// ---- video processing amplifier ----

NTSTATUS GetVideoProcAmp(DeviceContext* context, const Request& r) {
  const PictureControl* control = FindPictureControl(r.id);
  // The item is checked before the size, so even a size query for an unknown item is refused.
  if (control == nullptr) return Finish(r, STATUS_NOT_SUPPORTED, 0);
  if (r.size < sizeof(KSPROPERTY_VIDEOPROCAMP_S)) return SizeAnswer(r, true, sizeof(KSPROPERTY_VIDEOPROCAMP_S));
  auto* s = reinterpret_cast<KSPROPERTY_VIDEOPROCAMP_S*>(r.data);
  // The field is reached through the control's member pointer, so one handler serves all rows of
  // the table. The largest maximum there is 719, well within 16 bits.
  s->Value = static_cast<LONG>(static_cast<uint16_t>(context->picture.*control->field));
  s->Flags = KSPROPERTY_VIDEOPROCAMP_FLAGS_MANUAL;
  s->Capabilities = KSPROPERTY_VIDEOPROCAMP_FLAGS_MANUAL;
  // White balance is the only picture control with an automatic mode. Its flag comes from the
  // separate autoWhiteBalance switch, while Value still reports the manual setting.
  if (r.id == KSPROPERTY_VIDEOPROCAMP_WHITEBALANCE) {
    s->Capabilities = KSPROPERTY_VIDEOPROCAMP_FLAGS_AUTO | KSPROPERTY_VIDEOPROCAMP_FLAGS_MANUAL;
    s->Flags = context->picture.autoWhiteBalance == 1 ? KSPROPERTY_VIDEOPROCAMP_FLAGS_AUTO : KSPROPERTY_VIDEOPROCAMP_FLAGS_MANUAL;
  }
  return Finish(r, STATUS_SUCCESS, sizeof(KSPROPERTY_VIDEOPROCAMP_S));
}

NTSTATUS SetVideoProcAmp(DeviceContext* context, const Request& r) {
  const PictureControl* control = FindPictureControl(r.id);
  if (control == nullptr) return Finish(r, STATUS_NOT_SUPPORTED, 0);
  if (r.size < sizeof(KSPROPERTY_VIDEOPROCAMP_S)) return SizeAnswer(r, false, sizeof(KSPROPERTY_VIDEOPROCAMP_S));
  const auto* s = reinterpret_cast<const KSPROPERTY_VIDEOPROCAMP_S*>(r.data);
  uint32_t value = static_cast<uint32_t>(s->Value);
  // The unsigned comparison also refuses negative values: -1 becomes 0xFFFFFFFF, above any
  // maximum. That covers the lower end as well, since every range in the table starts at 0.
  if (value > static_cast<uint32_t>(control->range.maximum)) return Finish(r, STATUS_NOT_SUPPORTED, 0);
  // The packet routine reads gamma and contrast into each "KWJ6" header while this runs.
  SharedStore(context->picture.*control->field, static_cast<int32_t>(value));
  // White balance is a value and a switch, saved under two separate bits. The value is stored and
  // saved in automatic mode too, but the gains are then not written to the camera.
  if (r.id == KSPROPERTY_VIDEOPROCAMP_WHITEBALANCE) {
    SaveSettings(context, kSaveWhiteBalance);
    if (s->Flags == KSPROPERTY_VIDEOPROCAMP_FLAGS_AUTO) {
      context->picture.autoWhiteBalance = 1;
      SendAutoMode(context, kAutoModeExposureAndWhiteBalance);
    } else {
      context->picture.autoWhiteBalance = 0;
      SendAutoMode(context, kAutoModeExposure);
      // The gains are sent only after the command above has left white balance out of the
      // automatic mode.
      control->program(context, static_cast<int32_t>(value));
    }
    SaveSettings(context, kSaveAutoWhiteBalance);
    return Finish(r, STATUS_SUCCESS, 0);
  }
  // Every other control follows one path: stored above, then sent by its row's function and saved
  // under its own bit.
  control->program(context, static_cast<int32_t>(value));
  SaveSettings(context, control->saveBit);
  return Finish(r, STATUS_SUCCESS, 0);
}

// ---- camera control ----

NTSTATUS GetCameraControl(DeviceContext* context, const Request& r) {
  if (r.id != KSPROPERTY_CAMERACONTROL_EXPOSURE) return Finish(r, STATUS_NOT_SUPPORTED, 0);
  if (r.size < sizeof(KSPROPERTY_CAMERACONTROL_S)) return SizeAnswer(r, true, sizeof(KSPROPERTY_CAMERACONTROL_S));
  auto* s = reinterpret_cast<KSPROPERTY_CAMERACONTROL_S*>(r.data);
  s->Value = context->picture.exposure;
  s->Capabilities = KSPROPERTY_CAMERACONTROL_FLAGS_AUTO | KSPROPERTY_CAMERACONTROL_FLAGS_MANUAL;
  // The flag comes from the autoExposure switch and is independent of the stored value.
  s->Flags = context->picture.autoExposure == 1 ? KSPROPERTY_CAMERACONTROL_FLAGS_AUTO : KSPROPERTY_CAMERACONTROL_FLAGS_MANUAL;
  return Finish(r, STATUS_SUCCESS, sizeof(KSPROPERTY_CAMERACONTROL_S));
}

NTSTATUS SetCameraControl(DeviceContext* context, const Request& r) {
  if (r.id != KSPROPERTY_CAMERACONTROL_EXPOSURE) return Finish(r, STATUS_NOT_SUPPORTED, 0);
  if (r.size < sizeof(KSPROPERTY_CAMERACONTROL_S)) return SizeAnswer(r, false, sizeof(KSPROPERTY_CAMERACONTROL_S));
  const auto* s = reinterpret_cast<const KSPROPERTY_CAMERACONTROL_S*>(r.data);
  uint32_t value = static_cast<uint32_t>(s->Value);
  // The range ends at 1, so only 0 and 1 pass; negative values turn into large unsigned ones and
  // are refused.
  if (value > static_cast<uint32_t>(kExposureRange.maximum)) return Finish(r, STATUS_NOT_SUPPORTED, 0);
  if (s->Flags == KSPROPERTY_CAMERACONTROL_FLAGS_AUTO) {
    context->picture.autoExposure = 1;
    SendAutoMode(context, kAutoModeExposureAndWhiteBalance);
  } else {
    context->picture.autoExposure = 0;
    SendAutoMode(context, kAutoModeManual);
  }
  // The value is only kept in the record for the next get. What reaches the camera is the
  // automatic or manual mode sent above.
  context->picture.exposure = static_cast<int32_t>(value);
  SaveSettings(context, kSaveAutoExposure);
  return Finish(r, STATUS_SUCCESS, 0);
}

// ---- video control ----

// The stream a video control request names. It is the request's input, so it comes from the
// property, as the picture size of a frame-rate request does; a property that is only the bare
// header leaves it to the data, which callers fill with the same record.
template <typename Record>
ULONG RequestedStream(const Request& r) {
  const PKSPROPERTY property = r.descriptor->Property;
  if (property != nullptr && r.descriptor->PropertyInputSize >= sizeof(Record)) {
    return reinterpret_cast<const Record*>(property)->StreamIndex;
  }
  // Callers must have checked that the data holds a whole record before they come here, as this
  // read has no check of its own.
  return reinterpret_cast<const Record*>(r.data)->StreamIndex;
}

NTSTATUS GetVideoControl(DeviceContext* context, const Request& r) {
  switch (r.id) {
    case KSPROPERTY_VIDEOCONTROL_CAPS: {
      if (r.size < sizeof(KSPROPERTY_VIDEOCONTROL_CAPS_S)) return SizeAnswer(r, true, sizeof(KSPROPERTY_VIDEOCONTROL_CAPS_S));
      auto* s = reinterpret_cast<KSPROPERTY_VIDEOCONTROL_CAPS_S*>(r.data);
      // Only stream 1 has trigger capabilities. The index is read before the answer is written,
      // because it may come from the same buffer.
      if (RequestedStream<KSPROPERTY_VIDEOCONTROL_CAPS_S>(r) != 1) return Finish(r, STATUS_NOT_SUPPORTED, 0);
      s->VideoControlCaps = KS_VideoControlFlag_ExternalTriggerEnable | KS_VideoControlFlag_Trigger;
      return Finish(r, STATUS_SUCCESS, sizeof(KSPROPERTY_VIDEOCONTROL_CAPS_S));
    }
    case KSPROPERTY_VIDEOCONTROL_ACTUAL_FRAME_RATE: {
      constexpr ULONG kSize = sizeof(KSPROPERTY_VIDEOCONTROL_ACTUAL_FRAME_RATE_S);
      if (r.size == 0) return Finish(r, STATUS_BUFFER_OVERFLOW, kSize);
      if (r.data == nullptr || r.size < kSize) return Finish(r, STATUS_NOT_SUPPORTED, 0);
      auto* s = reinterpret_cast<KSPROPERTY_VIDEOCONTROL_ACTUAL_FRAME_RATE_S*>(r.data);
      // The reverse of the capability item: stream 1 is refused, and the other stream has a rate
      // only while it is open.
      if (RequestedStream<KSPROPERTY_VIDEOCONTROL_ACTUAL_FRAME_RATE_S>(r) == 1 || context->stream.open != 1) {
        return Finish(r, STATUS_NOT_SUPPORTED, 0);
      }
      // An index past the eight intervals of the table gives 0 instead of reading beyond it.
      LONGLONG current = context->stream.frameRateIndex < 8 ? kFrameIntervals[context->stream.frameRateIndex] : 0;
      s->CurrentActualFrameRate = ScaleFrameInterval(current, context->stream.openWidth);
      // With a fixed rate nothing faster is on offer, so both fields are equal. Otherwise the last
      // table entry, scaled for the open width, is given.
      s->CurrentMaxAvailableFrameRate = context->stream.frameRateFixed ? s->CurrentActualFrameRate
                                                                : ScaleFrameInterval(kFrameIntervals[7], context->stream.openWidth);
      return Finish(r, STATUS_SUCCESS, kSize);
    }
    case KSPROPERTY_VIDEOCONTROL_FRAME_RATES: {
      // An 8-byte header and seven 8-byte intervals, 64 bytes in all.
      constexpr ULONG kSize = sizeof(KSMULTIPLE_ITEM) + 7 * sizeof(LONGLONG);
      if (r.size == 0) return Finish(r, STATUS_BUFFER_OVERFLOW, kSize);
      if (r.data == nullptr || r.size < kSize) return Finish(r, STATUS_BUFFER_TOO_SMALL, 0);
      // The picture size comes with the property, the list goes into the data.
      const PKSPROPERTY property = r.descriptor->Property;
      if (property == nullptr || r.descriptor->PropertyInputSize < sizeof(KSPROPERTY_VIDEOCONTROL_FRAME_RATES_S)) {
        return Finish(r, STATUS_BUFFER_TOO_SMALL, 0);
      }
      LONG width = reinterpret_cast<const KSPROPERTY_VIDEOCONTROL_FRAME_RATES_S*>(property)->Dimensions.cx;
      KSMULTIPLE_ITEM header = {7 * sizeof(LONGLONG), 7};
      __builtin_memcpy(r.data, &header, sizeof header);
      // Entry 0 of the table is not offered. Interval i goes to offset 8 + (i - 1) * 8, so the
      // third starts at byte 24; copying bytewise asks no alignment of the caller's buffer.
      for (int i = 1; i <= 7; ++i) {
        LONGLONG interval = ScaleFrameInterval(kFrameIntervals[i], width);
        __builtin_memcpy(r.data + sizeof header + (i - 1) * sizeof(LONGLONG), &interval, sizeof interval);
      }
      return Finish(r, STATUS_SUCCESS, kSize);
    }
    case KSPROPERTY_VIDEOCONTROL_MODE: {
      constexpr ULONG kSize = sizeof(KSPROPERTY_VIDEOCONTROL_MODE_S);
      if (r.size == 0) return Finish(r, STATUS_BUFFER_OVERFLOW, kSize);
      if (r.data == nullptr || r.size < kSize) return Finish(r, STATUS_NOT_SUPPORTED, 0);
      // The answer is constant and needs neither the stream index nor the device record.
      reinterpret_cast<KSPROPERTY_VIDEOCONTROL_MODE_S*>(r.data)->Mode =
          KS_VideoControlFlag_ExternalTriggerEnable | KS_VideoControlFlag_Trigger;
      return Finish(r, STATUS_SUCCESS, kSize);
    }
    default:
      return Finish(r, STATUS_NOT_SUPPORTED, 0);
  }
}

NTSTATUS SetVideoControl(DeviceContext*, const Request& r) {
  return Finish(r, r.id == KSPROPERTY_VIDEOCONTROL_MODE ? STATUS_SUCCESS : STATUS_NOT_SUPPORTED, 0);
}

// ---- private set ----

NTSTATUS GetPrivateProperty(DeviceContext* context, const Request& r) {
  if (r.id != CAMERA_PRIVATE_FLICKER60 && r.id != CAMERA_PRIVATE_SNAPSHOT && r.id != CAMERA_PRIVATE_MEMORY_BLOCK) {
    return Finish(r, STATUS_NOT_SUPPORTED, 0);
  }
  // From here the data holds a full private record, so the value can be written at its fixed
  // offset.
  if (r.size < kPrivatePropertySize) return SizeAnswer(r, true, kPrivatePropertySize);
  uint8_t* value = r.data + kPrivateValueOffset;
  NTSTATUS status = STATUS_SUCCESS;
  switch (r.id) {
    case CAMERA_PRIVATE_FLICKER60:
      WriteLe32(value, context->picture.flicker60);
      break;
    case CAMERA_PRIVATE_SNAPSHOT:
      WriteLe32(value, AddressValue(TakeSnapshot(context)));
      break;
    default:
      // The block is read into the device record, which outlives this call, and the caller gets
      // its address. When the read fails, Finish passes on the failure and reports no byte count.
      status = ReadMemoryBlock(context, context->memoryBlockCopy);
      WriteLe32(value, AddressValue(context->memoryBlockCopy));
      break;
  }
  return Finish(r, status, kPrivatePropertySize);
}

NTSTATUS SetPrivateProperty(DeviceContext* context, const Request& r) {
  if (r.id != CAMERA_PRIVATE_FLICKER60 && r.id != CAMERA_PRIVATE_WRITE_MEMORY_BLOCK &&
      r.id != CAMERA_PRIVATE_VENDOR_IN && r.id != CAMERA_PRIVATE_VENDOR_OUT) {
    return Finish(r, STATUS_NOT_SUPPORTED, 0);
  }
  if (r.size < kPrivatePropertySize) return SizeAnswer(r, false, kPrivatePropertySize);
  // The size check above covers all these offsets, so they are read for every item, although the
  // last three matter only to the vendor requests.
  const uint32_t value = ReadLe32(r.data + kPrivateValueOffset);
  const uint16_t request = ReadLe16(r.data + kPassRequestOffset);
  const uint16_t passValue = ReadLe16(r.data + kPassValueOffset);
  const uint16_t passIndex = ReadLe16(r.data + kPassIndexOffset);
  switch (r.id) {
    case CAMERA_PRIVATE_FLICKER60:
      // Any value: 0 is 50 Hz, every other 60 Hz. A stored value above 1 loads as the default.
      context->picture.flicker60 = value;
      WriteMains(context, value);
      SaveSettings(context, kSaveFlicker60);
      return Finish(r, STATUS_SUCCESS, 0);
    case CAMERA_PRIVATE_WRITE_MEMORY_BLOCK: {
      uint8_t block[kMemoryBlockSize];
      // The value is the address of the caller's block. It is copied to the stack first, and the
      // camera's memory is written only if the whole copy succeeded.
      NTSTATUS status = CopyFromRequestor(block, reinterpret_cast<const void*>(static_cast<ULONG_PTR>(value)),
                                          kMemoryBlockSize);
      if (NT_SUCCESS(status)) status = WriteMemoryBlock(context, block);
      return Finish(r, status, 0);
    }
    case CAMERA_PRIVATE_VENDOR_IN: {
      uint16_t length = ReadLe16(r.data + kPassLengthOffset);
      // A larger wish is cut, not refused: a length of 10 reads 4 bytes, which is all that reply
      // can hold.
      if (length > kPassReadLimit) length = kPassReadLimit;
      // Zeros fill what a short answer leaves open: the two bytes 0x34 0x12 are reported as
      // 0x00001234.
      uint8_t reply[kPassReadLimit] = {0, 0, 0, 0};
      SendVendorCommand(context, kDirectionIn, static_cast<uint8_t>(request), passValue, passIndex, length, reply);
      // A set request hands no data back to its caller, so the reply is left in the registry.
      WriteRegistryDword(ZR_WIDE("VCR"), ReadLe32(reply));
      return Finish(r, STATUS_SUCCESS, 0);
    }
    // Only the outgoing vendor request gets here, since the test at the top let just four items
    // through. It carries no data beyond its value and index.
    default:
      SendVendorCommand(context, kDirectionOut, static_cast<uint8_t>(request), passValue, passIndex, 0, nullptr);
      return Finish(r, STATUS_SUCCESS, 0);
  }
}

// Returns 0 for a chip that is not in the table. Both memory routines take that as a failure, so
// no row may use 0 as its selector.
uint16_t SelectorForMemory(uint16_t id) {
  for (const MemoryChip& chip : kMemoryChips) {
    if (chip.id == id) return chip.selector;
  }
  return 0;
}

uint16_t ReadMemoryId(DeviceContext* context) {
  uint8_t id[2] = {0, 0};
  SendVendorCommand(context, kDirectionIn, VR_MEMORY_ID, 0, kMemoryIdIndex, 2, id);
  // The low byte comes first: the bytes 0x12 0x34 make the number 0x3412.
  return ReadLe16(id);
}

}  // namespace

// Adapts a table interval to the picture width. An interval of 333334 becomes 250000 at width 160
// and 1000002 at width 320, and stays as it is at other widths. Multiplying before dividing keeps
// the fraction: dividing first would give 249999.
LONGLONG ScaleFrameInterval(LONGLONG value, LONG width) {
  if (width == 160) return value * 3 / 4;
  if (width == 320) return value * 3;
  return value;
}

// The buffer must have room for kMemoryBlockSize bytes. It is left untouched when the chip is
// unknown, because the selector is part of the read command.
NTSTATUS ReadMemoryBlock(DeviceContext* context, uint8_t* buffer) {
  SleepMs(kMemoryIdWaitMs);
  uint16_t selector = SelectorForMemory(ReadMemoryId(context));
  if (selector == 0) return STATUS_UNSUCCESSFUL;
  SendVendorCommand(context, kDirectionIn, VR_MEMORY_BLOCK, selector, 0, kMemoryBlockSize, buffer);
  return STATUS_SUCCESS;
}

// Success means that the camera itself confirmed the write, not just that the data was sent.
NTSTATUS WriteMemoryBlock(DeviceContext* context, const uint8_t* data) {
  uint16_t selector = SelectorForMemory(ReadMemoryId(context));
  if (selector == 0) return STATUS_UNSUCCESSFUL;
  // The cast only satisfies the shared signature: in this direction the buffer is the source.
  SendVendorCommand(context, kDirectionOut, VR_MEMORY_BLOCK, selector, 0, kMemoryBlockSize, const_cast<uint8_t*>(data));
  // The result is asked for only once the camera is done with the write; a wait that fails ends
  // the call without asking.
  if (!WaitAfterMemoryWrite(context)) return STATUS_UNSUCCESSFUL;
  // Starts as 0, so a reply that never arrives counts as a failed write.
  uint8_t result = 0;
  SendVendorCommand(context, kDirectionIn, VR_MEMORY_BLOCK, 0, kMemoryResultIndex, 1, &result);
  return result == 1 ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
}

NTSTATUS DevicePropertyRequest(bool set, PDEVICE_OBJECT, DeviceContext* context, PHW_STREAM_REQUEST_BLOCK srb) {
  PSTREAM_PROPERTY_DESCRIPTOR descriptor = srb->CommandData.PropertyInfo;
  // Built before the checks so that Finish can already complete a request that has no descriptor.
  Request r{descriptor, srb, 0, nullptr, 0};
  if (descriptor == nullptr || descriptor->Property == nullptr) return Finish(r, STATUS_NOT_SUPPORTED, 0);
  r.id = descriptor->Property->Id;
  r.data = static_cast<uint8_t*>(descriptor->PropertyInfo);
  // A missing buffer counts as size 0 whatever the descriptor says. The handlers rely on this when
  // they test only the size.
  r.size = r.data != nullptr ? descriptor->PropertyOutputSize : 0;
  const GUID& set_ = descriptor->Property->Set;
  // The property set picks the handler pair and the set flag picks the half. Item numbers have
  // meaning only within their set, so the set must be matched first.
  if (GuidEqual(set_, kPropSetVideoProcAmp)) return set ? SetVideoProcAmp(context, r) : GetVideoProcAmp(context, r);
  if (GuidEqual(set_, kPropSetCameraPrivate)) return set ? SetPrivateProperty(context, r) : GetPrivateProperty(context, r);
  if (GuidEqual(set_, kPropSetCameraControl)) return set ? SetCameraControl(context, r) : GetCameraControl(context, r);
  if (GuidEqual(set_, kPropSetVideoControl)) return set ? SetVideoControl(context, r) : GetVideoControl(context, r);
  return Finish(r, STATUS_NOT_SUPPORTED, 0);
}
