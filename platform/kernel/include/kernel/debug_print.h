// Kernel debugger output.
#pragma once

#include "kernel/types.h"

ULONG DbgPrint(PCSTR Format, ...) __attribute__((format(printf, 1, 2)));
