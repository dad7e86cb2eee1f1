#include "decoder/cpu_features.h"

#if defined(__x86_64__) || defined(__i386__)

#include <cpuid.h>

bool CpuHasSsse3() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  return __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 && (ecx & bit_SSSE3) != 0;
}

#else

bool CpuHasSsse3() { return false; }

#endif
