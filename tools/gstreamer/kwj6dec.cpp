// GStreamer element kwj6dec: decodes the "KWJ6" samples that avidemux gives for a recording's
// video stream (caps video/x-avi-unknown with the FourCC "KWJ6", which say nothing about the
// picture) into raw video, I420 or BGR, with the capture driver's decoder. The coded size is
// found from the first picture's stream and the frame rate from the buffers' durations; caps that
// carry the width and height of one of the driver's output sizes make the picture that size. An empty frame (no data, or the driver's
// empty-frame marker for a frame it lost) is dropped, so the picture before it stays on show; a
// frame that does not decode is dropped with a warning, up to the element's max-errors.
#include <gst/gst.h>
#include <gst/video/video.h>
#include <gst/video/gstvideodecoder.h>

#include <cstdlib>
#include <cstring>
#include <numeric>

#include "decoder/decode_frame.h"
#include "decoder/decoder_state.h"
#include "decoder/fourcc.h"
#include "decoder/frame_format.h"
#include "decoder/gamma.h"

namespace {


struct CodedSize {
  int width, height;
};
constexpr CodedSize kCodedSizes[] = {{640, 480}, {320, 240}, {160, 112}};  // largest first

void* HeapAllocate(void*, size_t bytes) { return std::malloc(bytes); }
void HeapRelease(void*, void* block) { std::free(block); }

}  // namespace

extern "C" {

struct GstKwj6Dec {
  GstVideoDecoder parent;
  DecoderState* decoder;
  GstVideoCodecState* input;
  int askedWidth, askedHeight;  // from the sink caps, 0 when they name no size
  int sourceWidth, sourceHeight;  // the coded size, once known
  int width, height;              // the output size
  uint8_t* picture;               // the decoder's output of one frame
};

struct GstKwj6DecClass {
  GstVideoDecoderClass parent_class;
};

GType gst_kwj6_dec_get_type(void);
G_DEFINE_TYPE(GstKwj6Dec, gst_kwj6_dec, GST_TYPE_VIDEO_DECODER)

}  // extern "C"

namespace {

GST_DEBUG_CATEGORY_STATIC(kwj6dec_debug);
#define GST_CAT_DEFAULT kwj6dec_debug

GstStaticPadTemplate kSinkTemplate = GST_STATIC_PAD_TEMPLATE(
    "sink", GST_PAD_SINK, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("video/x-avi-unknown, fourcc = (int) 910841675; video/x-kwj6"));
GstStaticPadTemplate kSrcTemplate = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS(GST_VIDEO_CAPS_MAKE("{ I420, BGR }")));

GstKwj6Dec* Self(GstVideoDecoder* decoder) { return reinterpret_cast<GstKwj6Dec*>(decoder); }

void ReleaseDecoder(GstKwj6Dec* self) {
  if (self->decoder != nullptr) {
    FreeDecoderBuffers(*self->decoder);
    DestroyDecoderState(self->decoder);
    self->decoder = nullptr;
  }
  g_free(self->picture);
  self->picture = nullptr;
  self->sourceWidth = self->sourceHeight = self->width = self->height = 0;
}

gboolean Start(GstVideoDecoder* decoder) {
  GstKwj6Dec* self = Self(decoder);
  self->decoder = CreateDecoderState(kDriverVariant, {&HeapAllocate, &HeapRelease, nullptr});
  if (self->decoder == nullptr || !AllocDecoderBuffers(*self->decoder)) {
    if (self->decoder != nullptr) DestroyDecoderState(self->decoder);
    self->decoder = nullptr;
    GST_ELEMENT_ERROR(decoder, RESOURCE, FAILED, ("out of memory for the decoder"), (nullptr));
    return FALSE;
  }
  return TRUE;
}

gboolean Stop(GstVideoDecoder* decoder) {
  GstKwj6Dec* self = Self(decoder);
  ReleaseDecoder(self);
  if (self->input != nullptr) gst_video_codec_state_unref(self->input);
  self->input = nullptr;
  return TRUE;
}

gboolean SetFormat(GstVideoDecoder* decoder, GstVideoCodecState* state) {
  GstKwj6Dec* self = Self(decoder);
  if (self->input != nullptr) gst_video_codec_state_unref(self->input);
  self->input = gst_video_codec_state_ref(state);
  const GstStructure* s = gst_caps_get_structure(state->caps, 0);
  int fourcc = static_cast<int>(kFourCcKwj6);
  if (gst_structure_has_name(s, "video/x-avi-unknown") && gst_structure_get_int(s, "fourcc", &fourcc) &&
      fourcc != static_cast<int>(kFourCcKwj6)) {
    return FALSE;
  }
  self->askedWidth = self->askedHeight = 0;
  int w = 0, h = 0;
  if (gst_structure_get_int(s, "width", &w) && gst_structure_get_int(s, "height", &h) && FindOutputSize(w, h)) {
    self->askedWidth = w;
    self->askedHeight = h;
  }
  self->sourceWidth = self->sourceHeight = 0;  // found again from the next picture
  return TRUE;
}

