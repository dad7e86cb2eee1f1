// Stream class notifications: completions are recorded for the tests, other notices ignored.
#include <strmini.h>

#include <cstdarg>
#include <mutex>

#include "streamclass/testing.h"

namespace {

// The lock guards the list, since notifications may arrive from several threads.
struct NotificationState {
  std::mutex lock;
  std::vector<streamclass_testing::Completion> completions;
};

// Built on the first call, so it is ready even for a notification sent during static
// initialisation.
NotificationState& State() {
  static NotificationState state;
  return state;
}

// Copies Command and Status at once, so later reuse of the block leaves the record unchanged. A
// null srb gets placeholder values.
void Record(bool stream, void* target, PHW_STREAM_REQUEST_BLOCK srb) {
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.completions.push_back({stream, srb, srb ? srb->Command : SRB_UNKNOWN_DEVICE_COMMAND,
                           srb ? srb->Status : STATUS_SUCCESS, target});
}

}  // namespace

VOID STREAMAPI StreamClassDeviceNotification(STREAM_MINIDRIVER_DEVICE_NOTIFICATION_TYPE NotificationType,
                                             PVOID HwDeviceExtension, ...) {
  // Must come before va_arg, as other notices may pass different arguments or none.
  if (NotificationType != DeviceRequestComplete) return;
  va_list args;
  va_start(args, HwDeviceExtension);
  auto srb = va_arg(args, PHW_STREAM_REQUEST_BLOCK);
  va_end(args);
  Record(false, HwDeviceExtension, srb);
}

// A variable argument list: __cdecl, as the published header declares it.
VOID __cdecl StreamClassStreamNotification(STREAM_MINIDRIVER_STREAM_NOTIFICATION_TYPE NotificationType,
                                           PHW_STREAM_OBJECT StreamObject, ...) {
  // The same early return as for device notices; here the target recorded is the stream object.
  if (NotificationType != StreamRequestComplete) return;
  va_list args;
  va_start(args, StreamObject);
  auto srb = va_arg(args, PHW_STREAM_REQUEST_BLOCK);
  va_end(args);
  Record(true, StreamObject, srb);
}

namespace streamclass_testing {

// Hands out the live list, not a copy: ResetCompletions empties it for holders too.
const std::vector<Completion>& Completions() { return State().completions; }

std::size_t CompletionCount(const HW_STREAM_REQUEST_BLOCK* srb) {
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  std::size_t n = 0;
  // Adds 1 per match, so a request completed twice counts 2, whether by stream or device notice.
  for (auto& c : s.completions) n += c.srb == srb;
  return n;
}

void ResetCompletions() {
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.completions.clear();
}

}  // namespace streamclass_testing
