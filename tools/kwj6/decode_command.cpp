// kwj6 decode SAMPLE OUTPUT [--size WxH] [--format rgb24|i420] [--decoder driver|codec]
// [--gamma 0-9]: decodes a delivered "KWJ6" sample and writes the picture by the output's
// extension: .png, .ppm or .raw (the decoder's exact bytes).
#include <cstdio>
#include <string>
#include <vector>

#include "decoder/decode_frame.h"
#include "tools/framesource/picture.h"
#include "tools/kwj6/codec_client.h"
#include "tools/kwj6/commands.h"
#include "tools/kwj6/decode_output.h"
#include "tools/kwj6/options.h"
#include "tools/kwj6/sample_decode.h"
#include "tools/kwj6/sample_file.h"
#include "tools/video/avi_reader.h"

namespace {

constexpr const char* kUsage =
    "usage: kwj6 decode SAMPLE OUTPUT [--size WxH] [--format rgb24|i420] [--decoder driver|codec]\n"
    "                   [--gamma 0-9]\n"
    "       kwj6 decode RECORDING.avi OUTDIR|OUTPUT.y4m|- [options as above]\n"
    "  Decodes a KWJ6 sample. OUTPUT is written by its extension:\n"
    "    .png  a picture (rgb24 in colour; i420 as its planes: Y above, Cb and Cr side by side)\n"
    "    .ppm  the same picture as binary PPM (i420 converted to colour)\n"
    "    .raw  the exact bytes the decoder wrote (bottom-up BGR, or the three planes)\n"
    "  --size     output size: 128x96, 160x120, 176x144, 240x180, 320x240, 352x288, 640x480\n"
    "             (default: the coded size, found by decoding)\n"
    "  --format   rgb24 (default) or i420\n"
    "  --decoder  driver (default): DecodeFrame from the camera size the capture driver uses;\n"
    "             codec: the decompressor zr415dec, through the video compression manager (rgb24 only)\n"
    "  --gamma    gamma curve 0 (off) to 9; default: the level in the sample's header\n"
    "  A recording (an AVI file with a KWJ6 video stream) is decoded frame by frame: into OUTDIR\n"
    "  as frame-000000.png, ... (rgb24, or the i420 planes), or as one YUV4MPEG2 stream (i420, the\n"
    "  driver's decoder) at the recording's frame rate into OUTPUT.y4m or, for -, to standard\n"
    "  output. The size defaults to the stream's. A dropped frame repeats the picture before it.\n"
    "  A damaged or cut-off file is decoded up to the frame where it breaks (exit status 1).\n";

}  // namespace

