/*
 * Reports MMX according to a flag that tests can switch, and every other feature as absent.
 */
#include <wdm.h>

#include "internal.h"

namespace {
bool gMmx = true;
}

BOOLEAN NTAPI ExIsProcessorFeaturePresent(ULONG ProcessorFeature) {
  return ProcessorFeature == PF_MMX_INSTRUCTIONS_AVAILABLE && gMmx ? TRUE : FALSE;
}

namespace kernel_testing {
void SetMmxPresent(bool present) { gMmx = present; }
}  // namespace kernel_testing
