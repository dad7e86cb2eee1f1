// kwj6: works with the camera's compressed "KWJ6" frames from the command line.
#include <cstdio>
#include <cstring>

#include "tools/kwj6/commands.h"

namespace {

// One table drives both the usage text and the dispatch in main, so a new subcommand needs just a
// row here and its run function. main handles the version and help requests first, then compares
// the first argument with the names in table order and returns the status of the matching
// function.
constexpr Kwj6Command kCommands[] = {
    {"demo", "OUTDIR", "codes the built-in picture, decodes it at every size and format, writes PNGs to OUTDIR",
     RunDemoCommand},
    {"encode", "PICTURE OUTPUT [--set 0-3] [--size WxH]", "codes a PNG or PPM picture as a KWJ6 sample", RunEncodeCommand},
    {"decode", "SAMPLE|RECORDING.avi OUTPUT [--size WxH] [--format rgb24|i420] [--decoder driver|codec] [--gamma 0-9]",
     "decodes a KWJ6 sample to .png, .ppm or .raw, or a recording to PNGs in a folder or a .y4m stream",
     RunDecodeCommand},
    {"info", "SAMPLE|RECORDING.avi", "prints a KWJ6 sample's header and whether it decodes, or a recording's streams",
     RunInfoCommand},
    {"convert", "RECORDING.avi OUTPUT.avi", "rewraps a recording as a Motion-JPEG AVI file, without loss",
     RunConvertCommand},
    {"capture", "[--scene PICTURE] [--size WxH] [--format rgb24|i420|kwj6] [--frames N] [--faults RATE] OUTPUT_DIR",
     "runs the capture driver on the simulated camera and writes the frames, the raw snapshot and a report",
     RunCaptureCommand},
};

void PrintUsage(FILE* out) {
  std::fprintf(out, "usage: kwj6 COMMAND [ARGUMENTS]\n       kwj6 --version\n\ncommands:\n");
  for (const Kwj6Command& c : kCommands) {
    std::fprintf(out, "  %s %s\n      %s\n", c.name, c.usage, c.summary);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Matches when --version is the sole argument; with more behind it, the word falls through to
  // the unknown-command message.
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("kwj6 (zr415) %s\n", ZR_VERSION);
    return 0;
  }
  // The count is tested first, which keeps strcmp away from a missing argv[1]. Requested help goes
  // to standard output with status 0, a missing command to standard error with status 2.
  if (argc < 2 || std::strcmp(argv[1], "help") == 0 || std::strcmp(argv[1], "--help") == 0) {
    PrintUsage(argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  for (const Kwj6Command& c : kCommands) {
    // Shifts the arguments by one: for "kwj6 info a.avi" the function gets argc 2, with "info" as
    // argv[0].
    if (std::strcmp(argv[1], c.name) == 0) return c.run(argc - 1, argv + 1);
  }
  std::fprintf(stderr, "kwj6: unknown command '%s'\n", argv[1]);
  PrintUsage(stderr);
  return 2;
}
