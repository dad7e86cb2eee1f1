// kwj6 capture OUTPUT_DIR: runs the capture driver on the simulated camera and writes what a
// client of the stream would get: the frames, the raw snapshot and a report.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <unistd.h>

#include "driver/stream_formats.h"
#include "tools/capture/capture_session.h"
#include "tools/kwj6/avi_file.h"
#include "tools/kwj6/commands.h"
#include "tools/kwj6/options.h"
#include "tools/kwj6/sample_file.h"

namespace {

// "0.01" as a share from 0 to 1.
bool ParseShare(const std::string& text, double* value) {
  // strtod leaves end at the start when it finds no number, and short of the terminator when text
  // follows, so "" and "0.5x" are both refused. NaN fails the range comparisons. The value is
  // written even when the result is false.
  char* end = nullptr;
  *value = std::strtod(text.c_str(), &end);
  return end != text.c_str() && *end == 0 && *value >= 0 && *value <= 1;
}

// "errored=0.01,still=0.2": the share of each kind of fault.
bool ParseFaultList(const std::string& text, CaptureOptions* options, std::string* error) {
  // Splits at commas. An empty list succeeds and changes nothing, and a comma at the very end adds
  // no item, but an empty item between two commas is refused for lack of '='.
  std::stringstream list(text);
  std::string item;
  while (std::getline(list, item, ',')) {
    const size_t equals = item.find('=');
    double share = 0;
    if (equals == std::string::npos || !ParseShare(item.substr(equals + 1), &share)) {
      *error = "bad --fault '" + item + "' (KIND=SHARE, the share from 0 to 1)";
      return false;
    }
    const std::string kind = item.substr(0, equals);
    simcam::PacketFaultRates& p = options->packetFaults;
    // Only the named share is replaced, and a kind given twice keeps its last value. Shares set
    // earlier by --faults stay for the other kinds: 0.1 there and errored=0.5 here give 0.5 + 4 *
    // 0.02 = 0.58 in total.
    if (kind == "errored") p.errored = share;
    else if (kind == "short") p.shortPacket = share;
    else if (kind == "sequence") p.outOfSequence = share;
    else if (kind == "empty") p.empty = share;
    else if (kind == "filler") p.filler = share;
    else if (kind == "still") options->stillFaults = share;
    else {
      *error = "unknown fault kind '" + kind + "' (errored, short, sequence, empty, filler, still)";
      return false;
    }
  }
  // Tested after the whole list, on the final values: errored=0.6,short=0.5 adds up to 1.1 and is
  // refused. The share of still faults is separate and does not count towards this sum.
  const simcam::PacketFaultRates& p = options->packetFaults;
  if (p.errored + p.shortPacket + p.outOfSequence + p.empty + p.filler > 1) {
    *error = "the packet faults' shares add up to more than 1";
    return false;
  }
  return true;
}

// The flags for busy, registry and file add up, but there is a single unplug setting, so the last
// unplug item in the list decides it.
bool ParseTroubleList(const std::string& text, CaptureOptions* options, std::string* error) {
  std::stringstream list(text);
  std::string item;
  while (std::getline(list, item, ',')) {
    if (item == "busy") options->busyCamera = true;
    else if (item == "registry") options->failRegistryWrites = true;
    else if (item == "file") options->refuseSnapshotFile = true;
    else if (item == "unplug-frame") options->unplug = Unplug::midFrame;
    else if (item == "unplug-snapshot") options->unplug = Unplug::midSnapshot;
    else if (item == "unplug-property") {
      // The same moment of unplugging as unplug-snapshot; only snapshotProperty tells the two
      // apart.
      options->unplug = Unplug::midSnapshot;
      options->snapshotProperty = true;
    } else {
      *error = "unknown trouble '" + item + "' (busy, registry, file, unplug-frame, unplug-snapshot, unplug-property)";
      return false;
    }
  }
  return true;
}

}  // namespace

