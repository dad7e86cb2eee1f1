/*
 * Runs one complete capture against the simulated camera and fills the report. RunCapture checks
 * the options, starts the stream, checker and output, and then wires a clock pump whose callbacks
 * send frames and check the completed reads. Stream drives the poll worker and the snapshot client
 * until the frames are out, after which everything is shut down in order and the final counts are
 * taken. All the pieces share one CaptureRun, which the callbacks hold by reference.
 */
#include "tools/capture/capture_session.h"

#include <filesystem>
#include <memory>

#include "decoder/frame_format.h"
#include "driver/guids.h"
#include "driver/registry_values.h"
#include "driver/still_capture.h"
#include "kernel/testing.h"
#include "simcam/packets.h"
#include "tools/capture/capture_output.h"
#include "tools/capture/clock_pump.h"
#include "tools/capture/driver_marks.h"
#include "tools/capture/fault_plan.h"
#include "tools/capture/sample_checker.h"
#include "tools/capture/scene_player.h"
#include "tools/capture/snapshot_client.h"
#include "tools/capture/stream_client.h"

namespace {

// The value 0xFFFFFFFF stands for an unknown name, and RunCapture tests for it.
uint32_t FourccOf(const std::string& format) {
  if (format == "rgb24") return kFourCcRgb24;
  if (format == "i420") return kFourCcI420;
  if (format == "kwj6") return kFourCcKwj6;
  return 0xFFFFFFFF;
}

// Returns false in every case, so a caller can set the message and leave in one statement; a null
// error is allowed.
bool Fail(std::string* error, const std::string& message) {
  if (error) *error = message;
  return false;
}

// The pieces of one run.
struct CaptureRun {
  const CaptureOptions* options = nullptr;
  CaptureReport* report = nullptr;
  std::unique_ptr<StreamClient> client = std::make_unique<StreamClient>();
  ScenePlayer scene;
  FaultPlan faults;
  SampleChecker checker;
  CaptureOutput output;
  SnapshotClient snapshots;
  ClockPump pump;
  DriverMarks marks;
};

// One run of the poll worker, the driver's registry writes failing during it when the plan
// says so, and the snapshot program's look after it. Whether the worker ran.
bool WorkerPass(CaptureRun& run) {
  // Drawn once per pass, so a failing stretch covers the whole pass.
  const bool registryFailing = DrawRegistryFailing(run.faults);
  if (registryFailing) {
    kernel_testing::FailRegistryWrites(true);
    run.snapshots.request.registryTrouble = true;
  }
  const bool ran = kernel_testing::RunQueuedWorkItems() > 0;
  // Switched off before the snapshot client's turn, so that the failures hit only the worker's own
  // writes.
  if (registryFailing) kernel_testing::FailRegistryWrites(false);
  if (ran) run.report->workerPasses += 1;
  SnapshotClientTurn(run.snapshots, run.scene, run.faults, run.report);
  return ran;
}

// Live video until the client has its frames (with the snapshot property asked for on the way
// when the plan says so); then the camera streams on, unread, until the last hand-shake has
// finished; then the camera is pulled out, or a marker ends the last frame.
void Stream(CaptureRun& run) {
  CaptureReport* report = run.report;
  StreamClient& client = *run.client;
  SnapshotClientTurn(run.snapshots, run.scene, run.faults, report);
  // The loop sends no frames itself; pump.sent moves on through the clock pump. It also ends when
  // a pass finds no queued work item, since nothing would then carry the run forward.
  while (run.pump.sent < run.options->frames && !run.scene.unplugged) {
    // A negative propertyAtFrame means the property is not asked for. The flag is set before the
    // call, so it is asked once.
    if (run.faults.propertyAtFrame >= 0 && run.pump.sent >= run.faults.propertyAtFrame && !report->snapshotPropertyAsked) {
      report->snapshotPropertyAsked = true;
      report->snapshotPropertyAddress = AskSnapshotProperty(client);
      continue;
    }
    if (!WorkerPass(run)) break;
  }
  run.pump.streamingOn = true;
  // Gives a pending request at most kSnapshotPatience + 1 passes, so a hand-shake that never
  // finishes cannot hold up the run.
  for (int extra = 0; extra <= kSnapshotPatience && run.snapshots.request.pending && !run.scene.unplugged; ++extra) {
    WorkerPass(run);
  }
  if (run.scene.unplugged) {
    // The Stream class tells the driver the camera is gone; the worker sees it and ends.
    SendDeviceRequest(client, SRB_SURPRISE_REMOVAL);
    WorkerPass(run);
  } else {
    std::vector<simcam::Packet> closing = simcam::FramePackets(std::vector<uint8_t>(15, 0), client.packetSize);
    usbcamd_testing::DeliverPacket(client.device, closing[0]);
  }
}

// What the driver and the stand-ins tell at the end.
void TakeFinalCounts(CaptureReport* report) {
  for (const std::string& name : kernel_testing::RegistryValueNames(ZR_REGISTRY_KEY_NAME)) {
    // A listed value that cannot be read as a DWORD is reported as 0.
    report->registry.emplace_back(name, kernel_testing::RegistryDword(ZR_REGISTRY_KEY_NAME, name).value_or(0));
  }
  report->injected.registryWritesFailed = kernel_testing::FailedRegistryWrites();
  report->poolBlocksOutstanding = kernel_testing::LivePoolBlocks();
  report->poolErrors = kernel_testing::PoolErrors().size();
  report->openFileHandles = kernel_testing::OpenFileHandles();
}

}  // namespace

