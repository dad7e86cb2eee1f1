// kwj6 demo OUTDIR: codes the built-in picture (a generated scene) as KWJ6 samples at the three
// coded sizes, decodes them at every output size in both formats with the capture driver's
// decoder and in RGB24 with the decompressor's, and writes each picture as a PNG to OUTDIR.
#include <cstdio>
#include <filesystem>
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

namespace {

constexpr int kDemoQuantSet = 3;  // the set the capture driver programs

std::string SizeName(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

// One way of decoding to show at each output size. A row with codec set must use rgb24, since
// DecodeThroughCodec takes no format and WriteDecodedPicture would read its bytes by the format
// given here.
struct DemoOutput {
  const char* name;  // file name prefix
  bool codec;
  DecodeFormat format;
};

constexpr DemoOutput kDemoOutputs[] = {
    {"driver-rgb24", false, DecodeFormat::rgb24},
    {"driver-i420", false, DecodeFormat::i420},
    {"codec-rgb24", true, DecodeFormat::rgb24},
};

}  // namespace

// Works in two passes: the first makes one sample per coded size, the second decodes these samples
// at each output size. The first failure ends the command, and files written until then stay in
// OUTDIR.
int RunDemoCommand(int argc, char** argv) {
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::printf("usage: kwj6 demo OUTDIR\n"
                "  Codes the built-in picture as KWJ6 samples (160x112, 320x240, 640x480), decodes\n"
                "  them at every output size as rgb24 and i420 (capture driver) and rgb24\n"
                "  (decompressor), and writes the pictures as PNG files to OUTDIR.\n");
    return 0;
  }
  if (argc != 2) return Fail("demo", "expected OUTDIR (see kwj6 demo --help)", 2);
  const std::filesystem::path out = argv[1];
  std::error_code ec;
  // An existing directory is no error here, so the demo can be run again into the same place.
  std::filesystem::create_directories(out, ec);
  if (ec) return Fail("demo", "cannot create " + out.string() + ": " + ec.message());
  std::string error;

  // Runs parallel to kCodedSizes: samples[i] holds the frame coded at kCodedSizes[i], which the
  // lookup in the second pass relies on.
  Sample samples[std::size(kCodedSizes)];
  for (size_t i = 0; i < std::size(kCodedSizes); ++i) {
    const CodedSize& size = kCodedSizes[i];
    const Picture picture = MakeScene(size.width, size.height);
    const std::string name = SizeName(size.width, size.height);
    std::vector<uint8_t> bytes;
    // The order matters. SampleFromBytes comes last because bytes is moved into it, so the file
    // has to be written before. The || chain stops at the first failure, leaving that step's
    // message in error.
    if (!EncodeSample(picture, kDemoQuantSet, &bytes, &error) ||
        !SavePng((out / ("source-" + name + ".png")).string(), picture, &error) ||
        !WriteFileWhole((out / ("sample-" + name + ".kwj6")).string(), bytes, &error) ||
        !SampleFromBytes(std::move(bytes), "sample-" + name, &samples[i], &error)) {
      return Fail("demo", error);
    }
    // The length is taken from the stored sample, as the local bytes has been moved from by now.
    std::printf("sample-%s.kwj6: %zu bytes, quantisation set %d\n", name.c_str(), samples[i].bytes.size(),
                kDemoQuantSet);
  }

  int written = 0;
  for (const OutputSize& size : kOutputSizes) {
    const Sample* sample = nullptr;
    // Finds the sample whose coded size this output size is made from. Each source size in
    // kOutputSizes must also be in kCodedSizes, because sample stays null without a match and is
    // dereferenced below.
    for (size_t i = 0; i < std::size(kCodedSizes); ++i) {
      if (kCodedSizes[i].width == size.sourceWidth && kCodedSizes[i].height == size.sourceHeight) sample = &samples[i];
    }
    for (const DemoOutput& o : kDemoOutputs) {
      std::vector<uint8_t> bytes;
      // Level 0 leaves the gamma curve off on both paths, so the pictures of the two decoders can
      // be compared.
      const bool ok = o.codec ? DecodeThroughCodec(*sample, size.width, size.height, 0, &bytes, &error)
                              : DecodeLikeDriver(*sample, size.width, size.height, o.format, 0, &bytes, &error);
      const std::string file = std::string(o.name) + "-" + SizeName(size.width, size.height) + ".png";
      // Testing ok first skips the writing after a failed decode and keeps the decoder's message
      // for the report.
      if (!ok || !WriteDecodedPicture((out / file).string(), OutputKind::png, o.format, bytes, size.width,
                                      size.height, &error)) {
        return Fail("demo", file + ": " + error);
      }
      // Shows the size of the decoded buffer, not of the PNG: at 320x240 that is 230400 for rgb24
      // and 115200 for i420.
      std::printf("%-26s %7zu bytes decoded from %dx%d\n", file.c_str(), bytes.size(), size.sourceWidth,
                  size.sourceHeight);
      ++written;
    }
  }
  std::printf("wrote %d decoded pictures, the source pictures and the samples to %s\n", written,
              std::filesystem::absolute(out).c_str());
  return 0;
}