// Goes through three stages: parse and check the arguments, run the capture, then write the AVI
// file and the report. Bad arguments give status 2 before anything touches the disk. A run whose
// report is inconsistent gives 1 and keeps its files, while a run that fails goes through
// failed(), which removes them.
int RunCaptureCommand(int argc, char** argv) {
  ParsedArguments args;
  std::string error;
  if (!ParseArguments(argc, argv, {"scene", "size", "format", "frames", "video", "faults", "fault", "trouble", "snapshots", "seed"},
                      &args, &error)) {
    return Fail("capture", error, 2);
  }
  if (args.help) {
    std::printf("usage: kwj6 capture [--scene PICTURE] [--size WxH] [--format rgb24|i420|kwj6] [--frames N]\n"
                "                    [--video avi|y4m] [--faults SHARE] [--fault KIND=SHARE,...] [--trouble WHAT,...]\n"
                "                    [--snapshots N] [--seed N] OUTPUT_DIR\n"
                "  Runs the capture driver zr415 on the simulated camera: device start, format negotiation,\n"
                "  N frames of live video from a moving scene (the built-in one by default), raw snapshots\n"
                "  through the registry hand-shake, stop and removal. Writes the frames (PNG, or KWJ6\n"
                "  samples that kwj6 decode reads), snapraw.dat and report.txt to OUTPUT_DIR; with\n"
                "  --format kwj6 also capture.avi, the samples as a video file that Windows players open\n"
                "  with the decompressor zr415dec. Every sample is checked against the frame the camera\n"
                "  sent; the exit status is 1 when a sample, a snapshot or a count is wrong or memory is left.\n"
                "  On a terminal it shows the frames captured on standard error.\n"
                "  --video avi      the frames as one uncompressed RGB24 AVI file, capture.avi, instead of\n"
                "                   PNGs (rgb24)\n"
                "  --video y4m      the frames as one YUV4MPEG2 stream, capture.y4m, instead of PNGs (i420)\n"
                "  --faults SHARE   share of data packets damaged (0 to 1), spread over the five packet kinds\n"
                "  --fault KIND=SHARE  one kind: errored, short, sequence (out of sequence), empty, filler\n"
                "                   (a 0xFF data packet slipped in), still (a still truncated or over-long)\n"
                "  --trouble WHAT   busy (the camera never idle), registry (the driver's registry writes fail\n"
                "                   now and then), file (the snapshot file refused or its write failing for\n"
                "                   two snapshots in three), unplug-frame, unplug-snapshot (pulled out inside\n"
                "                   a frame, or inside a still the registry asked for), unplug-property\n"
                "                   (inside a still the snapshot property asked for)\n"
                "  --snapshots N    snapshots asked for one after another (default 1)\n"
                "  --seed N         seed of the faults (default 1)\n");
    return 0;
  }
  if (args.positional.size() != 1) return Fail("capture", "expected OUTPUT_DIR (see kwj6 capture --help)", 2);
  CaptureOptions options;
  options.outputDir = args.positional[0];
  // An option that is not given leaves the default of CaptureOptions in place.
  if (args.options.count("scene")) options.scene = args.options["scene"];
  if (args.options.count("size") && !ParseSize(args.options["size"], &options.width, &options.height)) {
    return Fail("capture", "bad --size '" + args.options["size"] + "'", 2);
  }
  // Format and video are passed on as typed; no list of accepted values is applied here.
  if (args.options.count("format")) options.format = args.options["format"];
  if (args.options.count("video")) options.video = args.options["video"];
  if (args.options.count("frames") && !ParseNumber(args.options["frames"], 1, 100000, &options.frames)) {
    return Fail("capture", "bad --frames '" + args.options["frames"] + "'", 2);
  }
  if (args.options.count("faults")) {
    double share = 0;
    if (!ParseShare(args.options["faults"], &share)) {
      return Fail("capture", "bad --faults '" + args.options["faults"] + "' (0 to 1)", 2);
    }
    // Split evenly, so 0.1 gives each packet kind 0.02 and the sum stays within the limit of 1.
    // Still faults are not included.
    options.packetFaults = {share / 5, share / 5, share / 5, share / 5, share / 5};
  }
  // Comes after --faults, which sets all five packet shares at once and would otherwise overwrite
  // the single ones.
  if (args.options.count("fault") && !ParseFaultList(args.options["fault"], &options, &error)) {
    return Fail("capture", error, 2);
  }
  if (args.options.count("trouble") && !ParseTroubleList(args.options["trouble"], &options, &error)) {
    return Fail("capture", error, 2);
  }
  if (args.options.count("snapshots") && !ParseNumber(args.options["snapshots"], 0, 10000, &options.snapshots)) {
    return Fail("capture", "bad --snapshots '" + args.options["snapshots"] + "'", 2);
  }
  // ParseNumber fills an int; the limit of 999999999 fits one, and with no negative values the
  // later cast to uint32_t loses nothing.
  int seed = 1;
  if (args.options.count("seed") && !ParseNumber(args.options["seed"], 0, 999999999, &seed)) {
    return Fail("capture", "bad --seed '" + args.options["seed"] + "'", 2);
  }
  options.seed = static_cast<uint32_t>(seed);
  // A run that fails leaves nothing of its own: the files it wrote go, and so does the output
  // folder when the run made it (and nothing else is in it).
  const std::filesystem::path outputDir = options.outputDir;
  std::error_code ec;
  // Has to be asked before the folder is created, as afterwards the answer would be yes in either
  // case.
  const bool folderExisted = std::filesystem::exists(outputDir, ec);
  // A folder that is already there is not an error, so a run can write into an existing one.
  std::filesystem::create_directories(outputDir, ec);
  if (ec) return Fail("capture", "cannot create " + options.outputDir + ": " + ec.message());
  CaptureReport report;
  // Captures by reference, so it sees the files listed in the report at the moment of the failure,
  // not those at its definition. Each later failure returns through it.
  auto failed = [&](const std::string& message) {
    for (const std::string& name : report.files) std::filesystem::remove(outputDir / name, ec);
    // remove does not descend into a folder: one that still holds something stays, and the error
    // only lands in ec.
    if (!folderExisted) std::filesystem::remove(outputDir, ec);
    return Fail("capture", message);
  };
  // On a terminal: the frames captured so far on one line, and a closing line.
  const bool talk = isatty(fileno(stderr)) == 1;
  // The progress callback keeps a reference to this, so it has to live as long as the callback can
  // be called.
  bool shown = false;
  if (talk) {
    options.progress = [&shown](int done, int total) {
      // The carriage return goes back to the start of the line, so each count overwrites the one
      // before.
      std::fprintf(stderr, "\rcapture: frame %d of %d", done, total);
      shown = true;
    };
  }
  const auto started = std::chrono::steady_clock::now();
  const bool captured = RunCapture(options, &report, &error);
  // Ends the progress line first, so that an error message or the closing line starts on a line of
  // its own.
  if (shown) std::fputc('\n', stderr);
  if (!captured) return failed(error);
  if (talk) {
    // Measures RunCapture alone, without the AVI file and report that follow. 300 frames in 2.5 s
    // are shown as 120 a second.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::fprintf(stderr, "capture: %d frames in %.1f s, %.0f frames a second\n", report.framesDelivered, seconds,
                 seconds > 0 ? report.framesDelivered / seconds : 0.0);
  }
  if (options.format == "kwj6") {
    // The delivered samples, in the order they came, as the frames of an AVI file.
    std::vector<std::string> names;
    // Kept in step with names: both get one entry for each sample.
    std::vector<uint64_t> sizes;
    for (const std::string& name : report.files) {
      // The length test comes first because size() - 5 would wrap round for a shorter name.
      // "a.kwj6" has 6 characters, so the comparison starts at 1.
      if (name.size() < 5 || name.compare(name.size() - 5, 5, ".kwj6") != 0) continue;
      std::error_code ec;
      names.push_back(name);
      // With an error code, file_size reports a missing file through ec instead of throwing.
      sizes.push_back(std::filesystem::file_size(outputDir / name, ec));
      if (ec) return failed("cannot read " + (outputDir / name).string());
    }
    // Checked before the samples are read back: a capture too long for an AVI file would
    // otherwise hold all of them in memory first.
    if (Kwj6AviFileSize(sizes) > kLargestKwj6Avi) {
      return failed("the AVI file of " + std::to_string(names.size()) + " samples would be larger than 2 GB");
    }
    std::vector<std::vector<uint8_t>> samples;
    for (const std::string& name : names) {
      // The empty entry is added first and filled in place, so the bytes of a sample are not
      // copied again.
      samples.emplace_back();
      if (!ReadFileBytes((outputDir / name).string(), &samples.back(), &error)) return failed(error);
    }
    if (!WriteKwj6Avi((outputDir / "capture.avi").string(), options.width, options.height, kMinFrameInterval,
                      samples, &error)) {
      return failed(error);
    }
    // Listed only once it is complete. From here on it counts in the closing message and is
    // removed with the others if the report cannot be written.
    report.files.push_back("capture.avi");
  }
  std::ostringstream text;
  text << "format " << options.format << " " << options.width << "x" << options.height << "\n";
  text << DescribeCapture(report);
  // str() returns a new string at each call, so one copy is kept here: the begin and end iterators
  // below must belong to the same string.
  const std::string reportText = text.str();
  // report.txt does not join report.files, which is why the closing message names it beside the
  // count.
  if (!WriteFileWhole((outputDir / "report.txt").string(), std::vector<uint8_t>(reportText.begin(), reportText.end()),
                      &error)) {
    return failed(error);
  }
  std::fputs(text.str().c_str(), stdout);
  std::printf("wrote %zu files and report.txt to %s\n", report.files.size(), options.outputDir.c_str());
  return report.Consistent() ? 0 : 1;
}
