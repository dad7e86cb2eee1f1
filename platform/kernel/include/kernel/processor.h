// Processor features as the kernel reports them.
#pragma once

#include "kernel/types.h"

#define PF_MMX_INSTRUCTIONS_AVAILABLE 3
#define PF_XMMI_INSTRUCTIONS_AVAILABLE 6

BOOLEAN NTAPI ExIsProcessorFeaturePresent(ULONG ProcessorFeature);