// The coded size is not in the sample: it is the largest size whose macroblocks the stream fills.
bool FindCodedSize(GstKwj6Dec* self, const AcceptedFrame& frame, CodedSize* size) {
  if (!SelectQuantSet(*self->decoder, frame.selector)) return false;
  for (const CodedSize& coded : kCodedSizes) {
    if (!SetDecodeGeometry(*self->decoder, coded.width, coded.height, kPlanarLayout)) continue;
    if (RunDecoder(*self->decoder, frame.stream, frame.streamLength, frame.readable, self->picture,
                   kPlanarDecoderKind)) {
      *size = coded;
      return true;
    }
  }
  return false;
}

// Picks the output format downstream takes (I420 first) and sets the output state for the size;
// the frame rate, which avidemux's caps leave out, comes from the frame's duration.
bool Negotiate(GstKwj6Dec* self, GstClockTime duration) {
  GstVideoDecoder* decoder = &self->parent;
  GstVideoFormat format = GST_VIDEO_FORMAT_I420;
  GstCaps* allowed = gst_pad_get_allowed_caps(GST_VIDEO_DECODER_SRC_PAD(decoder));
  if (allowed != nullptr) {
    GstCaps* i420 = gst_caps_from_string("video/x-raw, format = (string) I420");
    if (!gst_caps_can_intersect(allowed, i420)) format = GST_VIDEO_FORMAT_BGR;
    gst_caps_unref(i420);
    gst_caps_unref(allowed);
  }
  GstVideoCodecState* output =
      gst_video_decoder_set_output_state(decoder, format, self->width, self->height, self->input);
  if (GST_VIDEO_INFO_FPS_N(&output->info) == 0 && GST_CLOCK_TIME_IS_VALID(duration) && duration > 0) {
    const uint64_t common = std::gcd(uint64_t{GST_SECOND}, uint64_t{duration});
    const uint64_t n = GST_SECOND / common, d = duration / common;
    if (n <= G_MAXINT && d <= G_MAXINT) {
      GST_VIDEO_INFO_FPS_N(&output->info) = static_cast<gint>(n);
      GST_VIDEO_INFO_FPS_D(&output->info) = static_cast<gint>(d);
    }
  }
  if (format == GST_VIDEO_FORMAT_I420) {
    // The camera's YCbCr is JPEG's: full range, BT.601 weights, chroma between the luma samples.
    output->info.colorimetry.range = GST_VIDEO_COLOR_RANGE_0_255;
    output->info.colorimetry.matrix = GST_VIDEO_COLOR_MATRIX_BT601;
    output->info.chroma_site = GST_VIDEO_CHROMA_SITE_JPEG;
  }
  gst_video_codec_state_unref(output);
  return gst_video_decoder_negotiate(decoder);
}

// Sets the sizes from the first picture (or from a picture after new caps).
bool PrepareSizes(GstKwj6Dec* self, const AcceptedFrame& frame, GstClockTime duration) {
  CodedSize coded;
  if (!FindCodedSize(self, frame, &coded)) return false;
  self->sourceWidth = coded.width;
  self->sourceHeight = coded.height;
  const OutputSize* asked = FindOutputSize(self->askedWidth, self->askedHeight);
  if (asked != nullptr && asked->sourceWidth == coded.width && asked->sourceHeight == coded.height) {
    self->width = asked->width;
    self->height = asked->height;
  } else {
    self->width = coded.width;
    self->height = coded.height;
  }
  return Negotiate(self, duration);
}

// The decoder's bytes (bottom-up BGR rows, or the packed I420 planes) into the output frame.
void CopyPicture(GstKwj6Dec* self, GstVideoFrame* out) {
  const int w = self->width, h = self->height;
  if (GST_VIDEO_FRAME_FORMAT(out) == GST_VIDEO_FORMAT_BGR) {
    uint8_t* pixels = static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(out, 0));
    const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(out, 0);
    for (int y = 0; y < h; ++y) {
      std::memcpy(pixels + static_cast<size_t>(y) * stride, self->picture + static_cast<size_t>(h - 1 - y) * w * 3,
                  static_cast<size_t>(w) * 3);
    }
    return;
  }
  const uint8_t* from = self->picture;
  for (int plane = 0; plane < 3; ++plane) {
    const int pw = plane == 0 ? w : w / 2, ph = plane == 0 ? h : h / 2;
    uint8_t* to = static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(out, plane));
    const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(out, plane);
    for (int y = 0; y < ph; ++y, from += pw) std::memcpy(to + static_cast<size_t>(y) * stride, from, static_cast<size_t>(pw));
  }
}

