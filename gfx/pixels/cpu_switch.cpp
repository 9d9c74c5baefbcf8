#include "gfx/pixels/cpu_switch.h"

#include <cpuid.h>

#include <atomic>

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

// The compiler's processor probe reports an AVX or AVX-512 feature only when
// the operating system also saves that register state (XCR0), so a feature
// reported here can be used.
WideLevel detail::probe_processor() {
    bool mmx = read_feature_word() & CPU_MMX;
    const bool avx512 = mmx && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    return {mmx, mmx && __builtin_cpu_supports("avx2"), avx512, avx512 && __builtin_cpu_supports("avx512vbmi")};
}

constinit std::atomic<bool> detail::g_plain_forced{false};

uint32_t cpu_features() {
    static const uint32_t word = read_feature_word();
    return word;
}

void force_plain_forms(bool plain) { detail::g_plain_forced.store(plain, std::memory_order_relaxed); }

PlainFormsForced::PlainFormsForced(bool plain) : previous_(detail::g_plain_forced.load()) { force_plain_forms(plain); }

PlainFormsForced::~PlainFormsForced() { force_plain_forms(previous_); }

}  // namespace gfx
