/*
 * Hooks three observer callbacks into the camera library and adds to the caller's counters as they
 * fire.
 */
#include "tools/capture/driver_marks.h"

#include <cstring>

#include "driver/camera_protocol.h"
#include "driver/frame_marks.h"

void WatchDriverMarks(usbcamd_testing::Device* device, DriverMarks* marks) {
  usbcamd_testing::Observer observer;
  // The callbacks keep the raw marks pointer, so *marks must outlive them.
  observer.frameHandedOver = [marks](const uint8_t* frameContext, std::size_t size) {
    uint32_t mark = 0;
    // A context shorter than four bytes leaves the rest of mark zero.
    std::memcpy(&mark, frameContext, size < sizeof mark ? size : sizeof mark);
    if (IsBadFrameMark(mark)) marks->framesMarkedBad += 1;
  };
  observer.packetProcessed = [marks](std::size_t length, USBD_STATUS status) {
    if (length == 0 && status == kEmptyPacketStatus) marks->emptyPacketsSkipped += 1;
  };
  observer.commandDeferred = [marks](UCHAR request, USHORT, USHORT, bool in) {
    if (request == VR_STILL && !in) marks->stillsAskedAgain += 1;
  };
  usbcamd_testing::SetObserver(device, std::move(observer));
}
