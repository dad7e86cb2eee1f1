// kwj6 decode RECORDING.avi OUTDIR|OUT.y4m|-: every frame of a recording, as PNG pictures in a
// folder or as one YUV4MPEG2 stream at the recording's frame rate. A dropped frame repeats the
// picture before it (black before the first), so that the pictures keep the recording's timing.
// A file that breaks is decoded up to the frame where it breaks; the exit status is then 1.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "decoder/decode_frame.h"
#include "tools/kwj6/codec_client.h"
#include "tools/kwj6/commands.h"
#include "tools/kwj6/decode_output.h"
#include "tools/kwj6/options.h"
#include "tools/kwj6/recording.h"
#include "tools/kwj6/sample_decode.h"
#include "tools/video/y4m_writer.h"

namespace {

// Carries the checked settings from the command line to the frame loop. DecodeRecordingCommand
// opens the recording, validates the options, settles the size and only then creates the output,
// so a usage error leaves nothing behind. The loop keeps a single picture buffer that a decoded
// frame replaces and a dropped frame leaves alone, and writes it once per frame. Two strings keep
// failures apart: error is an output problem and discards an unfinished .y4m file, while damage is
// an input problem and keeps what was written before it.
struct RecordingDecode {
  int width = 0, height = 0;
  DecodeFormat format = DecodeFormat::rgb24;
  bool codec = false;
  int gamma = -1;  // the level in each frame's header
};

// A black picture of the decoder's bytes.
std::vector<uint8_t> BlackPicture(const RecordingDecode& d) {
  const size_t luma = static_cast<size_t>(d.width) * d.height;
  if (d.format == DecodeFormat::rgb24) return std::vector<uint8_t>(luma * 3, 0);
  // 4:2:0 planes take one and a half bytes per pixel, and 128 is neutral chroma. At 320x240 that
  // is 115200 bytes, of which the first 76800 are luma and are set to 0 next.
  std::vector<uint8_t> planes(luma * 3 / 2, 128);
  std::fill(planes.begin(), planes.begin() + static_cast<long>(luma), 0);
  return planes;
}

// The output size when none is asked for: the stream's own size when the decoder makes it,
// otherwise the coded size of the first frame that holds a picture.
bool DefaultSize(const AviRecording& recording, bool codec, int* width, int* height, std::string* error) {
  const AviStreamInfo& s = RecordingStream(recording);
  CodedSize source;
  // The height can be negative in an AVI format header to mark top-down rows, so its absolute
  // value is used.
  if (SourceSizeFor(codec, s.width, std::abs(s.height), &source)) {
    *width = s.width;
    *height = std::abs(s.height);
    return true;
  }
  for (size_t i = 0; i < recording.frames.size(); ++i) {
    bool dropped = false;
    Sample sample;
    // A frame that breaks before the first picture ends the search with that frame's own message.
    if (!ReadRecordingFrame(recording, i, &dropped, &sample, error)) return false;
    if (dropped) continue;
    CodedSize coded;
    uint32_t used = 0;
    // The codec path has to accept the coded size as an output size too. Later frames are not
    // tried after a failure here; the message below asks for --size instead.
    if (!FindCodedSize(sample, &coded, &used) || (codec && !SourceSizeFor(true, coded.width, coded.height, &source))) {
      break;
    }
    *width = coded.width;
    *height = coded.height;
    return true;
  }
  *error = "the stream's size " + std::to_string(s.width) + "x" + std::to_string(s.height) +
           " is none the decoder makes; give --size";
  return false;
}

}  // namespace

