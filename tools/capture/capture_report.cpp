/*
 * Judges and prints the figures that a finished capture run left in its CaptureReport. Consistent
 * compares counts gathered on different sides of the run, and DescribeCapture turns the figures
 * into lines of text that end with that verdict. Neither changes the report, so both are meant for
 * after RunCapture has filled it.
 */
#include "tools/capture/capture_session.h"

#include <cstdio>
#include <sstream>

// Snapshots that failed or stayed unfinished do not spoil the result, since injected faults can
// cause them; only snapshotErrors, the outcomes no fault explains, must be zero.
bool CaptureReport::Consistent() const {
  // Every frame sent must come back as one sample, and every spoiled one as a repeat that the
  // driver marked bad. With 10 sent and 2 spoiled: 10 delivered, 8 new, 2 replaced, 2 marked bad.
  const bool framesAddUp = framesDelivered == newFrames + badFramesReplaced + wrongSamples &&
                           framesSent == framesDelivered && newFrames == framesSent - framesSpoiled &&
                           badFramesReplaced == framesSpoiled && static_cast<int>(framesMarkedBad) == framesSpoiled;
  const bool emptiesAddUp = emptyPacketsSkipped == injected.packets.empty;
  // Frames sent after the client stopped reading find no read waiting, so the library's dropped
  // count must equal the unread count exactly.
  return framesAddUp && emptiesAddUp && framesDropped == static_cast<std::size_t>(framesUnread) && wrongSamples == 0 && snapshotErrors == 0 && poolBlocksOutstanding == 0 &&
         poolErrors == 0 && openFileHandles == 0;
}

std::string DescribeCapture(const CaptureReport& r) {
  std::ostringstream text;
  const auto& f = r.injected;
  text << "faults injected: errored " << f.packets.errored << ", short " << f.packets.shortPacket
       << ", out of sequence " << f.packets.outOfSequence << ", empty " << f.packets.empty << ", 0xFF filler "
       << f.packets.filler << ", stills truncated " << f.stillsTruncated << ", stills over-long " << f.stillsOverlong
       << ", snapshot files refused " << f.snapshotFilesRefused << ", snapshot writes failed "
       << f.snapshotWritesFailed << ", registry writes failed " << f.registryWritesFailed
       << (f.unplugged ? ", unplugged" : "") << "\n";
  text << "frames sent " << r.framesSent << ", spoiled on the way " << r.framesSpoiled << "\n";
  text << "frames sent after the last read " << r.framesUnread << ", dropped by the library " << r.framesDropped
       << "\n";
  text << "frames delivered " << r.framesDelivered << "\n";
  text << "new frames " << r.newFrames << "\n";
  text << "bad frames replaced " << r.badFramesReplaced << "\n";
  text << "wrong samples " << r.wrongSamples << ", reads cancelled " << r.cancelledReads << "\n";
  text << "driver: frames marked bad " << r.framesMarkedBad << ", empty packets skipped " << r.emptyPacketsSkipped
       << ", still retries " << r.stillRetriesRequested << "\n";
  text << "stills sent " << r.stillsSent << ", bad " << r.stillsBad << "\n";
  text << "snapshots asked " << r.snapshotsAsked << ", written " << r.snapshotsWritten << ", failed "
       << r.snapshotsFailed << ", unfinished " << r.snapshotsUnfinished << ", unexplained " << r.snapshotErrors
       << "\n";
  if (r.snapshotPropertyAsked) {
    // Eight hex digits and the terminator fit with room to spare.
    char address[16];
    std::snprintf(address, sizeof address, "%08X", r.snapshotPropertyAddress);
    text << "snapshot property answered " << address << "\n";
  }
  char psnr[96];
  std::snprintf(psnr, sizeof psnr, "psnr against the scene: mean %.2f dB, lowest %.2f dB over %d good frames\n",
                r.psnrMean, r.psnrMin, r.goodFrames);
  text << psnr;
  // Any value other than 1 or 2, such as the initial 0, counts as not finished.
  text << "snapshot " << (r.snapShot == 1 ? "written" : r.snapShot == 2 ? "failed" : "not finished")
       << ", snapraw.dat " << r.snapshotFileSize << " bytes\n";
  // The frame count prints as -1 when no hand-shake result was seen while frames were being sent.
  text << "poll worker passes " << r.workerPasses << ", hand-shake done after " << r.snapshotAtFrame << " frames\n";
  text << "registry at the end:\n";
  for (const auto& [name, value] : r.registry) text << "  " << name << " = " << value << "\n";
  text << "open file handles " << r.openFileHandles << "\n";
  text << "pool blocks outstanding " << r.poolBlocksOutstanding << ", pool errors " << r.poolErrors << "\n";
  text << (r.Consistent() ? "counts add up\n" : "COUNTS DO NOT ADD UP\n");
  return text.str();
}
