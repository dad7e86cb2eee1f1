// The whole capture driver on the simulated camera, as the Stream class and the USB camera
// library would run it: driver entry, device start, stream information, data intersection and
// open for one format, bandwidth and start, live video from a moving scene, raw snapshots
// through the registry hand-shake, stop, close and uninitialisation. Faults on the way (damaged
// packets, bad stills, a busy or unplugged camera, failing registry writes, a refused snapshot
// file) can be switched on; every delivered sample is checked against the frames the camera
// sent.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "simcam/packets.h"

enum class Unplug { never, midFrame, midSnapshot };

struct CaptureOptions {
  std::string scene;              // a PNG or PPM picture; empty: the built-in scene
  int width = 320;                // an offered output size
  int height = 240;
  std::string format = "rgb24";   // rgb24, i420 or kwj6
  int frames = 10;
  simcam::PacketFaultRates packetFaults;  // share of data packets hit by each kind of fault
  double stillFaults = 0;         // share of stills sent truncated or over-long
  bool busyCamera = false;        // the camera never reports idle or started
  bool failRegistryWrites = false;  // the driver's registry writes fail for stretches of the run
  bool refuseSnapshotFile = false;  // the snapshot file is refused (or its write fails) half the time
  Unplug unplug = Unplug::never;  // the camera is pulled out in the middle of a frame or a still
  bool snapshotProperty = false;  // with Unplug::midSnapshot: the still is asked for by the property
  int snapshots = 1;              // raw snapshots asked for one after another through the registry
  bool measurePsnr = true;        // compare the good frames with the scene
  uint32_t seed = 1;
  std::string outputDir;          // empty: write nothing
  std::string video;              // empty: a file per frame; "avi" (rgb24) or "y4m" (i420): one video file
  std::function<void(int done, int total)> progress;
};

// Faults the camera injected, per kind.
struct InjectedFaults {
  simcam::PacketFaultCounts packets;
  int stillsTruncated = 0;
  int stillsOverlong = 0;
  int snapshotFilesRefused = 0;   // the file's creation refused
  int snapshotWritesFailed = 0;   // the file's write failed
  std::size_t registryWritesFailed = 0;
  bool unplugged = false;
};

struct CaptureReport {
  // Frames and samples.
  int framesSent = 0;             // whole video frames the camera sent while the client read
  int framesSpoiled = 0;          // of them, frames that lost data on the way
  int framesDelivered = 0;        // samples completed for the client
  int newFrames = 0;              // samples that were the decode (or the compressed frame) just sent
  int badFramesReplaced = 0;      // samples that repeated the last good picture (or the empty frame)
  int wrongSamples = 0;           // samples that were neither: part of a frame, a stale or foreign one
  int cancelledReads = 0;         // reads the stop cancelled (the frame cut off by the unplug)
  int framesUnread = 0;           // frames the camera sent after the client had taken its frames
  // What the driver told the library.
  std::size_t framesDropped = 0;  // frames closed while no read waited
  std::size_t framesMarkedBad = 0;
  std::size_t emptyPacketsSkipped = 0;
  std::size_t stillRetriesRequested = 0;
  InjectedFaults injected;
  int stillsSent = 0;
  int stillsBad = 0;              // stills that lost data or had the wrong length
  // Snapshots through the registry hand-shake.
  int snapshotsAsked = 0;
  int snapshotsWritten = 0;       // "SnapShot" = 1, the file holding a whole good still
  int snapshotsFailed = 0;        // "SnapShot" = 2
  int snapshotsUnfinished = 0;    // given up by the program after waiting
  int snapshotErrors = 0;         // outcomes the faults do not explain (a torn or stale file, ...)
  uint32_t snapshotPropertyAddress = 0;  // answer of the snapshot property (Unplug::midSnapshot)
  bool snapshotPropertyAsked = false;
  double psnrMean = 0;            // of the good frames against the scene at the output size
  double psnrMin = 0;
  int goodFrames = 0;
  uint32_t snapShot = 0;          // "SnapShot" after the hand-shake: 1 written, 2 failed
  int snapshotAtFrame = -1;       // frames sent before the worker had finished the first hand-shake
  int workerPasses = 0;           // runs of the poll worker while the stream ran
  uint64_t snapshotFileSize = 0;
  std::vector<std::pair<std::string, uint32_t>> registry;  // the driver's values at the end
  std::size_t poolBlocksOutstanding = 0;
  std::size_t poolErrors = 0;
  std::size_t openFileHandles = 0;
  std::vector<std::string> files;  // written to the output folder

  // The counts add up and nothing was wrong.
  bool Consistent() const;
};

bool RunCapture(const CaptureOptions& options, CaptureReport* report, std::string* error);

// The report's figures as lines of text.
std::string DescribeCapture(const CaptureReport& report);

// Samples are compared by a 64-bit hash of their bytes.
uint64_t SampleHash(const uint8_t* data, size_t size);

// The still image the camera sends as its still number `id`: a pattern that names the still in
// its first four bytes, so a snapshot file shows which still it holds and whether all of it.
std::vector<uint8_t> NumberedStillImage(uint32_t id);
