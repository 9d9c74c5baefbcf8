// The processor feature word, computed once per process.
//
// Bits 0-23: bits 0-23 of CPUID leaf 1's EDX feature flags; bits 24-27: the
// family; bits 28-31: the extended family bits (signature bits 16-19) when the
// family is 15. Bit 0x800000 (MMX) decides whether the wide routines are used.
#pragma once

#include <cstdint>

namespace gfx {

inline constexpr uint32_t CPU_MMX = 0x800000u;

uint32_t cpu_features();

}  // namespace gfx
