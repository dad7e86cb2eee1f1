// What the simulated camera takes from the kernel stand-in's test-side view, for the camera
// library test module that runs in Wine's kernel: the clock its timings run on.
#pragma once

#include <cstdint>

namespace kernel_testing {

// Time in 100-ns units since the module started, from the performance counter.
int64_t Now();

}  // namespace kernel_testing
