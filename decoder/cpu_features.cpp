/*
 * Asks CPUID afresh on each call and keeps no state, so the queries can run in any order; builds
 * for other processors answer false throughout.
 */
#include "decoder/cpu_features.h"

#if defined(__x86_64__) || defined(__i386__)

#include <cpuid.h>

bool CpuHasSsse3() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  return __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 && (ecx & bit_SSSE3) != 0;
}

bool CpuHasSse41() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  return __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 && (ecx & bit_SSE4_1) != 0;
}

bool CpuHasBmi2() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  // BMI2 is reported in leaf 7, subleaf 0; the call returns 0 when the processor's highest leaf is
  // below 7, which gives false.
  return __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0 && (ebx & bit_BMI2) != 0;
}

bool CpuHasAvx2() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
  // Must come before xgetbv, which faults as an invalid opcode unless the system has enabled
  // OSXSAVE.
  if ((ecx & bit_OSXSAVE) == 0 || (ecx & bit_AVX) == 0) return false;
  // XCR0 bits 1 and 2: the system saves the XMM and the upper YMM halves.
  unsigned low = 0, high = 0;
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  // Both bits are required: a low word of 0x3 masks to 0x2 and is refused, 0x7 masks to 0x6 and
  // passes.
  if ((low & 0x6) != 0x6) return false;
  return __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0 && (ebx & bit_AVX2) != 0;
}

#else

bool CpuHasSsse3() { return false; }
bool CpuHasSse41() { return false; }
bool CpuHasBmi2() { return false; }
bool CpuHasAvx2() { return false; }

#endif
