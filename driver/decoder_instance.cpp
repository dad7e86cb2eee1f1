/*
 * Holds one decoder in a file-wide pointer and hands gamma changes over through each device's
 * level and request counter, so setters never touch the gamma tables that a decode may be reading.
 */
#include "driver/decoder_instance.h"

#include <wdm.h>

#include "decoder/decode_frame.h"
#include "decoder/gamma.h"
#include "driver/device_context.h"
#include "driver/shared_flags.h"

namespace {

DecoderState* gDecoder = nullptr;

void* PoolAllocate(void*, size_t bytes) { return ExAllocatePoolWithTag(NonPagedPool, bytes, kPoolTag); }
void PoolRelease(void*, void* block) { ExFreePoolWithTag(block, kPoolTag); }

}  // namespace

bool CreateDriverDecoder() {
  if (gDecoder == nullptr) {
    const DecoderAllocator allocator = {PoolAllocate, PoolRelease, nullptr};
    gDecoder = CreateDecoderState(kDriverVariant, allocator);
    if (gDecoder == nullptr) return false;
  }
  // A state kept from an earlier call is reused; only its buffers are requested again.
  return AllocDecoderBuffers(*gDecoder);
}

void DestroyDriverDecoder() {
  if (gDecoder == nullptr) return;
  FreeDecoderBuffers(*gDecoder);
  DestroyDecoderState(gDecoder);
  gDecoder = nullptr;
}

DecoderState* DriverDecoder() { return gDecoder; }

void SetDeviceGammaLevel(DeviceContext* context, int32_t level) {
  SharedStore(context->decode.requestedGamma, level);
  // Raised after the level is stored; the other way round, a load in between could mark the
  // request handled with the old level.
  SharedIncrement(context->decode.gammaRequests);
}

void LoadRequestedGamma(DeviceContext* context) {
  const uint32_t requests = SharedLoad(context->decode.gammaRequests);
  if (requests == context->decode.gammaRequestsLoaded) return;
  // Two requests taking the counter from 3 to 5 cause one load, of the newer level.
  context->decode.gammaRequestsLoaded = requests;
  const int32_t level = SharedLoad(context->decode.requestedGamma);
  if (gDecoder != nullptr) {
    SetGammaLevel(gDecoder->gamma, context->decode.settings, level);
  } else {
    // Without a decoder only the low byte is kept: 300 becomes 44.
    context->decode.settings.gammaLevel = static_cast<uint8_t>(level & 0xFF);
  }
}
