// kwj6 convert RECORDING.avi OUTPUT.avi: rewraps a recording as a standard Motion-JPEG AVI file
// that common players open. Every frame becomes a baseline JFIF file holding the camera's own
// coded data (tools/kwj6/jfif_frame.h), so nothing is lost; a dropped frame stays an empty chunk.
#include <cstdio>
#include <string>

#include "tools/kwj6/commands.h"
#include "tools/kwj6/jfif_frame.h"
#include "tools/kwj6/options.h"
#include "tools/kwj6/recording.h"
#include "tools/kwj6/sample_decode.h"
#include "tools/video/avi_writer.h"

namespace {

constexpr const char* kUsage =
    "usage: kwj6 convert RECORDING.avi OUTPUT.avi\n"
    "  Rewraps a recording (an AVI file with a KWJ6 video stream) as a Motion-JPEG AVI file (MJPG)\n"
    "  at the coded size and the recording's frame rate. Each frame becomes a JFIF file with the\n"
    "  camera's own coded data: the quantisation tables of its set, the standard Huffman tables;\n"
    "  nothing is decoded and coded again. A dropped frame stays an empty chunk. The gamma level\n"
    "  and defect list of the frame headers are the decoder's to apply and are not carried over.\n"
    "  A damaged or cut-off recording is converted up to the frame where it breaks (exit status 1).\n";

// The size the camera coded the recording at: the one its stream size is made from, or that of
// its first picture.
bool CodedSizeOf(const AviRecording& recording, CodedSize* coded, std::string* error) {
  // The size in the stream header is tried first because it needs no decoding. A negative height
  // marks top-down rows in a bitmap header, hence the abs.
  const AviStreamInfo& s = RecordingStream(recording);
  if (SourceSizeFor(false, s.width, std::abs(s.height), coded)) return true;
  // Reached when the stream size maps to no coded size. Only dropped frames are passed over: the
  // first frame with a picture settles the answer, either with its coded size or with an error,
  // and later frames are not tried.
  for (size_t i = 0; i < recording.frames.size(); ++i) {
    bool dropped = false;
    Sample sample;
    if (!ReadRecordingFrame(recording, i, &dropped, &sample, error)) return false;
    if (dropped) continue;
    uint32_t used = 0;
    if (FindCodedSize(sample, coded, &used)) return true;
    *error = "frame " + std::to_string(i) + " does not decode at any coded size";
    return false;
  }
  *error = "no frame holds a picture";
  return false;
}

}  // namespace

// Two kinds of failure are kept apart here. Text in error ends the command at once, while text in
// damage only ends the frame loop, so the frames already converted are still finished into a file
// before the failure is reported.
int RunConvertCommand(int argc, char** argv) {
  ParsedArguments args;
  std::string error;
  if (!ParseArguments(argc, argv, {}, &args, &error)) return Fail("convert", error, 2);
  if (args.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // The 2 passed to Fail marks a mistake on the command line; failures while working on the files
  // use its default.
  if (args.positional.size() != 2) return Fail("convert", "expected RECORDING.avi and OUTPUT.avi (see kwj6 convert --help)", 2);
  const std::string& input = args.positional[0];
  const std::string& output = args.positional[1];
  AviRecording recording;
  if (!OpenRecording(input, &recording, &error)) return Fail("convert", error);
  CodedSize coded;
  // Settled before the writer opens the output, so a recording without a usable size leaves the
  // output path untouched.
  if (!CodedSizeOf(recording, &coded, &error)) return Fail("convert", input + ": " + error);
  AviVideoFormat format;
  format.width = coded.width;
  format.height = coded.height;
  format.fourcc = "MJPG";
  format.bitCount = 24;
  // The size of one picture at 24 bits per pixel, not of the coded data: 320 x 240 gives 230400.
  format.sizeImage = static_cast<uint32_t>(coded.width * coded.height * 3);
  RecordingRate(recording, &format.rate, &format.scale);
  AviWriter writer;
  if (!OpenAviWriter(&writer, output, format, &error)) return Fail("convert", error);
  std::string damage;
  size_t dropped = 0;
  std::vector<uint8_t> jfif;
  for (size_t i = 0; i < recording.frames.size() && damage.empty(); ++i) {
    bool empty = false;
    Sample sample;
    // The reader's message goes into damage, not error, so leaving the loop here still reaches
    // FinishAviWriter.
    if (!ReadRecordingFrame(recording, i, &empty, &sample, &damage)) break;
    if (empty) {
      ++dropped;
      // An empty buffer is added as a chunk of length zero, so the frame keeps its place and the
      // later frames keep their times.
      jfif.clear();
    } else if (!BuildJfifFrame(sample.frame.stream, sample.frame.readable, coded.width, coded.height,
                               sample.frame.selector, &jfif, &damage)) {
      // BuildJfifFrame leaves its reason in damage; the frame number is put in front of it. The
      // break skips AddAviFrame, so no part of the broken frame is written.
      damage = "frame " + std::to_string(i) + ": " + damage;
      break;
    }
    if (!AddAviFrame(&writer, jfif.data(), jfif.size(), &error)) return Fail("convert", error);
  }
  const size_t frames = writer.sizes.size();
  if (!FinishAviWriter(&writer, &error)) return Fail("convert", error);
  std::printf("%s: %zu frames of %d x %d Motion-JPEG (%zu dropped frames as empty chunks)\n", output.c_str(), frames,
              coded.width, coded.height, dropped);
  // Damage recorded for the recording as a whole is reported only when no single frame failed,
  // since the frame's message is the more exact one. Either way the output is already complete up
  // to that point.
  if (damage.empty()) damage = recording.damage;
  if (!damage.empty()) return Fail("convert", input + ": " + damage);
  return 0;
}