bool RunCapture(const CaptureOptions& options, CaptureReport* report, std::string* error) {
  const uint32_t fourcc = FourccOf(options.format);
  if (fourcc == 0xFFFFFFFF) return Fail(error, "unknown format '" + options.format + "' (rgb24, i420 or kwj6)");
  if (options.frames < 1) return Fail(error, "at least one frame");
  VideoFile video = VideoFile::none;
  // The container must match the sample format: "avi" with i420 is refused just like an unknown
  // name, while an empty name gives one file per frame.
  if (options.video == "avi" && fourcc == kFourCcRgb24) {
    video = VideoFile::avi;
  } else if (options.video == "y4m" && fourcc == kFourCcI420) {
    video = VideoFile::y4m;
  } else if (!options.video.empty()) {
    return Fail(error, "a video file is an AVI file of an rgb24 capture or a y4m stream of an i420 one, not '" +
                           options.video + "' of " + options.format);
  }
  CaptureRun run;
  run.options = &options;
  run.report = report;
  if (!LoadScene(options, &run.scene, error)) return false;
  StreamClient& client = *run.client;
  if (!StartStream(options, fourcc, &client, error)) return false;
  WatchDriverMarks(client.device, &run.marks);
  StartChecker(run.checker, options, fourcc, run.scene, client, report);
  // Comes after StartStream, because the video file needs the frame interval the client has by
  // then.
  StartOutput(run.output, options.outputDir, &report->files, video, options.width, options.height, client.frameInterval);
  run.faults = MakeFaultPlan(options);
  // When the still is asked for through the property, the client gets no registry snapshots to
  // request.
  run.snapshots = MakeSnapshotClient(options.snapshotProperty ? 0 : options.snapshots);

  ClockPump& pump = run.pump;
  pump.frameInterval = client.frameInterval;
  pump.frames = options.frames;
  pump.cameraGone = [&run] { return run.scene.unplugged; };
  pump.beforeFrames = [&run] {
    // Keeps the first moment only: snapshotAtFrame starts at -1 and is not changed again once set.
    if (run.report->snapshotAtFrame < 0 && SnapShotValue() != 0) run.report->snapshotAtFrame = run.pump.sent;
  };
  pump.sendFrame = [&run](int frame) {
    // Frames are numbered from 0; with 10 asked for, 0 to 9 count as read by the client and 10
    // onwards as sent after its last read.
    SendFrame(run.scene, *run.client, run.faults, frame, frame < run.options->frames, run.report);
    CheckCompletedReads(run.checker, run.scene, *run.client, run.output, run.report);
    if (run.options->progress && frame < run.options->frames) run.options->progress(frame + 1, run.options->frames);
  };
  StartClockPump(pump);
  Stream(run);
  // The pump's callbacks refer to run, so it has to stop before the shutdown and before run goes
  // out of scope.
  StopClockPump();
  kernel_testing::FailRegistryWrites(false);
  CheckCompletedReads(run.checker, run.scene, client, run.output, report);

  FinishChecker(run.checker, report);
  report->snapShot = SnapShotValue();
  std::error_code ec;
  const std::string& snapshotFile = run.snapshots.file;
  report->snapshotFileSize = std::filesystem::exists(snapshotFile, ec) ? std::filesystem::file_size(snapshotFile, ec) : 0;
  // Only queues the copy; the snapshot file has to stay in place until FinishOutput below.
  if (report->snapshotFileSize > 0) CopyIntoOutput(run.output, snapshotFile, ZR_SNAPSHOT_FILE_NAME);

  StopStream(client);
  CheckCompletedReads(run.checker, run.scene, client, run.output, report);  // the read of a frame cut off is cancelled
  // Read while the device still exists and before Reset clears the library's state.
  const usbcamd_testing::FrameStatistics statistics = usbcamd_testing::Frames(client.device);
  report->framesDropped = statistics.dropped;
  report->framesMarkedBad = run.marks.framesMarkedBad;
  report->emptyPacketsSkipped = run.marks.emptyPacketsSkipped;
  report->stillRetriesRequested = run.marks.stillsAskedAgain;
  RemoveCamera(client);
  // Taken after the camera is removed, so memory and handles the driver frees on removal are not
  // counted as left over.
  TakeFinalCounts(report);
  usbcamd_testing::Reset();
  // The error may be read only after this has joined the writer. On a failure the report keeps its
  // figures, but its file list is emptied.
  FinishOutput(run.output);
  if (!run.output.error.empty()) {
    // A failed run leaves none of its files behind.
    RemoveOutput(run.output);
    return Fail(error, run.output.error);
  }
  return true;
}
