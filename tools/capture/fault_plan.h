// What goes wrong on the way, drawn from one generator seeded by the options, in the order the
// run meets it, so that a seed names one run: damaged packets, stills of the wrong length, the
// point where the camera is pulled out, snapshot files refused or failing, and stretches of
// failing registry writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "simcam/packets.h"

struct CaptureOptions;
struct InjectedFaults;

struct FaultPlan {
  const CaptureOptions* options = nullptr;
  std::mt19937 random;
  // Where the camera is pulled out: a packet inside frame `cutFrame`, or inside the first still
  // sent from that frame on; -1: never.
  int cutFrame = -1;
  // The frame before which the snapshot property is asked for; -1: never.
  int propertyAtFrame = -1;
  bool registryFailing = false;  // in the worker pass now running
};

FaultPlan MakeFaultPlan(const CaptureOptions& options);

// Whether the camera is pulled out inside this frame, or inside a still sent after it.
bool UnplugInFrame(const FaultPlan& plan, int frame);
bool UnplugInStill(const FaultPlan& plan, int frame);

// The data packets of the next still: -1 for the right number, or (for the options' share of
// stills) a few too few or too many, counted in `injected`.
long StillDataPackets(FaultPlan& plan, uint16_t packetSize, InjectedFaults& injected);

// Damages a frame's or a still's data packets at the options' rates; whether data was lost.
bool Damage(FaultPlan& plan, std::vector<simcam::Packet>& packets, InjectedFaults& injected);

// The packet (after the marker) at which the camera is pulled out of `packets` packets.
std::size_t PullOutPoint(FaultPlan& plan, std::size_t packets);

// For a new snapshot: whether its file is refused or its write fails (with the option on, two
// snapshots in three), counted in `injected`.
enum class FileTrouble { none, refused, writeFails };
FileTrouble DrawFileTrouble(FaultPlan& plan, InjectedFaults& injected);

// For a worker pass: whether the driver's registry writes fail during it (one pass in three
// with the option on); sets plan.registryFailing.
bool DrawRegistryFailing(FaultPlan& plan);
