// Run-time library memory helpers of the kernel.
#pragma once

#include "kernel/types.h"

// The number of leading bytes in which the two blocks agree (Length when they are equal).
SIZE_T NTAPI RtlCompareMemory(const VOID* Source1, const VOID* Source2, SIZE_T Length);
