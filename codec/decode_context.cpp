/*
 * Builds and tears down the single static decode context that the frame path reaches through
 * TheDecodeContext. Creation starts with a release, then takes the decoder state, its buffers and
 * the picture buffers in turn. A failed step ends in the same release, which copes with a
 * half-built context because it tests the pointers first.
 */
#include "codec/decode_context.h"

#include "decoder/decode_frame.h"
#include "decoder/wide_kernels.h"

namespace {

DecodeContext g_context = {};

// GMEM_FIXED makes the returned handle the pointer itself, so it needs no lock and goes straight
// back to GlobalFree.
void* AllocateFromGlobal(void*, size_t bytes) { return GlobalAlloc(GMEM_FIXED, bytes); }
void ReleaseToGlobal(void*, void* block) { GlobalFree(block); }
constexpr DecoderAllocator kAllocator = {AllocateFromGlobal, ReleaseToGlobal, nullptr};

uint8_t* AllocatePicture() { return static_cast<uint8_t*>(GlobalAlloc(GMEM_FIXED, kPictureBufferSize)); }

void FreePicture(uint8_t*& buffer) {
  if (buffer != nullptr) GlobalFree(buffer);
  buffer = nullptr;
}

}  // namespace

DecodeContext& TheDecodeContext() { return g_context; }

bool CodedSizeForWidth(LONG width, LONG* codedWidth, LONG* codedHeight) {
  for (const OutputSize& s : kOutputSizes)
    if (s.width == width) {
      *codedWidth = s.sourceWidth;
      *codedHeight = s.sourceHeight;
      return true;
    }
  return false;
}

void ReleaseDecodeContext() {
  DecodeContext& c = g_context;
  FreePicture(c.codedImage);
  FreePicture(c.scaleA);
  FreePicture(c.scaleB);
  if (c.decoder != nullptr) {
    // The buffers go first, since they are reached through the state destroyed next.
    FreeDecoderBuffers(*c.decoder);
    DestroyDecoderState(c.decoder);
  }
  c.decoder = nullptr;
  c.exists = false;
  c.codedWidth = c.codedHeight = 0;
  c.outputWidth = c.outputHeight = 0;
  c.settings = DecodeSettings{};
}

bool CreateDecodeContext(LONG width, LONG height) {
  ReleaseDecodeContext();
  DecodeContext& c = g_context;
  c.decoder = CreateDecoderState(kCodecVariant, kAllocator);
  // In user mode the wider forms may run too.
  if (c.decoder != nullptr) ChooseWideKernels(c.decoder->kernels);
  bool ok = c.decoder != nullptr && AllocDecoderBuffers(*c.decoder);
  // Used only to decide on scaling; the context's own sizes stay zero until the caller sets them.
  LONG codedWidth = 0, codedHeight = 0;
  ok = ok && CodedSizeForWidth(width, &codedWidth, &codedHeight);
  if (ok) {
    c.codedImage = AllocatePicture();
    ok = c.codedImage != nullptr;
    if (ok && (codedWidth != width || codedHeight != height)) {
      c.scaleA = AllocatePicture();
      c.scaleB = AllocatePicture();
      ok = c.scaleA != nullptr && c.scaleB != nullptr;
    }
  }
  if (!ok) {
    ReleaseDecodeContext();
    return false;
  }
  c.exists = true;
  return true;
}
