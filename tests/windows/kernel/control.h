// The control device of the camera library test module, as the test program and the module
// both see it: "\\.\ZR415TEST", one device I/O control per step of the camera's life. Every
// answer starts with a ControlReply; CAPTURE's goes on with the samples.
#pragma once

#include <cstdint>

namespace control {

constexpr uint32_t Code(uint32_t function) { return (0x8000u << 16) | (function << 2); }  // buffered, any access

constexpr uint32_t kStart = Code(0x800);    // plug the camera in, initialise, stream information
constexpr uint32_t kOpen = Code(0x801);     // in: OpenRequest; open the stream and run it
constexpr uint32_t kCapture = Code(0x802);  // in: frame count, then per frame its length and bytes
constexpr uint32_t kClose = Code(0x803);    // stop and close the stream
constexpr uint32_t kRemove = Code(0x804);   // uninitialise and remove the camera
constexpr uint32_t kProcAmp = Code(0x805);  // in: ProcAmpRequest; the value read back in `value`
constexpr uint32_t kButton = Code(0x806);   // the still button pressed once
// in: milliseconds, the data packets of each still (-1: the right number), then frames as for
// CAPTURE: frames (with the stills the camera is asked for) for that long, one data request each;
// `samples` counts the frames, `value` the stills
constexpr uint32_t kStream = Code(0x807);
constexpr uint32_t kSoak = Code(0x808);     // in: SoakRequest, then frames as for CAPTURE
constexpr uint32_t kUnplug = Code(0x809);   // in: one frame as for CAPTURE; pulled out inside it
constexpr uint32_t kBusy = Code(0x80A);     // in: 32-bit 1 or 0: the camera never reports idle, or again does

struct ProcAmpRequest {
  uint32_t set;
  uint32_t id;
  int32_t value;
};

struct SoakRequest {
  uint32_t count;
  uint32_t seed;
  double errored, shortPacket, outOfSequence, empty, filler;
};

struct OpenRequest {
  uint32_t fourcc;
  int32_t width;
  int32_t height;
};

struct ControlReply {
  int32_t status;              // NTSTATUS of the step
  uint32_t requestsCompleted;  // requests of the session the Stream class saw completed once
  uint32_t errors;             // requests completed other than once
  uint32_t libraryBlocks;      // device extensions of the library still allocated
  int32_t driverPoolBlocks;    // pool blocks of the driver's tag allocated and not yet freed
  uint32_t samples;            // CAPTURE: samples that follow, each its length then its bytes
  int32_t value;               // PROCAMP: the value read back; STREAM: stills sent
  // SOAK: the counts of camera_session::SoakCounts
  uint32_t sent, damaged, delivered, markedBad, replaced;
  uint64_t samplesHash;
};

}  // namespace control
