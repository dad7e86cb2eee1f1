// The capture path under faults, for thousands of frames per kind: damaged packets at 0.1 % to
// 10 %, bad stills, a camera that stays busy, failing registry writes, a refused snapshot file,
// a camera pulled out inside a frame or a still. Every sample the client gets must be the decode
// of the frame just sent or the last good picture, the counts must add up (frames sent =
// delivered new + replaced, bad frames and skipped empty packets as the camera injected them),
// and nothing may be left in the pool. The figures go to standard output and to
// capture_soak_report.txt.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "tools/capture/capture_session.h"

namespace {

// The sanitizer tree runs a share of the frames, but enough for a few snapshots.
constexpr int Frames(int n) { return n / ZR_SOAK_SHARE < 100 ? 100 : n / ZR_SOAK_SHARE; }
// A reduced run takes a third of the sessions, rounded up so that none drops to zero: 10 becomes
// 12 / 3 = 4, and 1 stays 3 / 3 = 1.
constexpr int Sessions(int n) { return ZR_SOAK_SHARE > 1 ? (n + 2) / 3 : n; }

struct SoakCase {
  const char* name;
  const char* format;
  int width;
  int height;
  int frames;    // per session
  int sessions;  // device lifetimes, each with its own seed
  // Runs after Soak has filled in its defaults, so a case can override any of them, and once per
  // session, on fresh options.
  std::function<void(CaptureOptions&)> set;
  // Gets the report of each single session, not the case's sum, so its limits must hold for every
  // seed.
  std::function<void(const CaptureReport&)> expect;  // beyond the counts adding up
};

void Report(const std::string& name, const CaptureReport& r) {
  const auto& f = r.injected;
  // snprintf cuts a longer line to this size instead of overrunning it; the cut would also lose
  // the closing newline.
  char line[640];
  std::snprintf(line, sizeof line,
                "%-28s sent %5d delivered %5d new %5d replaced %5d wrong %d | errored %4zu short %4zu "
                "sequence %4zu empty %4zu filler %4zu | stills %3d bad %3d truncated %2d over-long %2d | "
                "snapshots %2d written %2d failed %2d unfinished %d | file refused %d write failed %d "
                "registry writes failed %zu | pool blocks left %zu\n",
                name.c_str(), r.framesSent, r.framesDelivered, r.newFrames, r.badFramesReplaced, r.wrongSamples,
                f.packets.errored, f.packets.shortPacket, f.packets.outOfSequence, f.packets.empty, f.packets.filler,
                r.stillsSent, r.stillsBad, f.stillsTruncated, f.stillsOverlong, r.snapshotsAsked, r.snapshotsWritten,
                r.snapshotsFailed, r.snapshotsUnfinished, f.snapshotFilesRefused, f.snapshotWritesFailed,
                f.registryWritesFailed, r.poolBlocksOutstanding);
  std::fputs(line, stdout);
  // Append mode keeps the lines of earlier cases and earlier runs. The temporary stream is closed
  // at the end of the statement, so the line is written out even if a later case crashes.
  std::ofstream("capture_soak_report.txt", std::ios::app) << line;
}

// Adds one session's figures to the case's.
void Add(CaptureReport& sum, const CaptureReport& r) {
  // Every figure is added by hand: a counter new to CaptureReport stays at zero in the case's line
  // until it is added here as well. Flags and addresses, such as injected.unplugged and
  // snapshotPropertyAddress, are not carried over, so they can be checked only on a session's own
  // report.
  sum.framesSent += r.framesSent;
  sum.framesSpoiled += r.framesSpoiled;
  sum.framesDelivered += r.framesDelivered;
  sum.newFrames += r.newFrames;
  sum.badFramesReplaced += r.badFramesReplaced;
  sum.wrongSamples += r.wrongSamples;
  sum.cancelledReads += r.cancelledReads;
  sum.framesMarkedBad += r.framesMarkedBad;
  sum.emptyPacketsSkipped += r.emptyPacketsSkipped;
  sum.stillRetriesRequested += r.stillRetriesRequested;
  auto& f = sum.injected;
  f.packets.errored += r.injected.packets.errored;
  f.packets.shortPacket += r.injected.packets.shortPacket;
  f.packets.outOfSequence += r.injected.packets.outOfSequence;
  f.packets.empty += r.injected.packets.empty;
  f.packets.filler += r.injected.packets.filler;
  f.stillsTruncated += r.injected.stillsTruncated;
  f.stillsOverlong += r.injected.stillsOverlong;
  f.snapshotFilesRefused += r.injected.snapshotFilesRefused;
  f.snapshotWritesFailed += r.injected.snapshotWritesFailed;
  f.registryWritesFailed += r.injected.registryWritesFailed;
  sum.stillsSent += r.stillsSent;
  sum.stillsBad += r.stillsBad;
  sum.snapshotsAsked += r.snapshotsAsked;
  sum.snapshotsWritten += r.snapshotsWritten;
  sum.snapshotsFailed += r.snapshotsFailed;
  sum.snapshotsUnfinished += r.snapshotsUnfinished;
  sum.snapshotErrors += r.snapshotErrors;
  sum.poolBlocksOutstanding += r.poolBlocksOutstanding;
  sum.poolErrors += r.poolErrors;
  sum.openFileHandles += r.openFileHandles;
}

// Runs one case: each session gets fresh options and a fresh report, is checked by itself, then
// added to the sum that is printed and checked at the end. The trace puts the case's name on every
// failure raised below, including those from the expect callbacks.
void Soak(const SoakCase& c) {
  SCOPED_TRACE(c.name);
  CaptureReport sum;
  for (int session = 0; session < c.sessions; ++session) {
    CaptureOptions options;
    options.format = c.format;
    options.width = c.width;
    options.height = c.height;
    options.frames = c.frames;
    options.snapshots = 1000;  // one after another for the whole run
    options.measurePsnr = false;
    // Seeds run 1000, 1001 and so on, the same in every case, so a failing session can be repeated
    // from the number in its message.
    options.seed = static_cast<uint32_t>(1000 + session);
    c.set(options);
    CaptureReport report;
    std::string error;
    // A failed run leaves Soak at once, without a report line for the case. The loops in the tests
    // go on with their next case, since a fatal assertion returns only from the function it stands
    // in.
    ASSERT_TRUE(RunCapture(options, &report, &error)) << error;
    // Checked per session because in the sum a surplus in one session could hide a shortage in
    // another.
    EXPECT_TRUE(report.Consistent()) << "session " << session << "\n" << DescribeCapture(report);
    // Calling an empty std::function throws, so a case without checks of its own must be skipped
    // here.
    if (c.expect) c.expect(report);
    Add(sum, report);
  }
  Report(c.name, sum);
  EXPECT_EQ(sum.wrongSamples, 0);
  // The counts are unsigned, so leftovers of one session cannot be offset by another.
  EXPECT_EQ(sum.poolBlocksOutstanding, 0u);
  EXPECT_GT(sum.framesSent, 0);
}

// Divides the share evenly over the five kinds of packet fault: 0.1 gives 0.02 for each. As all
// five values are equal, the order of the fields does not matter here.
const simcam::PacketFaultRates Spread(double share) {
  return {share / 5, share / 5, share / 5, share / 5, share / 5};
}

// Every kind of packet fault was injected, and as many frames came out replaced as lost data.
void EveryPacketFault(const CaptureReport& r) {
  const auto& p = r.injected.packets;
  EXPECT_GT(p.errored, 0u);
  EXPECT_GT(p.shortPacket, 0u);
  EXPECT_GT(p.outOfSequence, 0u);
  EXPECT_GT(p.empty, 0u);
  EXPECT_GT(p.filler, 0u);
  EXPECT_GT(r.badFramesReplaced, 0);
  // Snapshots follow one another for the whole run, so the last one asked for is still open at the
  // end: 5 asked must be 4 written or failed plus 1. If none was asked for, both sides are 0.
  EXPECT_EQ(r.snapshotsAsked, r.snapshotsWritten + r.snapshotsFailed + (r.snapshotsAsked > 0 ? 1 : 0))
      << "every snapshot but the last ends";
}

TEST(CaptureSoak, DamagedPacketsFromATenthOfAPercentToTenPercent) {
  // EveryPacketFault wants each kind at least once in a session. At 0.1 % a kind gets only 0.0002,
  // so the frame count must stay high enough for all five to turn up; cutting it can fail the
  // first case without any fault in the driver.
  const SoakCase cases[] = {
      {"packets 0.1% rgb24 160x120", "rgb24", 160, 120, Frames(3000), 1,
       [](CaptureOptions& o) { o.packetFaults = Spread(0.001); }, EveryPacketFault},
      {"packets 1% i420 176x144", "i420", 176, 144, Frames(3000), 1,
       [](CaptureOptions& o) { o.packetFaults = Spread(0.01); }, EveryPacketFault},
      {"packets 10% kwj6 320x240", "kwj6", 320, 240, Frames(3000), 1,
       [](CaptureOptions& o) { o.packetFaults = Spread(0.1); }, EveryPacketFault},
  };
  for (const SoakCase& c : cases) Soak(c);
}

TEST(CaptureSoak, BadStillsBusyCameraRegistryAndFileFailures) {
  const SoakCase cases[] = {
      {"stills 30% truncated/long", "rgb24", 160, 120, Frames(2000), 1,
       [](CaptureOptions& o) {
         o.stillFaults = 0.3;
         // Sets this one rate and leaves the other packet faults at the CaptureOptions defaults,
         // so nearly all the damage in this case comes from the stills.
         o.packetFaults.errored = 0.00002;
       },
       [](const CaptureReport& r) {
         EXPECT_GT(r.injected.stillsTruncated, 0);
         EXPECT_GT(r.injected.stillsOverlong, 0);
         EXPECT_GT(r.snapshotsWritten, 0);
         // Asks for a retry for at least half of the spoiled stills. The cast covers the sum
         // before the division, so 7 spoiled stills need 7 / 2 = 3 retries.
         EXPECT_GE(r.stillRetriesRequested, static_cast<size_t>(r.injected.stillsTruncated + r.injected.stillsOverlong) / 2);
       }},
      {"camera always busy", "kwj6", 320, 240, Frames(2000), 1,
       [](CaptureOptions& o) {
         o.busyCamera = true;
         o.packetFaults = Spread(0.002);
       },
       [](const CaptureReport& r) { EXPECT_GT(r.snapshotsWritten, 0); }},
      {"registry writes failing", "i420", 176, 144, Frames(2000), 1,
       [](CaptureOptions& o) {
         o.failRegistryWrites = true;
         o.packetFaults = Spread(0.002);
       },
       [](const CaptureReport& r) {
         EXPECT_GT(r.injected.registryWritesFailed, 0u);
         EXPECT_GT(r.snapshotsWritten, 0);
       }},
      {"snapshot file refused", "rgb24", 320, 240, Frames(2000), 1,
       [](CaptureOptions& o) { o.refuseSnapshotFile = true; },
       [](const CaptureReport& r) {
         EXPECT_GT(r.injected.snapshotFilesRefused, 0);
         EXPECT_GT(r.injected.snapshotWritesFailed, 0);
         // A refused file and a failed write each count as a failed snapshot of their own. The 1
         // leaves room for a fault whose snapshot has not been counted as failed: 3 refused and 2
         // failed writes need at least 4 failures.
         EXPECT_GE(r.snapshotsFailed, r.injected.snapshotFilesRefused + r.injected.snapshotWritesFailed - 1);
         // Some snapshots must get through as well, so the driver has to recover after a refused
         // file.
         EXPECT_GT(r.snapshotsWritten, 0);
       }},
  };
  for (const SoakCase& c : cases) Soak(c);
}

TEST(CaptureSoak, CameraPulledOutInsideAFrameOrAStill) {
  // The sessions use seeds from 1000 up, ten of them or four in a reduced run, and each must see
  // the camera go.
  const SoakCase cases[] = {
      {"unplug inside a frame", "rgb24", 160, 120, Frames(200), Sessions(10),
       [](CaptureOptions& o) {
         o.unplug = Unplug::midFrame;
         o.packetFaults = Spread(0.005);
       },
       [](const CaptureReport& r) {
         EXPECT_TRUE(r.injected.unplugged);
         EXPECT_EQ(r.cancelledReads, 1) << "the frame cut off is never delivered";
       }},
      {"unplug inside a snapshot", "kwj6", 320, 240, Frames(200), Sessions(10),
       [](CaptureOptions& o) {
         o.unplug = Unplug::midSnapshot;
         o.packetFaults = Spread(0.005);
       },
       [](const CaptureReport& r) {
         EXPECT_TRUE(r.injected.unplugged);
         // Unlike the cut inside a frame, a cut inside a still leaves no frame half received, so
         // no read may end as cancelled.
         EXPECT_EQ(r.cancelledReads, 0);
       }},
      {"unplug inside a property still", "i420", 176, 144, Frames(200), Sessions(10),
       [](CaptureOptions& o) {
         // The same moment of unplugging as in the case before, but with the still asked for
         // through the property, whose answer must then be address 0.
         o.unplug = Unplug::midSnapshot;
         o.snapshotProperty = true;
       },
       [](const CaptureReport& r) {
         EXPECT_TRUE(r.injected.unplugged);
         EXPECT_TRUE(r.snapshotPropertyAsked);
         EXPECT_EQ(r.snapshotPropertyAddress, 0u) << "a still cut off is not handed out";
       }},
  };
  for (const SoakCase& c : cases) Soak(c);
}

}  // namespace
