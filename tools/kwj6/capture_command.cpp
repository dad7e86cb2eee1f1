// kwj6 capture OUTPUT_DIR: runs the capture driver on the simulated camera and writes what a
// client of the stream would get: the frames, the raw snapshot and a report.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <unistd.h>

#include "tools/capture/capture_session.h"
#include "tools/kwj6/avi_file.h"
#include "tools/kwj6/commands.h"
#include "tools/kwj6/options.h"
#include "tools/kwj6/sample_file.h"

int RunCaptureCommand(int argc, char** argv) {
  ParsedArguments args;
  std::string error;
  if (!ParseArguments(argc, argv, {"scene", "size", "format", "frames", "faults"}, &args, &error)) {
    return Fail("capture", error, 2);
  }
  if (args.help) {
    std::printf("usage: kwj6 capture [--scene PICTURE] [--size WxH] [--format rgb24|i420|kwj6] [--frames N]\n"
                "                    [--faults RATE] OUTPUT_DIR\n"
                "  Runs the capture driver zr415 on the simulated camera: device start, format negotiation,\n"
                "  N frames of live video from a moving scene (the built-in one by default), a raw snapshot\n"
                "  through the registry hand-shake, stop and removal. Writes the frames (PNG, or KWJ6\n"
                "  samples that kwj6 decode reads), snapraw.dat and report.txt to OUTPUT_DIR; with\n"
                "  --format kwj6 also capture.avi, the samples as a video file that Windows players open\n"
                "  with the decompressor zr415dec.\n"
                "  RATE is the share of damaged packets (0 to 1, default 0).\n");
    return 0;
  }
  if (args.positional.size() != 1) return Fail("capture", "expected OUTPUT_DIR (see kwj6 capture --help)", 2);
  CaptureOptions options;
  options.outputDir = args.positional[0];
  if (args.options.count("scene")) options.scene = args.options["scene"];
  if (args.options.count("size") && !ParseSize(args.options["size"], &options.width, &options.height)) {
    return Fail("capture", "bad --size '" + args.options["size"] + "'", 2);
  }
  if (args.options.count("format")) options.format = args.options["format"];
  if (args.options.count("frames") && !ParseNumber(args.options["frames"], 1, 10000, &options.frames)) {
    return Fail("capture", "bad --frames '" + args.options["frames"] + "'", 2);
  }
  if (args.options.count("faults")) {
    char* end = nullptr;
    options.faults = std::strtod(args.options["faults"].c_str(), &end);
    // Written so that "nan", which compares false with everything, is refused as well.
    if (end == args.options["faults"].c_str() || *end != 0 || !(options.faults >= 0 && options.faults <= 1)) {
      return Fail("capture", "bad --faults '" + args.options["faults"] + "' (0 to 1)", 2);
    }
  }
  // A run that fails leaves nothing of its own: the files it wrote go, and so does the output
  // folder when the run made it (and nothing else is in it).
  const std::filesystem::path outputDir = options.outputDir;
  std::error_code ec;
  const bool folderExisted = std::filesystem::exists(outputDir, ec);
  std::filesystem::create_directories(outputDir, ec);
  if (ec) return Fail("capture", "cannot create " + options.outputDir + ": " + ec.message());
  CaptureReport report;
  auto failed = [&](const std::string& message) {
    for (const std::string& name : report.files) std::filesystem::remove(outputDir / name, ec);
    if (!folderExisted) std::filesystem::remove(outputDir, ec);
    return Fail("capture", message);
  };
  if (isatty(fileno(stderr))) {
    options.progress = [](int done, int total) {
      std::fprintf(stderr, "\rcapture: frame %d of %d", done, total);
      if (done == total) std::fprintf(stderr, "\n");
    };
  }
  if (!RunCapture(options, &report, &error)) return failed(error);
  if (options.format == "kwj6") {
    // The delivered samples, in the order they came, as the frames of an AVI file.
    std::vector<std::vector<uint8_t>> samples;
    for (const std::string& name : report.files) {
      if (name.size() < 5 || name.compare(name.size() - 5, 5, ".kwj6") != 0) continue;
      samples.emplace_back();
      if (!ReadFileBytes((outputDir / name).string(), &samples.back(), &error)) return failed(error);
    }
    constexpr int64_t kDriverFrameInterval = 333333;  // the stream format's AvgTimePerFrame
    if (!WriteKwj6Avi((outputDir / "capture.avi").string(), options.width, options.height, kDriverFrameInterval,
                      samples, &error)) {
      return failed(error);
    }
    report.files.push_back("capture.avi");
  }
  std::ostringstream text;
  text << "format " << options.format << " " << options.width << "x" << options.height << "\n";
  text << "frames delivered " << report.framesDelivered << "\n";
  text << "bad frames replaced " << report.badFramesReplaced << "\n";
  char psnr[96];
  std::snprintf(psnr, sizeof psnr, "psnr against the scene: mean %.2f dB, lowest %.2f dB over %d good frames\n",
                report.psnrMean, report.psnrMin, report.goodFrames);
  text << psnr;
  text << "snapshot " << (report.snapShot == 1 ? "written" : report.snapShot == 2 ? "failed" : "not finished")
       << ", snapraw.dat " << report.snapshotFileSize
       << " bytes\n";
  text << "poll worker passes " << report.workerPasses << ", hand-shake done after " << report.snapshotAtFrame
       << " frames\n";
  text << "registry at the end:\n";
  for (const auto& [name, value] : report.registry) text << "  " << name << " = " << value << "\n";
  text << "pool blocks outstanding " << report.poolBlocksOutstanding << "\n";
  const std::string reportText = text.str();
  if (!WriteFileWhole((outputDir / "report.txt").string(), std::vector<uint8_t>(reportText.begin(), reportText.end()),
                      &error)) {
    return failed(error);
  }
  std::fputs(text.str().c_str(), stdout);
  std::printf("wrote %zu files and report.txt to %s\n", report.files.size(), options.outputDir.c_str());
  return report.poolBlocksOutstanding == 0 && report.poolErrors == 0 ? 0 : 1;
}
