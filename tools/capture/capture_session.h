// The whole capture driver on the simulated camera, as the Stream class and the USB camera
// library would run it: driver entry, device start, stream information, data intersection and
// open for one format, bandwidth and start, live video from a moving scene, a raw snapshot
// through the registry hand-shake, stop, close and uninitialisation.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct CaptureOptions {
  std::string scene;              // a PNG or PPM picture; empty: the built-in scene
  int width = 320;                // an offered output size
  int height = 240;
  std::string format = "rgb24";   // rgb24, i420 or kwj6
  int frames = 10;
  double faults = 0;              // share of packets damaged (0 to 1)
  uint32_t seed = 1;
  std::string outputDir;          // empty: write nothing
  std::function<void(int done, int total)> progress;
};

struct CaptureReport {
  int framesDelivered = 0;
  int badFramesReplaced = 0;      // frames with a damaged packet, replaced by the driver
  double psnrMean = 0;            // of the good frames against the scene at the output size
  double psnrMin = 0;
  int goodFrames = 0;
  uint32_t snapShot = 0;          // "SnapShot" after the hand-shake: 1 written, 2 failed
  int snapshotAtFrame = -1;       // frames sent before the worker had finished the hand-shake
  int workerPasses = 0;           // runs of the poll worker while the stream ran
  uint64_t snapshotFileSize = 0;
  std::vector<std::pair<std::string, uint32_t>> registry;  // the driver's values at the end
  std::size_t poolBlocksOutstanding = 0;
  std::size_t poolErrors = 0;
  std::vector<std::string> files;  // written to the output folder
};

bool RunCapture(const CaptureOptions& options, CaptureReport* report, std::string* error);
