// Another program of the camera package asking for raw snapshots through the registry
// hand-shake, one after another: "SnapShot" = 0, then "SnapShoot" = 1, and it waits, one look
// after each worker pass, for "SnapShot" to turn 1 (the file is there) or 2. Each file it gets
// must hold one whole good still the camera sent for it; a failure must have a cause (the file
// refused or failing, ten bad stills in a row), and a hand-shake may hang only while the
// driver's registry writes fail.
#pragma once

#include <cstdint>
#include <string>

struct CaptureReport;
struct FaultPlan;
struct ScenePlayer;

// One hand-shake, seen from the program.
struct SnapshotRequest {
  bool pending = false;
  int passesWaited = 0;
  uint32_t firstStill = 0;       // the first still the camera sends for it
  bool refused = false;          // the file's creation is refused
  bool writeFails = false;       // the file's write fails
  bool registryTrouble = false;  // the driver's registry writes failed while it ran
};

struct SnapshotClient {
  int wanted = 0;        // hand-shakes to ask for
  std::string file;      // the snapshot file on the host
  SnapshotRequest request;
};

// Worker passes the program waits for a snapshot before it gives up on it: long enough for ten
// retries of a bad still.
inline constexpr int kSnapshotPatience = 20;

SnapshotClient MakeSnapshotClient(int wanted);

// The driver's "SnapShot" (0 when missing).
uint32_t SnapShotValue();

// The program's look after a worker pass: it takes the answer to its request, or gives up after
// waiting too long, and asks for the next snapshot while it wants more and the camera is there.
void SnapshotClientTurn(SnapshotClient& client, const ScenePlayer& player, FaultPlan& faults, CaptureReport* report);
