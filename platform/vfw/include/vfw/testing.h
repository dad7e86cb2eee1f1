// Test-side view of the Video for Windows stand-in: what DefDriverProc received and which
// driver messages the manager sent. Not part of the Windows interface.
#pragma once

#include <cstdint>
#include <vector>

#include <vfw.h>

namespace vfw_testing {

struct DriverCall {
  DWORD_PTR driverId;
  HDRVR driver;
  UINT message;
  LPARAM lParam1;
  LPARAM lParam2;
  LRESULT answer;
};

// Every DefDriverProc call since the last reset.
const std::vector<DriverCall>& DefDriverProcCalls();
// Every message the manager sent to a driver's DriverProc since the last reset.
const std::vector<DriverCall>& ManagerMessages();
void ResetCalls();

// The driver procedure and driver ID behind an open handle (for tests that send a raw message).
DRIVERPROC DriverProcOf(HIC hic);
DWORD_PTR DriverIdOf(HIC hic);
HDRVR DriverHandleOf(HIC hic);

}  // namespace vfw_testing
