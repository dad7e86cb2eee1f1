// Thread delays and the performance counter.
#pragma once

#include "kernel/types.h"

// Interval in 100-ns units; negative values are relative to now.
NTSTATUS NTAPI KeDelayExecutionThread(KPROCESSOR_MODE WaitMode, BOOLEAN Alertable, PLARGE_INTEGER Interval);
LARGE_INTEGER NTAPI KeQueryPerformanceCounter(PLARGE_INTEGER PerformanceFrequency);
