// The simulated camera: a register file and the vendor requests of the real camera, answered
// on the virtual clock, with every request recorded and faults a test can switch on.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include <wdm.h>

namespace simcam {

// Vendor request codes the camera knows.
constexpr uint8_t kRegister = 0x00;
constexpr uint8_t kStill = 0x05;
constexpr uint8_t kBusy = 0x06;
constexpr uint8_t kAutoMode = 0x0C;
constexpr uint8_t kMemoryId = 0x0E;
constexpr uint8_t kModeSetup = 0x20;
constexpr uint8_t kFirmwareParam = 0x30;
constexpr uint8_t kMemoryBlock = 0x50;
constexpr uint8_t kInit = 0xE0;
constexpr uint8_t kStop = 0xE1;

struct Request {
  uint8_t request;
  uint16_t value;
  uint16_t index;
  uint32_t length;            // asked for
  bool in;                    // device-to-host
  std::vector<uint8_t> data;  // sent (out) or answered (in)
  NTSTATUS status;
  int64_t time;               // virtual time of the request, 100-ns units

  bool Is(uint8_t r, uint16_t v, uint16_t i, bool direction) const {
    return request == r && value == v && index == i && in == direction;
  }
};

struct Faults {
  bool unplugged = false;          // every request fails with STATUS_DEVICE_DATA_ERROR
  bool alwaysBusy = false;         // VR_BUSY never reads 0
  bool never44 = false;            // register 0x8000 never reads 0x44
  std::set<uint8_t> failRequests;  // request codes that fail with STATUS_DEVICE_DATA_ERROR
  long failNext = 0;               // the next n requests fail
};

struct Camera {
  std::recursive_mutex lock;
  std::array<uint8_t, 65536> registers{};
  std::array<uint16_t, 8> firmware{{2, 700, 500, 3, 128, 128, 1, 200}};
  uint16_t memoryId = 0x98E5;
  std::map<uint16_t, std::array<uint8_t, 1024>> memoryBlocks;  // by block selector
  uint8_t memoryWriteResult = 1;
  std::array<uint8_t, 4> passThroughReply{{0x11, 0x22, 0x33, 0x44}};
  int64_t busyTime = 50 * 10000;   // busy this long after VR_INIT and VR_STOP
  int64_t startTime = 20 * 10000;  // 0x8000 reads 0x44 this long after the start write
  int64_t busyUntil = 0;
  int64_t startedAt = -1;          // time of the last start write; -1 = not started
  bool buttonPressed = false;      // the next button read reports it, then it is cleared
  unsigned stillRequests = 0;      // VR_STILL out seen
  uint8_t autoMode = 0xFF;         // last VR_AUTO_MODE value
  // Maximum packet size of the data pipe per alternate setting, and the settings the bus refuses.
  std::vector<uint16_t> maxPacketSizes{0, 128, 256, 512, 768, 1023};
  std::set<uint8_t> refusedSettings;
  uint8_t alternateSetting = 0;
  Faults faults;
  std::vector<Request> log;
  // Run after each request is answered, outside the camera's lock: what else happens at that
  // moment (a test delivers packets from it as another processor would).
  std::function<void(const Request&)> afterRequest;
};

// Answers one vendor control request: buffer and length as in USBCAMD_ControlVendorCommand
// (length in: bytes asked for; out: bytes moved).
NTSTATUS Control(Camera& camera, uint8_t request, uint16_t value, uint16_t index, void* buffer, ULONG* length,
                 bool in);

// Selects an alternate setting of the data interface; reports its maximum packet size.
NTSTATUS SelectAlternateSetting(Camera& camera, uint8_t setting, uint16_t* maxPacketSize);

// Requests of the log, optionally only those with the given code.
std::vector<Request> Requests(Camera& camera);
std::vector<Request> Requests(Camera& camera, uint8_t request);
void ClearLog(Camera& camera);

}  // namespace simcam
