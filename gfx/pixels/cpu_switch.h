// The processor and the one switch for the wide (SIMD) forms.
//
// The processor is probed once per process, here and nowhere else. Every
// choice between a plain form and a wide one (pixel routines, blenders,
// copies, the collision scan, converters) asks this switch, so that a test or
// a benchmark can force the plain forms and compare.
//
// The feature word: bits 0-23 are bits 0-23 of CPUID leaf 1's EDX feature
// flags; bits 24-27 the family; bits 28-31 the extended family bits
// (signature bits 16-19) when the family is 15. Bit 0x800000 (MMX) decides
// whether the wide routines are used.
#pragma once

#include <atomic>
#include <cstdint>

namespace gfx {

inline constexpr uint32_t CPU_MMX = 0x800000u;

// The feature word, computed once.
uint32_t cpu_features();

// Which wide forms this processor runs, as far as the switch allows: all
// false while the plain forms are forced.
struct WideLevel {
    bool sse2;  // the basic wide forms (every x86_64 processor)
    bool avx2;
    bool avx512;  // AVX-512 F and BW
    // AVX-512 VBMI besides (byte permutes across a whole register); only
    // with avx512.
    bool avx512vbmi = false;
};

namespace detail {
WideLevel probe_processor();
extern std::atomic<bool> g_plain_forced;  // read by routine choices on any thread; changed by tests
}  // namespace detail

// What the processor itself has, regardless of the switch; for tests and
// benchmarks that list every variant this machine can run. Probed once.
inline WideLevel processor_level() {
    static const WideLevel level = detail::probe_processor();
    return level;
}

// Inline, like processor_level: drawing operations ask on every call.
inline WideLevel wide_level() {
    return detail::g_plain_forced.load(std::memory_order_relaxed) ? WideLevel{} : processor_level();
}

// Forces the plain forms (true) or lets the processor decide (false). Takes
// effect for screens opened and routines chosen afterwards.
void force_plain_forms(bool plain);

// Restores the switch when it goes out of scope; for tests.
class PlainFormsForced {
public:
    explicit PlainFormsForced(bool plain = true);
    ~PlainFormsForced();
    PlainFormsForced(const PlainFormsForced&) = delete;
    PlainFormsForced& operator=(const PlainFormsForced&) = delete;

private:
    bool previous_;
};

}  // namespace gfx
