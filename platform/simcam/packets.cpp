/*
 * Cuts camera frames and stills into packets of one size and can then damage such a list.
 * NextPackets takes the size from the camera, steps through the source's frames and appends a
 * still when the request counter has moved on. Both builders put the marker first and share one
 * helper for the numbered packets. DamagePackets treats element 0 alone as a marker, so it needs
 * the list of a single frame or still.
 */
#include "simcam/packets.h"

#include <algorithm>

namespace simcam {

namespace {

// The two assignments after the loop must stay there: they overwrite head[0] and head[6], which
// the copy put at bytes 1 and 7.
Packet MarkerPacket(const uint8_t* head, uint16_t packetSize, uint8_t frameType) {
  Packet p;
  p.data.assign(packetSize, 0);
  p.data[0] = 0xFF;
  for (int k = 0; k < 15 && k + 1 < packetSize; ++k) p.data[k + 1] = head[k];
  p.data[1] = 0x01;
  if (packetSize > 7) p.data[7] = frameType;
  return p;
}

// Data packets numbered from 0, P - 1 payload bytes each, taken from data[0, size).
void AppendDataPackets(std::vector<Packet>& out, const uint8_t* data, std::size_t size, uint16_t packetSize,
                       std::size_t count) {
  uint8_t sequence = 0;
  std::size_t payload = packetSize - 1;
  for (std::size_t i = 0; i < count; ++i) {
    Packet p;
    p.data.assign(packetSize, 0);
    p.data[0] = sequence;
    std::size_t offset = i * payload;
    // Packets that start past the data stay zero, so count may ask for more than size fills.
    if (offset < size) std::copy_n(data + offset, std::min(payload, size - offset), p.data.begin() + 1);
    out.push_back(std::move(p));
    // 255 is skipped because a first byte of 0xFF would look like a marker.
    sequence = static_cast<uint8_t>(sequence == 254 ? 0 : sequence + 1);
  }
}

}  // namespace

std::vector<Packet> FramePackets(const std::vector<uint8_t>& cameraFrame, uint16_t packetSize, uint8_t frameType) {
  std::vector<Packet> out;
  // Also keeps the unsigned subtractions below from wrapping, and turns a packet size of 0 into an
  // empty list.
  if (packetSize < 16 || cameraFrame.size() < 15) return out;
  out.push_back(MarkerPacket(cameraFrame.data(), packetSize, frameType));
  // With P = 100 and a 1000-byte frame, 84 bytes go into the marker and 901 remain. Rounding up
  // gives 10 data packets, the last with 10 bytes.
  std::size_t inMarker = std::min<std::size_t>(packetSize - 16, cameraFrame.size() - 15);
  std::copy_n(cameraFrame.begin() + 15, inMarker, out[0].data.begin() + 16);
  std::size_t rest = cameraFrame.size() - 15 - inMarker;
  std::size_t payload = packetSize - 1;
  AppendDataPackets(out, cameraFrame.data() + 15 + inMarker, rest, packetSize, (rest + payload - 1) / payload);
  return out;
}

std::vector<Packet> StillPackets(const std::vector<uint8_t>& image, uint16_t packetSize, long dataPackets) {
  std::vector<Packet> out;
  if (packetSize < 16) return out;
  std::size_t payload = packetSize - 1;
  // Rounding down still covers the image: for P = 1024 it gives 600 packets, and 1008 + 600 * 1023
  // = 614808 bytes.
  std::size_t count = dataPackets >= 0 ? static_cast<std::size_t>(dataPackets) : (kStillImageSize + 15) / payload;
  std::vector<uint8_t> padded(image);
  padded.resize(std::max<std::size_t>(padded.size(), (packetSize - 16) + count * payload), 0);
  uint8_t head[15] = {0x01};
  out.push_back(MarkerPacket(head, packetSize, kStillFrameType));
  std::copy_n(padded.begin(), packetSize - 16, out[0].data.begin() + 16);
  AppendDataPackets(out, padded.data() + (packetSize - 16), padded.size() - (packetSize - 16), packetSize, count);
  return out;
}

uint16_t CurrentPacketSize(Camera& camera) {
  std::lock_guard<std::recursive_mutex> guard(camera.lock);
  // A setting outside the table yields 0, for which both builders return no packets.
  return camera.alternateSetting < camera.maxPacketSizes.size() ? camera.maxPacketSizes[camera.alternateSetting] : 0;
}

std::vector<Packet> NextPackets(Camera& camera, VideoSource& source) {
  uint16_t packetSize = CurrentPacketSize(camera);
  std::vector<Packet> out;
  if (!source.frames.empty()) {
    out = FramePackets(source.frames[source.next % source.frames.size()], packetSize);
    source.next += 1;
  }
  unsigned requested;
  {
    std::lock_guard<std::recursive_mutex> guard(camera.lock);
    requested = camera.stillRequests;
  }
  // Several waiting requests produce one still: stillsSent takes the counter's value, so going
  // from 2 to 5 sends one.
  if (requested > source.stillsSent) {
    source.stillsSent = requested;
    std::vector<uint8_t> image = source.stillImage;
    if (image.empty()) {
      image.resize(kStillImageSize);
      for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>((i * 31 + i / 640) & 0xFF);
    }
    auto still = StillPackets(image, packetSize, source.stillDataPackets);
    out.insert(out.end(), still.begin(), still.end());
  }
  return out;
}

// Builds a new list because fillers and empty packets are inserted. Data packets need at least two
// bytes, since bytes 0 and 1 are written.
bool DamagePackets(std::vector<Packet>& packets, const PacketFaultRates& rates, std::mt19937& random,
                   PacketFaultCounts& counts) {
  const double total = rates.errored + rates.shortPacket + rates.outOfSequence + rates.empty + rates.filler;
  if (total <= 0 || packets.size() < 2) return false;
  std::uniform_real_distribution<double> draw(0, 1);
  bool lost = false;
  std::vector<Packet> out;
  out.reserve(packets.size() + 8);
  out.push_back(std::move(packets[0]));
  for (std::size_t i = 1; i < packets.size(); ++i) {
    Packet& p = packets[i];
    double x = draw(random);
    // One draw is reduced by each rate in turn, so the order of the tests matters. With errored
    // 0.1 and shortPacket 0.2, a draw of 0.25 leaves 0.15, then -0.05, and the packet is
    // shortened.
    if ((x -= rates.errored) < 0) {
      p.status = static_cast<int32_t>(0xC0000011);  // USBD_STATUS_XACT_ERROR
      counts.errored += 1;
      lost = true;
    } else if ((x -= rates.shortPacket) < 0) {
      p.data.resize(p.data.size() / 2);
      counts.shortPacket += 1;
      lost = true;
    } else if ((x -= rates.outOfSequence) < 0) {
      // Another number of the 0 to 254 range: 0xFF would make it a filler.
      p.data[0] = static_cast<uint8_t>((p.data[0] + 1 + random() % 253) % 255);
      counts.outOfSequence += 1;
      lost = true;
    } else if ((x -= rates.empty) < 0) {
      out.push_back(Packet{});
      counts.empty += 1;
    } else if ((x -= rates.filler) < 0) {
      Packet filler;
      filler.data.assign(p.data.size(), 0xFF);
      filler.data[1] = static_cast<uint8_t>(random() % 255);  // anything but the marker's 0x01
      if (filler.data[1] == 0x01) filler.data[1] = 0x00;
      out.push_back(std::move(filler));
      counts.filler += 1;
    }
    // Runs for damaged packets too, and after an insertion, which puts the extra packet in front.
    out.push_back(std::move(p));
  }
  packets = std::move(out);
  return lost;
}

}  // namespace simcam
