/*
 * Plays the camera's side of a run. LoadScene fixes the frame size and the number of positions,
 * CameraFrame codes a position on first use and keeps it, and SendFrame delivers the frame with
 * any still behind it, passing both through the fault plan. A pull-out ends SendFrame early and
 * sets player.unplugged. The camera's request count and its unplugged flag are touched under the
 * camera's lock, which is released before packets are delivered.
 */
#include "tools/capture/scene_player.h"

#include <cstring>
#include <mutex>

#include "tools/capture/capture_session.h"
#include "tools/capture/fault_plan.h"
#include "tools/capture/scene_pictures.h"
#include "tools/capture/stream_client.h"
#include "tools/framesource/camera_frame_source.h"

namespace {

// Packets a host controller still completes, with errors, after the camera was pulled out.
constexpr int kPacketsAfterUnplug = 8;

// The camera is pulled out inside `packets`: the packets before the point arrive (with the
// faults of the way), the transfers in flight then complete with errors, and nothing comes
// after them.
void PullOut(ScenePlayer& player, StreamClient& client, FaultPlan& faults, const std::vector<simcam::Packet>& packets,
             CaptureReport* report) {
  const size_t at = PullOutPoint(faults, packets.size());
  std::vector<simcam::Packet> before(packets.begin(), packets.begin() + static_cast<std::ptrdiff_t>(at));
  // Damage works on the copy, so the caller's packets stay as they were.
  Damage(faults, before, report->injected);
  usbcamd_testing::DeliverPackets(client.device, before);
  {
    std::lock_guard<std::recursive_mutex> guard(client.camera.lock);
    // Set before the failing packets go out, so whatever they set off already finds the camera
    // gone.
    client.camera.faults.unplugged = true;
  }
  // With 20 packets and a cut at 15, packets 15 to 19 fail; with a cut at 5, packets 5 to 12 do.
  for (size_t i = at; i < packets.size() && i < at + kPacketsAfterUnplug; ++i) {
    simcam::Packet p = packets[i];
    p.status = USBD_STATUS_DEV_NOT_RESPONDING;
    usbcamd_testing::DeliverPacket(client.device, p);
  }
  player.unplugged = true;
  report->injected.unplugged = true;
}

}  // namespace

std::vector<uint8_t> NumberedStillImage(uint32_t id) {
  std::vector<uint8_t> image(simcam::kStillImageSize);
  // The number shifts the whole pattern, so stills with different numbers differ beyond their
  // first bytes. For id 3, byte 641 is (19871 + 1 + 303) & 0xFF = 207.
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>((i * 31 + i / 640 + id * 101) & 0xFF);
  // The number in the first four bytes lets the snapshot client read from a file which still it
  // holds.
  std::memcpy(image.data(), &id, 4);
  return image;
}

bool LoadScene(const CaptureOptions& options, ScenePlayer* player, std::string* error) {
  player->cameraWidth = options.width == 640 ? 640 : 320;
  player->cameraHeight = options.width == 640 ? 480 : 240;
  Picture source;
  if (!options.scene.empty()) {
    source = LoadPicture(options.scene, error);
    if (source.width == 0) return false;
  } else {
    source = MakeScene(player->cameraWidth * 2, player->cameraHeight);
  }
  // Any source is stretched to exactly twice the camera's width: 640 pixels for a 320-wide camera,
  // which at 4 a frame makes 160 positions.
  player->wide = Resize(source, player->cameraWidth * 2, player->cameraHeight);
  player->positions = player->wide.width / kShiftPerFrame;
  player->frames.assign(static_cast<size_t>(player->positions), SceneFrame{});
  return true;
}

Picture ScenePicture(const ScenePlayer& player, int frame) {
  return Window(player.wide, player.cameraWidth, player.cameraHeight, (frame % player.positions) * kShiftPerFrame);
}

const SceneFrame& CameraFrame(ScenePlayer& player, int frame, uint16_t packetSize) {
  SceneFrame& f = player.frames[static_cast<size_t>(frame % player.positions)];
  // The kept packet count belongs to the packet size of the first call, so the size must stay the
  // same for the player's life.
  if (!f.cameraFrame.empty()) return f;
  EncodedFrame encoded;
  std::string ignored;
  EncodeCameraFrame(ScenePicture(player, frame), 3, &encoded, &ignored);
  f.cameraFrame = encoded.cameraFrame;
  f.packets = simcam::FramePackets(f.cameraFrame, packetSize).size();
  return f;
}

void SendFrame(ScenePlayer& player, StreamClient& client, FaultPlan& faults, int frame, bool read,
               CaptureReport* report) {
  const SceneFrame& f = CameraFrame(player, frame, client.packetSize);
  simcam::VideoSource& video = player.video;
  video.frames = {f.cameraFrame};
  video.next = 0;
  unsigned requested;
  {
    std::lock_guard<std::recursive_mutex> guard(client.camera.lock);
    requested = client.camera.stillRequests;
  }
  bool lengthFault = false;
  if (requested > video.stillsSent) {
    // Numbers start at 1 and are used up even if the still is lost; the snapshot client relies on
    // the next one being stillIds + 1.
    video.stillImage = NumberedStillImage(++player.stillIds);
    video.stillDataPackets = StillDataPackets(faults, client.packetSize, report->injected);
    lengthFault = video.stillDataPackets != -1;
  }
  Read* waiting = read ? &QueueRead(client, frame) : nullptr;
  auto packets = simcam::NextPackets(client.camera, video);
  // The frame's packets come first, so its known packet count marks where the still begins.
  std::vector<simcam::Packet> still(packets.begin() + static_cast<std::ptrdiff_t>(f.packets), packets.end());
  packets.resize(f.packets);
  // A frame cut off here returns before it is counted as sent or unread, and its still is dropped
  // with it.
  if (UnplugInFrame(faults, frame)) {
    PullOut(player, client, faults, packets, report);
    return;
  }
  const bool spoiled = Damage(faults, packets, report->injected);
  if (waiting != nullptr) {
    // Set before delivery, so the mark is in place when the read completes and is checked.
    waiting->spoiled = spoiled;
    report->framesSent += 1;
    if (spoiled) report->framesSpoiled += 1;
  } else {
    report->framesUnread += 1;
  }
  usbcamd_testing::DeliverPackets(client.device, packets);
  if (still.empty()) return;
  if (UnplugInStill(faults, frame)) {
    PullOut(player, client, faults, still, report);
    return;
  }
  // A copy, because Damage adds to the running totals; the difference afterwards belongs to this
  // still alone.
  const simcam::PacketFaultCounts before = report->injected.packets;
  Damage(faults, still, report->injected);
  const auto& after = report->injected.packets;
  // Judged by errored and short packets and the drawn length, not by what Damage returns.
  const bool stillBad = lengthFault || after.errored != before.errored || after.shortPacket != before.shortPacket;
  usbcamd_testing::DeliverPackets(client.device, still);
  report->stillsSent += 1;
  if (stillBad) {
    report->stillsBad += 1;
    player.badStillsInARow += 1;
  } else {
    // Entered only after delivery. A still that was cut off or damaged stays out of the set, so a
    // snapshot holding it isn't accepted as whole.
    player.goodStills.insert(player.stillIds);
    player.badStillsInARow = 0;
  }
}
