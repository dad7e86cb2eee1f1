// The camera's isochronous stream: camera frames cut into packets of the data pipe's maximum
// size, as the camera sends them. A marker packet (0xFF 0x01, then the rest of the frame's
// 15-byte head with the frame type at byte 7) starts each frame; numbered data packets (0 to 254
// and round again) carry the rest, P - 1 bytes each after the number.
#pragma once

#include <cstdint>
#include <vector>

#include "simcam/camera.h"

namespace simcam {

struct Packet {
  std::vector<uint8_t> data;
  int32_t status = 0;  // the USBD status the host controller reports for the packet
};

constexpr uint8_t kVideoFrameType = 0;
constexpr uint8_t kStillFrameType = 4;
constexpr uint32_t kStillImageSize = 614400;

// A video frame: the camera frame's bytes 1 to 14 follow the marker's 0xFF 0x01 (its byte 6 is
// replaced by the frame type), its data from byte 15 on fills the marker and the data packets;
// the last packet is padded with zeros.
std::vector<Packet> FramePackets(const std::vector<uint8_t>& cameraFrame, uint16_t packetSize,
                                 uint8_t frameType = kVideoFrameType);

// A still: the marker with frame type 4 and then floor(614415 / (P - 1)) data packets holding
// the 614 400-byte image (zero-padded); `dataPackets` other than -1 sends that many instead.
std::vector<Packet> StillPackets(const std::vector<uint8_t>& image, uint16_t packetSize, long dataPackets = -1);

// The data pipe's maximum packet size in the camera's current alternate setting.
uint16_t CurrentPacketSize(Camera& camera);

// The packets of the next video frame of a stream of frames played in a loop; when stills were
// requested (VR_STILL out) since the last one was sent, a still follows the frame.
struct VideoSource {
  std::vector<std::vector<uint8_t>> frames;  // camera frames, played in order and again
  std::vector<uint8_t> stillImage;           // the still's image (a pattern when empty)
  std::size_t next = 0;
  unsigned stillsSent = 0;
};
std::vector<Packet> NextPackets(Camera& camera, VideoSource& source);

}  // namespace simcam
