// The camera filming a moving scene: the scene (a picture, or the built-in one) twice as wide as
// the camera's frame, moving a few pixels a frame and coming round again; each position coded
// as the camera codes it; and each frame sent as the camera sends it, with the still that was
// asked for behind it and the faults of the plan on the way.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "simcam/packets.h"
#include "tools/framesource/picture.h"

struct CaptureOptions;
struct CaptureReport;
struct FaultPlan;
struct Read;
struct StreamClient;

// Pixels the scene moves from frame to frame.
inline constexpr int kShiftPerFrame = 4;

// One position of the scene as the camera codes it.
struct SceneFrame {
  std::vector<uint8_t> cameraFrame;
  size_t packets = 0;  // marker and data packets
};

struct ScenePlayer {
  int cameraWidth = 0;  // the camera's frame: 320 x 240, or 640 x 480 for that output size
  int cameraHeight = 0;
  Picture wide;         // the scene, twice the camera's width
  int positions = 0;    // the scene comes round again after these
  std::vector<SceneFrame> frames;  // per position, coded when first sent
  simcam::VideoSource video;
  uint32_t stillIds = 0;           // stills sent so far, each with its number
  std::set<uint32_t> goodStills;   // the stills that arrived whole
  int badStillsInARow = 0;
  bool unplugged = false;
};

// The options' scene (or the built-in one) for the camera's frame size of the output size.
bool LoadScene(const CaptureOptions& options, ScenePlayer* player, std::string* error);

// The scene as the camera sees it at frame `frame`.
Picture ScenePicture(const ScenePlayer& player, int frame);

// The coded camera frame of frame `frame`.
const SceneFrame& CameraFrame(ScenePlayer& player, int frame, uint16_t packetSize);

// The camera sends frame `frame`, and the still asked for since the last one behind it; with
// `read` the client reads the frame (its read is sent before the packets), without it the
// library drops the frame.
void SendFrame(ScenePlayer& player, StreamClient& client, FaultPlan& faults, int frame, bool read,
               CaptureReport* report);
