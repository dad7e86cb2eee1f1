// The host build's kwj6, the reference the Windows images are compared with. ZR_KWJ6_TOOL is its
// path, set by the test targets that use it.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "tests/windows/harness/process.h"

namespace wine_harness {

// Runs the host kwj6 with the arguments, for a minute at most.
inline ProcessResult RunHostTool(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {ZR_KWJ6_TOOL};
  argv.insert(argv.end(), args.begin(), args.end());
  ProcessOptions options;
  options.timeout = std::chrono::milliseconds(60000);
  return RunProcess(argv, options);
}

}  // namespace wine_harness
