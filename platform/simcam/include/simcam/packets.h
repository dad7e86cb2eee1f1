// The camera's isochronous stream: camera frames cut into packets of the data pipe's maximum
// size, as the camera sends them. A marker packet (0xFF 0x01, then the rest of the frame's
// 15-byte head with the frame type at byte 7) starts each frame; numbered data packets (0 to 254
// and round again) carry the rest, P - 1 bytes each after the number.
#pragma once

#include <cstdint>
#include <random>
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
  long stillDataPackets = -1;                // data packets of each still (-1: the right number)
  std::size_t next = 0;
  unsigned stillsSent = 0;
};
std::vector<Packet> NextPackets(Camera& camera, VideoSource& source);

// Faults on the way from the camera to the host, per data packet: an errored transfer, a short
// packet, a wrong sequence number (each loses the packet's data), or an empty or a 0xFF filler
// packet slipped in before it (each carries nothing and loses nothing). The marker is never hit.
struct PacketFaultRates {
  double errored = 0;
  double shortPacket = 0;
  double outOfSequence = 0;
  double empty = 0;
  double filler = 0;
};

// Faults injected so far, per kind.
struct PacketFaultCounts {
  std::size_t errored = 0;
  std::size_t shortPacket = 0;
  std::size_t outOfSequence = 0;
  std::size_t empty = 0;
  std::size_t filler = 0;
};

// Damages the data packets of one frame or still (packets[0] is its marker) at the given rates,
// each packet drawing at most one fault, and adds what it did to `counts`. Returns whether data
// was lost: that is whether the driver must find the frame bad.
bool DamagePackets(std::vector<Packet>& packets, const PacketFaultRates& rates, std::mt19937& random,
                   PacketFaultCounts& counts);

}  // namespace simcam
