/*
 * Plays the device side of the camera's control requests. Control passes each one to Serve, which
 * holds the camera's lock, applies the faults, and then lets Answer produce the bytes of an
 * in-request or Perform apply an out-request. Serve logs the result, and Control calls the hook
 * once the lock is released. Time comes from the virtual clock, so busy and start periods end only
 * as that clock moves.
 */
#include "simcam/camera.h"

#include <algorithm>
#include <cstring>

#include "kernel/testing.h"

namespace simcam {

namespace {

// The end is exclusive: a stop at time 1000000 with busyTime 500000 reads busy up to 1499999 and
// idle at 1500000.
bool Busy(const Camera& c, int64_t now) { return c.faults.alwaysBusy || now < c.busyUntil; }

// The bytes an in-request answers, before they are cut to the length asked for.
std::vector<uint8_t> Answer(Camera& c, uint8_t request, uint16_t value, uint16_t index, int64_t now) {
  switch (request) {
    case kRegister:
      if (index == 0x8000) {
        // Until startTime has passed since the start write, the read gives the stored register
        // value, which is 4 right after that write.
        bool running = c.startedAt >= 0 && now - c.startedAt >= c.startTime && !c.faults.never44;
        return {static_cast<uint8_t>(running ? 0x44 : c.registers[index])};
      }
      return {c.registers[index]};
    case kStill: {
      uint8_t status = c.buttonPressed ? 1 : 0;
      // Reading consumes the press, so one press is reported once.
      c.buttonPressed = false;
      return {status};
    }
    case kBusy:
      return {static_cast<uint8_t>(Busy(c, now) ? 1 : 0)};
    case kMemoryId:
      // Low byte first: 0x98E5 is answered as 0xE5, 0x98.
      return {static_cast<uint8_t>(c.memoryId & 0xFF), static_cast<uint8_t>(c.memoryId >> 8)};
    case kFirmwareParam:
      if (index < 8) return {static_cast<uint8_t>(c.firmware[index] & 0xFF), static_cast<uint8_t>(c.firmware[index] >> 8)};
      return {0, 0};
    case kMemoryBlock:
      if (index == 1) return {c.memoryWriteResult};
      {
        // The first access to a selector creates its block, filled with zeros.
        auto& block = c.memoryBlocks[value];
        return std::vector<uint8_t>(block.begin(), block.end());
      }
    default:
      return std::vector<uint8_t>(c.passThroughReply.begin(), c.passThroughReply.end());
  }
}

void Perform(Camera& c, uint8_t request, uint16_t value, uint16_t index, const std::vector<uint8_t>& data,
             int64_t now) {
  switch (request) {
    case kRegister:
      c.registers[index] = static_cast<uint8_t>(value & 0xFF);
      // Only the low byte counts, and writing 4 again restarts the wait for 0x44.
      if (index == 0x8000 && (value & 0xFF) == 4) c.startedAt = now;
      break;
    case kStill:
      c.stillRequests += 1;
      break;
    case kAutoMode:
      c.autoMode = static_cast<uint8_t>(value);
      break;
    case kFirmwareParam:
      if (index < 8) c.firmware[index] = value;
      break;
    case kMemoryBlock:
      // A block is replaced whole; data of another size leaves it as it was.
      if (data.size() == 1024) std::copy(data.begin(), data.end(), c.memoryBlocks[value].begin());
      break;
    case kInit:
    case kStop:
      c.busyUntil = now + c.busyTime;
      // Forgets the start, so 0x8000 reads its stored value until 4 is written again.
      c.startedAt = -1;
      break;
    default:
      break;
  }
}

// Control under the camera's lock; hands back what ran and the hook to run after it.
NTSTATUS Serve(Camera& c, uint8_t request, uint16_t value, uint16_t index, void* buffer, ULONG* length, bool in,
               Request* answered, std::function<void(const Request&)>* after) {
  std::lock_guard<std::recursive_mutex> guard(c.lock);
  int64_t now = kernel_testing::Now();
  uint32_t asked = length ? *length : 0;
  Request r{request, value, index, asked, in, {}, STATUS_SUCCESS, now};
  // Copied before the faults are applied, so the log shows what was sent even when the request
  // fails.
  if (!in && asked > 0 && buffer != nullptr) {
    r.data.assign(static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + asked);
  }
  bool fail = c.faults.unplugged || c.faults.failRequests.count(request) != 0 || c.faults.failNext > 0;
  // Counts down on every request, including one that another fault fails anyway. With 2 set, this
  // request and the next use it up.
  if (c.faults.failNext > 0) c.faults.failNext -= 1;
  // A failed request changes no registers or other device state, but is still logged and passed to
  // the hook.
  if (fail) {
    r.status = STATUS_DEVICE_DATA_ERROR;
    if (length) *length = 0;
  } else if (in) {
    std::vector<uint8_t> answer = Answer(c, request, value, index, now);
    // Cut to the shorter side: asking 1 byte of a 2-byte answer moves 1, asking 8 moves 2.
    uint32_t n = std::min<uint32_t>(asked, static_cast<uint32_t>(answer.size()));
    if (n > 0 && buffer == nullptr) {
      r.status = STATUS_INVALID_PARAMETER;
      n = 0;
    } else if (n > 0) {
      std::memcpy(buffer, answer.data(), n);
    }
    r.data.assign(answer.begin(), answer.begin() + n);
    if (length) *length = n;
  } else {
    Perform(c, request, value, index, r.data, now);
  }
  // Logged before the hook runs, so the hook finds its own request in the log.
  c.log.push_back(r);
  *answered = r;
  *after = c.afterRequest;
  return r.status;
}

}  // namespace

NTSTATUS Control(Camera& c, uint8_t request, uint16_t value, uint16_t index, void* buffer, ULONG* length, bool in) {
  std::function<void(const Request&)> after;
  Request answered{};
  NTSTATUS status = Serve(c, request, value, index, buffer, length, in, &answered, &after);
  // after and answered are copies, so the hook can replace afterRequest or let another thread use
  // the camera without waiting on this call.
  if (after) after(answered);
  return status;
}

// A refusal leaves both the current setting and *maxPacketSize untouched. These calls do not enter
// the request log.
NTSTATUS SelectAlternateSetting(Camera& c, uint8_t setting, uint16_t* maxPacketSize) {
  std::lock_guard<std::recursive_mutex> guard(c.lock);
  if (c.faults.unplugged) return STATUS_DEVICE_DATA_ERROR;
  if (setting >= c.maxPacketSizes.size()) return STATUS_INVALID_PARAMETER;
  if (c.refusedSettings.count(setting)) return STATUS_INSUFFICIENT_RESOURCES;
  c.alternateSetting = setting;
  if (maxPacketSize) *maxPacketSize = c.maxPacketSizes[setting];
  return STATUS_SUCCESS;
}

// Returns a copy, which stays valid while further requests extend the log.
std::vector<Request> Requests(Camera& c) {
  std::lock_guard<std::recursive_mutex> guard(c.lock);
  return c.log;
}

std::vector<Request> Requests(Camera& c, uint8_t request) {
  std::lock_guard<std::recursive_mutex> guard(c.lock);
  std::vector<Request> out;
  for (auto& r : c.log) {
    // Matches the code alone, so both directions are included, in the order they were served.
    if (r.request == request) out.push_back(r);
  }
  return out;
}

void ClearLog(Camera& c) {
  std::lock_guard<std::recursive_mutex> guard(c.lock);
  c.log.clear();
}

}  // namespace simcam