// The whole command line is checked before the sample is read, and the sample's coded size is
// known before a decoder runs. Thus a wrong option is reported without touching the files, and a
// wrong size gets a message instead of a scrambled picture.
int RunDecodeCommand(int argc, char** argv) {
  ParsedArguments args;
  std::string error;
  if (!ParseArguments(argc, argv, {"size", "format", "decoder", "gamma"}, &args, &error)) {
    return Fail("decode", error, 2);
  }
  if (args.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (args.positional.size() != 2) return Fail("decode", "expected SAMPLE and OUTPUT (see kwj6 decode --help)", 2);
  // Must come before the extension check below: a recording's output may be a directory or "-",
  // which OutputKindOf would report as unknown.
  if (LooksLikeRiff(args.positional[0])) return DecodeRecordingCommand(args);
  const std::string output = args.positional[1];
  // Found out before decoding, and needed because WriteDecodedPicture does not refuse an unknown
  // kind itself.
  const OutputKind kind = OutputKindOf(output);
  if (kind == OutputKind::unknown) return Fail("decode", "OUTPUT must end in .png, .ppm or .raw: " + output, 2);
  const std::string format = args.options.count("format") ? args.options["format"] : "rgb24";
  if (format != "rgb24" && format != "i420") return Fail("decode", "--format must be rgb24 or i420, not '" + format + "'", 2);
  const std::string decoderName = args.options.count("decoder") ? args.options["decoder"] : "driver";
  if (decoderName != "driver" && decoderName != "codec") {
    return Fail("decode", "--decoder must be driver or codec, not '" + decoderName + "'", 2);
  }
  const bool codec = decoderName == "codec";
  // DecodeThroughCodec has no format parameter and delivers RGB24, so i420 is refused here and not
  // silently replaced.
  if (codec && format == "i420") return Fail("decode", "the decompressor produces rgb24 only", 2);
  // -1 stands for "not given", because 0 is a valid level that turns the curve off. The header's
  // level can be filled in only once the sample is loaded.
  int gamma = -1;
  if (args.options.count("gamma") && !ParseNumber(args.options["gamma"], 0, 9, &gamma)) {
    return Fail("decode", "--gamma must be 0 to 9, not '" + args.options["gamma"] + "'", 2);
  }
  // A width of 0 stands for "not given". A size that is given must both parse and be in the table
  // of output sizes.
  int width = 0, height = 0;
  if (args.options.count("size") &&
      (!ParseSize(args.options["size"], &width, &height) || FindOutputSize(width, height) == nullptr)) {
    return Fail("decode", "unsupported size '" + args.options["size"] +
                              "': 128x96, 160x120, 176x144, 240x180, 320x240, 352x288 or 640x480", 2);
  }

  Sample sample;
  if (!LoadSample(args.positional[0], &sample, &error)) return Fail("decode", error);
  // A cut-off sample is refused before the search for its size, so the user reads about the
  // truncation and not about a frame that fits no coded size.
  if (!sample.complete()) return Fail("decode", TruncationMessage(sample));
  // The sample does not say its coded size; a frame decoded at another size than its own comes
  // out as a scrambled picture, so the size asked for must be made from the coded size.
  CodedSize coded;
  uint32_t used = 0;
  if (!FindCodedSize(sample, &coded, &used)) {
    return Fail("decode", "the frame does not decode at any coded size (160x112, 320x240, 640x480)");
  }
  // The default can be a size that --size does not offer: a sample coded at 160x112 asks for a
  // 160x112 picture, which is not in the list. SourceSizeFor therefore has to judge the default as
  // well.
  if (width == 0) {
    width = coded.width;
    height = coded.height;
  }
  CodedSize source;
  // Asks which coded size the chosen decoder starts from to make this picture. The answer may
  // differ between the two decoders, so the codec flag is part of the question.
  if (!SourceSizeFor(codec, width, height, &source)) {
    return Fail("decode", "the decompressor makes no " + std::to_string(width) + "x" + std::to_string(height) +
                              " picture; give --size", 2);
  }
  // Compares what the decoder would expect with what the sample really is. If the requested
  // picture is made from 320x240 frames and the sample was found to be coded at 640x480, the
  // command stops here with both sizes in the message.
  if (source.width != coded.width || source.height != coded.height) {
    return Fail("decode", args.positional[0] + " is coded at " + std::to_string(coded.width) + "x" +
                              std::to_string(coded.height) + ", but " + std::to_string(width) + "x" +
                              std::to_string(height) + " is made from " + std::to_string(source.width) + "x" +
                              std::to_string(source.height) + " frames");
  }
  // From here on gamma is a real level, and both decoders receive it explicitly.
  if (gamma < 0) gamma = sample.frame.settings.gammaLevel;

  std::vector<uint8_t> bytes;
  const DecodeFormat decodeFormat = format == "i420" ? DecodeFormat::i420 : DecodeFormat::rgb24;
  // Both paths fill bytes in the layout that WriteDecodedPicture expects: bottom-up BGR for rgb24,
  // three planes for i420. The codec path needs no format because only rgb24 gets this far with
  // it.
  const bool decoded = codec ? DecodeThroughCodec(sample, width, height, gamma, &bytes, &error)
                             : DecodeLikeDriver(sample, width, height, decodeFormat, gamma, &bytes, &error);
  if (!decoded) return Fail("decode", error);
  if (!WriteDecodedPicture(output, kind, decodeFormat, bytes, width, height, &error)) return Fail("decode", error);
  std::printf("%s: %d x %d %s, %zu bytes decoded (%s decoder, gamma %d)\n", output.c_str(), width, height,
              format.c_str(), bytes.size(), decoderName.c_str(), gamma);
  return 0;
}
