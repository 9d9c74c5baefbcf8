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

// The compiler's processor probe reports an AVX or AVX-512 feature only when
// the operating system also saves that register state (XCR0), so a feature
// reported here can be used.
WideLevel probe() {
    bool mmx = read_feature_word() & CPU_MMX;
    const bool avx512 = mmx && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    return {mmx, mmx && __builtin_cpu_supports("avx2"), avx512, avx512 && __builtin_cpu_supports("avx512vbmi")};
}

// Read by routine choices on any thread; changed by tests between screens.
std::atomic<bool> g_plain_forced{false};

}  // namespace

uint32_t cpu_features() {
    static const uint32_t word = read_feature_word();
    return word;
}

WideLevel processor_level() {
    static const WideLevel level = probe();
    return level;
}

WideLevel wide_level() { return g_plain_forced.load(std::memory_order_relaxed) ? WideLevel{} : processor_level(); }

void force_plain_forms(bool plain) { g_plain_forced.store(plain, std::memory_order_relaxed); }

PlainFormsForced::PlainFormsForced(bool plain) : previous_(g_plain_forced.load()) { force_plain_forms(plain); }

PlainFormsForced::~PlainFormsForced() { force_plain_forms(previous_); }

}  // namespace gfx
