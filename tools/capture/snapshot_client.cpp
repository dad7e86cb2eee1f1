#include "tools/capture/snapshot_client.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "driver/device_context.h"
#include "driver/lifecycle.h"
#include "driver/registry_values.h"
#include "driver/still_capture.h"
#include "kernel/testing.h"
#include "tools/capture/capture_session.h"
#include "tools/capture/fault_plan.h"
#include "tools/capture/scene_player.h"

namespace {

void SetFileTrouble(bool refused, bool writeFails) {
  kernel_testing::FailFileCreation(refused);
  kernel_testing::FailFileWrites(writeFails);
}

// The driver's answer to the request: the file it wrote (1) or a failure (2).
void FinishSnapshot(SnapshotClient& client, const ScenePlayer& player, uint32_t result, CaptureReport* report) {
  const SnapshotRequest& request = client.request;
  const bool fileTrouble = request.refused || request.writeFails;
  if (result == 1) {
    std::ifstream in(client.file, std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    uint32_t id = 0;
    if (file.size() == kSnapRawLength) std::memcpy(&id, file.data() + kStillHeaderSize, 4);
    // A whole good still, sent for this request (or, while the driver's registry writes
    // failed, for one it could not see finished), behind a header that starts 1, 1.
    const bool fresh = id >= (request.registryTrouble ? 1 : request.firstStill);
    const bool whole = file.size() == kSnapRawLength && file[0] == 1 && file[1] == 1 && player.goodStills.count(id) &&
                       std::memcmp(file.data() + kStillHeaderSize, NumberedStillImage(id).data(), kStillImageSize) == 0;
    if (whole && fresh && !fileTrouble) {
      report->snapshotsWritten += 1;
    } else {
      report->snapshotErrors += 1;
    }
  } else {
    report->snapshotsFailed += 1;
    // Failure is right when the file could not be written or ten bad stills came in a row.
    if (!fileTrouble && player.badStillsInARow < 10) report->snapshotErrors += 1;
  }
  client.request.pending = false;
  SetFileTrouble(false, false);
}

}  // namespace

SnapshotClient MakeSnapshotClient(int wanted) {
  SnapshotClient client;
  client.wanted = wanted;
  client.file = kernel_testing::HostPath(ZR_SNAPSHOT_FOLDER_NAME ZR_SNAPSHOT_FILE_NAME);
  return client;
}

uint32_t SnapShotValue() { return kernel_testing::RegistryDword(ZR_REGISTRY_KEY_NAME, "SnapShot").value_or(0); }

void SnapshotClientTurn(SnapshotClient& client, const ScenePlayer& player, FaultPlan& faults, CaptureReport* report) {
  SnapshotRequest& request = client.request;
  if (request.pending) {
    const uint32_t result = SnapShotValue();
    if (result != 0) {
      FinishSnapshot(client, player, result, report);
    } else if (++request.passesWaited > kSnapshotPatience) {
      report->snapshotsUnfinished += 1;
      // A hand-shake may hang only when the driver could not write its answer.
      if (!request.registryTrouble) report->snapshotErrors += 1;
      request.pending = false;
    }
  }
  if (request.pending || report->snapshotsAsked >= client.wanted || player.unplugged) return;
  request = SnapshotRequest{};
  request.pending = true;
  request.firstStill = player.stillIds + 1;
  if (faults.options->refuseSnapshotFile) {
    const FileTrouble trouble = DrawFileTrouble(faults, report->injected);
    request.refused = trouble == FileTrouble::refused;
    request.writeFails = trouble == FileTrouble::writeFails;
    SetFileTrouble(request.refused, request.writeFails);
  }
  kernel_testing::SetRegistryDword(ZR_REGISTRY_KEY_NAME, "SnapShot", 0);
  kernel_testing::SetRegistryDword(ZR_REGISTRY_KEY_NAME, "SnapShoot", 1);
  report->snapshotsAsked += 1;
}