GstFlowReturn HandleFrame(GstVideoDecoder* decoder, GstVideoCodecFrame* frame) {
  GstKwj6Dec* self = Self(decoder);
  GstMapInfo in;
  if (!gst_buffer_map(frame->input_buffer, &in, GST_MAP_READ)) {
    return gst_video_decoder_drop_frame(decoder, frame);
  }
  AcceptedFrame accepted;
  const FrameAcceptance acceptance = in.size == 0 ? kFrameEmpty
      : AcceptDeliveredFrame(in.data, static_cast<uint32_t>(in.size), &accepted);
  if (acceptance == kFrameEmpty) {
    gst_buffer_unmap(frame->input_buffer, &in);
    return gst_video_decoder_drop_frame(decoder, frame);  // the camera lost it
  }
  if (self->picture == nullptr) self->picture = static_cast<uint8_t*>(g_malloc(640 * 480 * 3));
  bool decoded = acceptance == kFrameAccepted && accepted.streamLength <= in.size - kFrameHeaderSize &&
                 (self->sourceWidth != 0 || PrepareSizes(self, accepted, frame->duration));
  if (decoded) {
    GstVideoCodecState* output = gst_video_decoder_get_output_state(decoder);
    const bool rgb = GST_VIDEO_INFO_FORMAT(&output->info) == GST_VIDEO_FORMAT_BGR;
    gst_video_codec_state_unref(output);
    DecodeSettings settings = accepted.settings;
    SetGammaLevel(self->decoder->gamma, settings, settings.gammaLevel);
    uint32_t written = 0;
    decoded = DecodeFrame(*self->decoder, settings, in.data + kFrameHeaderSize,
                          static_cast<uint32_t>(in.size - kFrameHeaderSize), self->picture, &written,
                          self->sourceWidth, self->sourceHeight, self->width, self->height,
                          rgb ? kFourCcRgb24 : kFourCcI420) &&
              written == static_cast<uint32_t>(self->width * self->height) * (rgb ? 6u : 3u) / 2u;
  }
  gst_buffer_unmap(frame->input_buffer, &in);
  if (!decoded) {
    GstFlowReturn result = GST_FLOW_OK;
    GST_VIDEO_DECODER_ERROR(decoder, 1, STREAM, DECODE, ("a KWJ6 frame does not decode"),
                            ("frame %u: %s", frame->system_frame_number,
                             acceptance != kFrameAccepted ? "not a KWJ6 sample"
                                                          : "corrupt or short stream, or another coded size"),
                            result);
    if (result != GST_FLOW_OK) {
      gst_video_codec_frame_unref(frame);
      return result;
    }
    return gst_video_decoder_drop_frame(decoder, frame);
  }
  GstFlowReturn result = gst_video_decoder_allocate_output_frame(decoder, frame);
  if (result != GST_FLOW_OK) {
    gst_video_decoder_drop_frame(decoder, frame);
    return result;
  }
  GstVideoCodecState* output = gst_video_decoder_get_output_state(decoder);
  GstVideoFrame video;
  if (gst_video_frame_map(&video, &output->info, frame->output_buffer, GST_MAP_WRITE)) {
    CopyPicture(self, &video);
    gst_video_frame_unmap(&video);
  }
  gst_video_codec_state_unref(output);
  GST_VIDEO_CODEC_FRAME_SET_SYNC_POINT(frame);
  return gst_video_decoder_finish_frame(decoder, frame);
}

gboolean PluginInit(GstPlugin* plugin) {
  GST_DEBUG_CATEGORY_INIT(kwj6dec_debug, "kwj6dec", 0, "KWJ6 video decoder");
  return gst_element_register(plugin, "kwj6dec", GST_RANK_PRIMARY, gst_kwj6_dec_get_type());
}

}  // namespace

extern "C" {

static void gst_kwj6_dec_class_init(GstKwj6DecClass* klass) {
  GstElementClass* element = GST_ELEMENT_CLASS(klass);
  GstVideoDecoderClass* video = GST_VIDEO_DECODER_CLASS(klass);
  gst_element_class_add_static_pad_template(element, &kSinkTemplate);
  gst_element_class_add_static_pad_template(element, &kSrcTemplate);
  gst_element_class_set_static_metadata(element, "KWJ6 video decoder", "Codec/Decoder/Video",
                                        "Decodes the zr415 camera's KWJ6 frames to I420 or BGR", "zr415 project");
  video->start = Start;
  video->stop = Stop;
  video->set_format = SetFormat;
  video->handle_frame = HandleFrame;
}

static void gst_kwj6_dec_init(GstKwj6Dec* self) {
  gst_video_decoder_set_packetized(GST_VIDEO_DECODER(self), TRUE);
  self->decoder = nullptr;
  self->input = nullptr;
  self->picture = nullptr;
  self->askedWidth = self->askedHeight = 0;
  self->sourceWidth = self->sourceHeight = self->width = self->height = 0;
}

}  // extern "C"

#define PACKAGE "zr415"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, kwj6, "Decoder of the zr415 camera's KWJ6 video",
                  PluginInit, "1.0", "Proprietary", "zr415", "zr415")
