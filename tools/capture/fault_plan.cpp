/*
 * Draws the run's faults from the plan's single generator, which MakeFaultPlan seeds and the other
 * draws advance. An added, dropped or reordered draw therefore changes what follows it for the
 * same seed.
 */
#include "tools/capture/fault_plan.h"

#include "tools/capture/capture_session.h"

FaultPlan MakeFaultPlan(const CaptureOptions& options) {
  FaultPlan plan;
  plan.options = &options;
  plan.random.seed(options.seed);
  const unsigned frames = static_cast<unsigned>(options.frames);
  if (options.unplug == Unplug::midFrame) {
    // With 101 frames this is 50 plus 0 to 50, so the cut falls in the second half, at the latest
    // in frame 100.
    plan.cutFrame = options.frames / 2 + static_cast<int>(plan.random() % (frames - frames / 2));
  } else if (options.unplug == Unplug::midSnapshot) {
    // With 100 frames this gives 0 to 50, leaving later frames in which a still can turn up.
    plan.cutFrame = static_cast<int>(plan.random() % (frames / 2 + 1));
  }
  plan.propertyAtFrame = options.snapshotProperty ? plan.cutFrame : -1;
  return plan;
}

bool UnplugInFrame(const FaultPlan& plan, int frame) {
  return plan.options->unplug == Unplug::midFrame && frame == plan.cutFrame;
}

bool UnplugInStill(const FaultPlan& plan, int frame) {
  return plan.options->unplug == Unplug::midSnapshot && frame >= plan.cutFrame;
}

long StillDataPackets(FaultPlan& plan, uint16_t packetSize, InjectedFaults& injected) {
  std::uniform_real_distribution<double> draw(0, 1);
  // The draw lies in [0, 1), so a share of 0 picks no still; the number is drawn even then.
  if (!(draw(plan.random) < plan.options->stillFaults)) return -1;
  const long right = static_cast<long>((simcam::kStillImageSize + 15) / (packetSize - 1u));
  // At 1 to 40 packets, the change can't be zero and give the right length.
  const long change = 1 + static_cast<long>(plan.random() % 40);
  if (plan.random() % 2 == 0) {
    injected.stillsTruncated += 1;
    return right - change;
  }
  injected.stillsOverlong += 1;
  return right + change;
}

bool Damage(FaultPlan& plan, std::vector<simcam::Packet>& packets, InjectedFaults& injected) {
  return simcam::DamagePackets(packets, plan.options->packetFaults, plan.random, injected.packets);
}

// For 10 packets this gives 1 to 9: the first still arrives and at least one is cut off. It needs
// two packets or more, as one would make the modulus zero.
std::size_t PullOutPoint(FaultPlan& plan, std::size_t packets) { return 1 + plan.random() % (packets - 1); }

FileTrouble DrawFileTrouble(FaultPlan& plan, InjectedFaults& injected) {
  if (!plan.options->refuseSnapshotFile) return FileTrouble::none;
  switch (plan.random() % 3) {
    case 0: injected.snapshotFilesRefused += 1; return FileTrouble::refused;
    case 1: injected.snapshotWritesFailed += 1; return FileTrouble::writeFails;
    default: return FileTrouble::none;
  }
}

bool DrawRegistryFailing(FaultPlan& plan) {
  if (plan.options->failRegistryWrites) plan.registryFailing = plan.random() % 3 == 0;
  return plan.registryFailing;
}
