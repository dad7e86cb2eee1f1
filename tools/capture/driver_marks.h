// The driver's own marks on what the camera library handles for it, counted by watching the
// library: the frames it handed over marked bad in their frame context, the empty packets the
// packet routine skipped, and the stills the packet routine asked for again.
#pragma once

#include <cstddef>

#include "usbcamd/testing.h"

struct DriverMarks {
  std::size_t framesMarkedBad = 0;
  std::size_t emptyPacketsSkipped = 0;
  std::size_t stillsAskedAgain = 0;  // VR_STILL out requests from the packet routine
};

// Counts into *marks from now on, until the device is removed.
void WatchDriverMarks(usbcamd_testing::Device* device, DriverMarks* marks);
