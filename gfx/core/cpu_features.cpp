#include "gfx/core/cpu_features.h"

#include <cpuid.h>

namespace gfx {

namespace {

// Every x86_64 processor has CPUID, so the probing of the ID flag that older
// processors need is not required here.
uint32_t read_feature_word() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return 0;
    uint32_t family = (eax >> 8) & 0xF;
    uint32_t word = family << 24;
    if (family == 15) word |= ((eax >> 16) & 0xF) << 28;
    return word | (edx & 0xFFFFFF);
}

}  // namespace

uint32_t cpu_features() {
    static const uint32_t word = read_feature_word();
    return word;
}

}  // namespace gfx
