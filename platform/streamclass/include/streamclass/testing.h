// Test-side view of the Stream class stand-in: the completions the minidriver reported.
#pragma once

#include <cstddef>
#include <vector>

#include <strmini.h>

namespace streamclass_testing {

struct Completion {
  bool stream;          // StreamClassStreamNotification (else the device notification)
  void* srb;
  SRB_COMMAND command;  // of the SRB at completion
  NTSTATUS status;      // of the SRB at completion
  void* target;         // the device extension or the stream object named in the call
};

const std::vector<Completion>& Completions();
std::size_t CompletionCount(const HW_STREAM_REQUEST_BLOCK* srb);
void ResetCompletions();

}  // namespace streamclass_testing
