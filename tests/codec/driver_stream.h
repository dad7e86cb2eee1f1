// "KWJ6" samples taken from the capture driver's compressed stream: the driver runs on the
// simulated camera, which sends a camera frame as isochronous packets; the driver assembles it
// and delivers the sample into a client buffer. Kept apart from the user-mode headers, which a
// test of the decompressor includes.
#pragma once

#include <cstdint>
#include <vector>

struct DriverKwj6Sample {
  // The driver's offered format for the size: what an application that captured the stream
  // hands the decompressor as input format.
  uint16_t bitCount = 0;
  uint32_t compression = 0;
  uint32_t formatImageSize = 0;
  std::vector<uint8_t> clientBuffer;  // the whole client buffer of formatImageSize bytes
  uint32_t dataUsed = 0;              // the bytes the driver delivered into it
};

// Streams the camera frame at width × height in "KWJ6" and reads one sample; dataUsed stays 0
// when the driver delivered none.
DriverKwj6Sample CaptureKwj6Sample(int width, int height, const std::vector<uint8_t>& cameraFrame);