// Expects two positionals, which it reads without checking the count.
int DecodeRecordingCommand(const ParsedArguments& args) {
  const std::string& input = args.positional[0];
  const std::string& output = args.positional[1];
  std::string error;
  AviRecording recording;
  if (!OpenRecording(input, &recording, &error)) return Fail("decode", error);
  const bool y4m = output == "-" || (output.size() > 4 && output.compare(output.size() - 4, 4, ".y4m") == 0);
  // A name with a picture extension is refused here, since otherwise it would become the name of a
  // folder.
  if (!y4m && OutputKindOf(output) != OutputKind::unknown) {
    return Fail("decode", "for a recording OUTPUT is a folder for the PNG pictures, a .y4m file or - (standard output)", 2);
  }
  RecordingDecode d;
  // The default follows the output, because a .y4m stream accepts i420 alone.
  const std::string format = args.options.count("format") ? args.options.at("format") : (y4m ? "i420" : "rgb24");
  if (format != "rgb24" && format != "i420") return Fail("decode", "--format must be rgb24 or i420, not '" + format + "'", 2);
  d.format = format == "i420" ? DecodeFormat::i420 : DecodeFormat::rgb24;
  d.codec = args.options.count("decoder") && args.options.at("decoder") == "codec";
  if (args.options.count("decoder") && !d.codec && args.options.at("decoder") != "driver") {
    return Fail("decode", "--decoder must be driver or codec, not '" + args.options.at("decoder") + "'", 2);
  }
  if (y4m && (d.format != DecodeFormat::i420 || d.codec)) {
    return Fail("decode", "a .y4m stream holds i420 pictures of the driver's decoder", 2);
  }
  if (d.codec && d.format == DecodeFormat::i420) return Fail("decode", "the decompressor produces rgb24 only", 2);
  if (args.options.count("gamma") && !ParseNumber(args.options.at("gamma"), 0, 9, &d.gamma)) {
    return Fail("decode", "--gamma must be 0 to 9, not '" + args.options.at("gamma") + "'", 2);
  }
  // A bad --size is a usage error with status 2; failing to find a default is the input's fault
  // and gives 1.
  if (args.options.count("size")) {
    CodedSize source;
    if (!ParseSize(args.options.at("size"), &d.width, &d.height) || !SourceSizeFor(d.codec, d.width, d.height, &source)) {
      return Fail("decode", "unsupported size '" + args.options.at("size") + "'", 2);
    }
  } else if (!DefaultSize(recording, d.codec, &d.width, &d.height, &error)) {
    return Fail("decode", input + ": " + error);
  }

  FILE* stream = nullptr;
  // The stream grows under a temporary name, so an existing output file is not replaced until the
  // new one is complete and closed.
  const std::string partial = output + ".part";
  if (y4m) {
    uint32_t numerator = 0, denominator = 0;
    RecordingRate(recording, &numerator, &denominator);
    stream = output == "-" ? stdout : std::fopen(partial.c_str(), "wb");
    if (stream == nullptr) return Fail("decode", "cannot write " + output);
    // Does not return at once: a set error skips the frame loop and reaches the code below that
    // closes and removes the partial file.
    if (!WriteY4mHeader(stream, d.width, d.height, numerator, denominator)) error = "cannot write " + output;
  } else {
    std::error_code ec;
    std::filesystem::create_directories(output, ec);
    if (ec || !std::filesystem::is_directory(output)) return Fail("decode", "cannot create the folder " + output);
  }

  // One decoder serves the whole recording, which saves allocating its buffers again for each
  // frame.
  ToolDecoder decoder(kDriverVariant);
  std::vector<uint8_t> picture = BlackPicture(d);
  size_t written = 0, dropped = 0;
  std::string damage;
  for (size_t i = 0; i < recording.frames.size() && error.empty(); ++i) {
    bool empty = false;
    Sample sample;
    // The message goes to damage, not error, so the frames written so far are kept.
    if (!ReadRecordingFrame(recording, i, &empty, &sample, &damage)) break;
    if (empty) {
      ++dropped;
    } else {
      const int gamma = d.gamma >= 0 ? d.gamma : sample.frame.settings.gammaLevel;
      std::string why;
      // DecodeLikeDriver replaces picture on success alone, which is what lets a dropped frame
      // repeat the last good one.
      const bool decoded = d.codec ? DecodeThroughCodec(sample, d.width, d.height, gamma, &picture, &why)
                                   : DecodeLikeDriver(decoder, sample, d.width, d.height, d.format, gamma, &picture, &why);
      if (!decoded) {
        damage = "frame " + std::to_string(i) + ": " + why;
        break;
      }
    }
    if (y4m) {
      if (!WriteY4mFrame(stream, picture.data(), d.width, d.height)) error = "cannot write " + output;
    } else {
      char name[32];
      // Numbered by position in the recording, dropped frames included, with zeros in front so
      // that names sort in frame order.
      std::snprintf(name, sizeof name, "frame-%06zu.png", i);
      WriteDecodedPicture((std::filesystem::path(output) / name).string(), OutputKind::png, d.format, picture, d.width,
                          d.height, &error);
    }
    if (error.empty()) ++written;
  }
  if (stream != nullptr && stream != stdout) {
    // fclose writes out buffered data, so its failure counts as a write failure; the rename must
    // wait for it.
    if (std::fclose(stream) != 0 && error.empty()) error = "cannot write " + output;
    std::error_code ec;
    if (error.empty()) std::filesystem::rename(partial, output, ec);
    if (!error.empty() || ec) {
      std::filesystem::remove(partial, ec);
      // An error that is still empty here means the rename itself failed.
      if (error.empty()) error = "cannot write " + output;
    }
  } else if (stream == stdout && std::fflush(stdout) != 0 && error.empty()) {
    error = "cannot write to standard output";
  }
  if (!error.empty()) return Fail("decode", error);
  // A broken frame takes precedence over the damage the AVI reader noted when it opened the file.
  if (damage.empty()) damage = recording.damage;
  // The summary moves to standard error when the pictures went to standard output, where it would
  // corrupt the stream. written includes the repeats: ten frames with two dropped print as 10 and
  // 2.
  std::fprintf(stream == stdout ? stderr : stdout, "%s: %zu frames of %d x %d %s (%zu dropped frames repeated)\n",
               output.c_str(), written, d.width, d.height, format.c_str(), dropped);
  if (!damage.empty()) return Fail("decode", input + ": " + damage);
  return 0;
}
