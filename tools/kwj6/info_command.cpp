// kwj6 info SAMPLE: the header fields of a delivered "KWJ6" sample, its quantisation-set
// selector and stream length, and whether (and at which coded size) its frame decodes.
#include <cstdio>
#include <string>

#include "decoder/byte_order.h"
#include "decoder/defect_fix.h"
#include "tools/kwj6/commands.h"
#include "tools/kwj6/options.h"
#include "tools/kwj6/sample_decode.h"
#include "tools/kwj6/sample_file.h"
#include "tools/video/avi_reader.h"

namespace {

// Takes one positional argument and sends it down one of two paths: a RIFF file goes to
// RecordingInfoCommand, anything else is loaded as a single sample. The header lines are printed
// before completeness and decoding are tested, so a truncated or undecodable sample still shows
// what its header says. On the sample path, status 2 stands for a usage error, 1 for a file that
// does not load or decode, and 0 for a frame that decodes.
constexpr const char* kUsage =
    "usage: kwj6 info SAMPLE|RECORDING.avi\n"
    "  Prints the header of a KWJ6 sample, its quantisation-set selector, its stream length and\n"
    "  whether its frame decodes (exit status 1 when it does not). For a recording (an AVI file\n"
    "  with a KWJ6 video stream): its streams, frame rate, frame count, dropped frames, sizes,\n"
    "  the index the frames were found by and where the file is damaged (exit status 1).\n";

}  // namespace

int RunInfoCommand(int argc, char** argv) {
  ParsedArguments args;
  std::string error;
  // The empty name list makes ParseArguments refuse options other than --help and -h.
  if (!ParseArguments(argc, argv, {}, &args, &error)) return Fail("info", error, 2);
  if (args.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (args.positional.size() != 1) return Fail("info", "expected one SAMPLE (see kwj6 info --help)", 2);
  // Has to come before LoadSample, which would treat the container as one sample; the exit status
  // is the callee's.
  if (LooksLikeRiff(args.positional[0])) return RecordingInfoCommand(args.positional[0]);
  Sample sample;
  if (!LoadSample(args.positional[0], &sample, &error)) return Fail("info", error);
  // header and list point into sample.bytes, so that vector must stay unchanged while they are in
  // use.
  const uint8_t* header = sample.bytes.data();
  const uint8_t* list = header + kFrameHeaderDefectListOffset;
  const uint16_t flags = ReadLe16(list + kDefectListFlagsOffset);
  std::printf("file:           %s (%zu bytes)\n", args.positional[0].c_str(), sample.bytes.size());
  std::printf("magic:          %.4s\n", reinterpret_cast<const char*>(header + kFrameHeaderMagicOffset));
  std::printf("version:        %u\n", ReadLe16(header + kFrameHeaderVersionOffset));
  std::printf("gamma level:    %u\n", header[kFrameHeaderGammaOffset]);
  std::printf("contrast:       %u\n", ReadLe16(header + kFrameHeaderContrastOffset));
  // "enabled" is the raw flag bit, while "applied" is the answer of DefectListIsActive for the
  // parsed settings; the two are tested separately.
  std::printf("defect list:    size %u, flags 0x%04x (%u entries%s), reference %u x %u%s\n",
              ReadLe16(list + kDefectListSizeOffset), flags, DefectEntryCount(flags),
              (flags & kDefectFlagEnable) ? ", enabled" : "", ReadLe16(list + kDefectListReferenceWidthOffset),
              ReadLe16(list + kDefectListReferenceHeightOffset),
              DefectListIsActive(sample.frame.settings.defectList) ? ", applied" : ", not applied");
  std::printf("selector:       %u (quantisation set)\n", sample.frame.selector);
  std::printf("stream length:  %u bytes stored (the file holds %u bytes of camera frame)\n",
              ReadLe32(header + kDeliveredLengthOffset), sample.cameraFrameSize());
  CodedSize size;
  uint32_t used = 0;
  // FindCodedSize refuses an incomplete sample too, but testing here first lets the output give
  // the reason.
  if (!sample.complete()) {
    std::printf("decodes:        no (%s)\n", TruncationMessage(sample).c_str());
    return 1;
  }
  // The sizes in the message are typed out, while the search walks kCodedSizes, so a change to
  // that table has to be carried over here.
  if (!FindCodedSize(sample, &size, &used)) {
    std::printf("decodes:        no (at none of 160x112, 320x240, 640x480)\n");
    return 1;
  }
  std::printf("decodes:        yes, at %d x %d (reads %u bytes of the stream)\n", size.width, size.height, used);
  return 0;
}
