/*
 * Runs the separate reset routines one after another, so that a single call covers everything from
 * the work queue to the pool.
 */
#include "internal.h"

namespace kernel_testing {

void ResetAll() {
  kernel_internal::ResetWorkQueue();
  kernel_internal::ResetDeviceNames();
  kernel_internal::ResetRegistry();
  kernel_internal::ResetFiles();
  kernel_internal::ResetDebugPrint();
  kernel_internal::ResetClientMemory();
  kernel_internal::ResetTiming();
  kernel_internal::ResetPool();
}

}  // namespace kernel_testing
