// Speed of the pixel converters on a whole changed 400 x 300 frame: every
// converter's wide member (the one select_converter chooses on this processor)
// against its plain member and against a memcpy of its output, all in one run.
// Ratios are printed at the end, each wide member with its target: at most
// twice the time of the memcpy of its output.
//
// When SDL2 was found (an optional dependency of the benchmarks only; the
// build defines RIZOR_BENCH_SDL2), the 8-bit to 32-bit member is also measured
// against SDL_BlitSurface from an 8-bit surface with the same 256 colours to
// an ARGB8888 surface, both on the same buffers as the member: target at most
// half SDL's time. Without SDL2 the program says so.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "gfx/core/screen_state.h"
#include "gfx/pixels/converters.h"
#include "gfx/pixels/cpu_switch.h"
#include "gfx/screen/screen.h"
#include "ratio_reporter.h"

#if defined(RIZOR_BENCH_SDL2)
#include <SDL.h>
#endif

namespace {

constexpr int32_t kWidth = 400, kHeight = 300;
// Each repetition long enough for a few hundred frames of the slowest member;
// the caller's own flag, which comes later, wins.
char kMinTime[] = "--benchmark_min_time=0.1";

//----------------------------------------------------------------------------
// The frame

// A 64-byte aligned buffer as large as the largest display frame.
struct AlignedFrame {
    static constexpr std::size_t kBytes = std::size_t{kWidth} * kHeight * 4;
    std::unique_ptr<uint8_t, decltype(&std::free)> bytes{static_cast<uint8_t*>(std::aligned_alloc(64, kBytes)),
                                                         &std::free};
    uint8_t* data() const { return bytes.get(); }
};

AlignedFrame& display() {
    static AlignedFrame frame;
    return frame;
}

// What memcpy copies into the display: a frame of the output's size.
AlignedFrame& copy_source() {
    static AlignedFrame frame;
    return frame;
}

// Opens (once per depth in a row of benchmarks) a screen of the source depth
// without a window, full of random pixels and colours, every row changed.
// The converters leave the dirty flags set, so every call converts the whole
// frame.
bool open_frame(int32_t depth) {
    gfx::ScreenState* screen = gfx::current_screen();
    if (screen && screen->depth == depth) return true;
    gfx::screen_res(kWidth, kHeight, depth, 1, gfx::SCREEN_NO_WINDOW, 0);
    screen = gfx::current_screen();
    if (screen == nullptr || screen->depth != depth) return false;
    std::mt19937 random(static_cast<unsigned>(depth));
    const std::size_t frame_bytes = static_cast<std::size_t>(screen->pitch) * static_cast<std::size_t>(kHeight);
    for (std::size_t i = 0; i < frame_bytes; ++i) screen->visible_buffer[i] = static_cast<uint8_t>(random());
    for (int i = 0; i < 256; ++i) screen->palette_rgb[i] = static_cast<uint32_t>(random()) & 0xFFFFFF;
    std::memset(screen->dirty_rows, 1, static_cast<std::size_t>(kHeight));
    return true;
}

//----------------------------------------------------------------------------
// The members

struct Pair {
    int source_class;
    int32_t display_depth;  // 8 for copy_dirty_rows on a palette screen
    bool swapped;
};

int32_t source_depth(int source_class) {
    return source_class == gfx::SOURCE_PALETTE ? 8 : source_class == gfx::SOURCE_RGB16 ? 16 : 32;
}
int output_bytes(int32_t display_depth) { return display_depth == 8 ? 1 : (display_depth + 7) / 8; }
int destination_of(int32_t display_depth) {
    return display_depth == 15   ? gfx::DESTINATION_15
           : display_depth == 16 ? gfx::DESTINATION_16
           : display_depth == 24 ? gfx::DESTINATION_24
                                 : gfx::DESTINATION_32;
}

std::string pair_name(const Pair& p) {
    return std::to_string(source_depth(p.source_class)) + "to" + std::to_string(p.display_depth) +
           (p.swapped ? "/swapped" : "/not_swapped");
}
std::string wide_name(const Pair& p) { return "BM_Convert/" + pair_name(p) + "/wide"; }
std::string plain_name(const Pair& p) { return "BM_Convert/" + pair_name(p) + "/plain"; }
std::string memcpy_name(int bytes) { return "BM_MemcpyOutput/" + std::to_string(bytes) + "bytes"; }

gfx::PixelConverter table_member(const Pair& p, bool wide) {
    if (p.display_depth == 8) return gfx::copy_dirty_rows;
    const int group = wide ? (p.swapped ? gfx::CONVERTERS_WIDE_SWAPPED : gfx::CONVERTERS_WIDE)
                           : (p.swapped ? gfx::CONVERTERS_PLAIN_SWAPPED : gfx::CONVERTERS_PLAIN);
    return gfx::converter_table()[static_cast<std::size_t>(
        gfx::converter_index(group, p.source_class, destination_of(p.display_depth)))];
}

void run_converter(benchmark::State& state, gfx::PixelConverter converter, int32_t pitch) {
    uint8_t* destination = display().data();
    for (auto _ : state) {
        converter(destination, pitch);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * pitch * kHeight);
}

// The member select_converter gives, which is the wide one on this screen
// when the processor has the wide forms. Selecting also fills the tables.
void convert_wide(benchmark::State& state, Pair p) {
    if (!open_frame(source_depth(p.source_class))) return state.SkipWithError("no screen");
    gfx::PixelConverter converter = gfx::select_converter(p.display_depth, p.swapped);
    if (converter == nullptr) return state.SkipWithError("no converter");
    if (converter != table_member(p, true)) return state.SkipWithError("select_converter chose a plain member");
    run_converter(state, converter, kWidth * output_bytes(p.display_depth));
}

void convert_plain(benchmark::State& state, Pair p) {
    if (!open_frame(source_depth(p.source_class))) return state.SkipWithError("no screen");
    gfx::select_converter(p.display_depth, p.swapped);  // the tables of this order
    run_converter(state, table_member(p, false), kWidth * output_bytes(p.display_depth));
}

// The reference: the converter's output bytes copied into the same display.
void memcpy_output(benchmark::State& state, int bytes) {
    const std::size_t frame_bytes = std::size_t{kWidth} * kHeight * static_cast<std::size_t>(bytes);
    uint8_t* destination = display().data();
    const uint8_t* source = copy_source().data();
    for (auto _ : state) {
        std::memcpy(destination, source, frame_bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(frame_bytes));
}

#if defined(RIZOR_BENCH_SDL2)
//----------------------------------------------------------------------------
// SDL2's blitter on the same frame

constexpr char kSdlBlitName[] = "BM_SdlBlitSurface/8toARGB8888";

// The 8-bit screen's framebuffer as an SDL surface with the screen's palette
// (0x00BBGGRR entries), and the display buffer as an ARGB8888 surface: the
// same bytes the converter reads and writes.
void sdl_blit(benchmark::State& state) {
    if (!open_frame(8)) return state.SkipWithError("no screen");
    const gfx::ScreenState* screen = gfx::current_screen();
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(screen->visible_buffer, kWidth, kHeight, 8, screen->pitch,
                                                             SDL_PIXELFORMAT_INDEX8);
    SDL_Surface* target =
        SDL_CreateRGBSurfaceWithFormatFrom(display().data(), kWidth, kHeight, 32, kWidth * 4, SDL_PIXELFORMAT_ARGB8888);
    if (source == nullptr || target == nullptr) {
        SDL_FreeSurface(source);
        SDL_FreeSurface(target);
        return state.SkipWithError(SDL_GetError());
    }
    SDL_Color colours[256];
    for (int i = 0; i < 256; ++i) {
        const uint32_t entry = screen->palette_rgb[i];
        colours[i] = {static_cast<Uint8>(entry), static_cast<Uint8>(entry >> 8), static_cast<Uint8>(entry >> 16), 0xFF};
    }
    SDL_SetPaletteColors(source->format->palette, colours, 0, 256);
    // The first blit builds SDL's colour map for the pair of surfaces, which
    // later blits reuse; it is not timed.
    bool blitted = SDL_BlitSurface(source, nullptr, target, nullptr) == 0;
    for (auto _ : state) {
        blitted &= SDL_BlitSurface(source, nullptr, target, nullptr) == 0;
        benchmark::ClobberMemory();
    }
    if (!blitted) state.SkipWithError(SDL_GetError());
    state.SetBytesProcessed(state.iterations() * kWidth * 4 * kHeight);
    SDL_FreeSurface(source);
    SDL_FreeSurface(target);
}
#endif

// Every pair of the table (the 16-bit to 24 and 32-bit member once per
// order, as the tables differ), and 8 on 8, grouped by source depth.
std::vector<Pair> all_pairs() {
    std::vector<Pair> pairs{{gfx::SOURCE_PALETTE, 8, false}};
    for (int source_class : {gfx::SOURCE_PALETTE, gfx::SOURCE_RGB16, gfx::SOURCE_RGB32}) {
        for (int32_t display_depth : {15, 16, 24, 32}) {
            for (bool swapped : {false, true}) pairs.push_back({source_class, display_depth, swapped});
        }
    }
    return pairs;
}

void register_benchmarks() {
    for (int bytes : {1, 2, 3, 4}) {
        benchmark::RegisterBenchmark(memcpy_name(bytes).c_str(), memcpy_output, bytes);
    }
    for (const Pair& p : all_pairs()) {
        benchmark::RegisterBenchmark(wide_name(p).c_str(), convert_wide, p);
        benchmark::RegisterBenchmark(plain_name(p).c_str(), convert_plain, p);
    }
#if defined(RIZOR_BENCH_SDL2)
    benchmark::RegisterBenchmark(kSdlBlitName, sdl_blit);
#endif
}

void print_ratios(bench::RatioReporter& r) {
    const gfx::WideLevel level = gfx::wide_level();
    std::printf("\nRatios measured in this run (400 x 300, every row changed; wide forms: %s)\n",
                level.avx512vbmi ? "avx512vbmi"
                : level.avx512   ? "avx512"
                : level.avx2     ? "avx2"
                : level.sse2     ? "sse2"
                                 : "none, plain forced");
    for (const Pair& p : all_pairs()) {
        r.print_ratio(pair_name(p) + ": plain / wide", plain_name(p), wide_name(p));
    }
    for (const Pair& p : all_pairs()) {
        r.print_at_most(pair_name(p) + ": wide / memcpy of its output", wide_name(p),
                        memcpy_name(output_bytes(p.display_depth)), 2.0);
    }
#if defined(RIZOR_BENCH_SDL2)
    const Pair palette_to_argb{gfx::SOURCE_PALETTE, 32, false};
    r.print_at_most("8to32/not_swapped: wide / SDL_BlitSurface 8-bit to ARGB8888", wide_name(palette_to_argb),
                    kSdlBlitName, 0.5);
#else
    std::printf(
        "SDL_BlitSurface comparison: not built (SDL2 was not found by pkg-config when the benchmarks were "
        "configured; install libsdl2-dev)\n");
#endif
    r.print_summary();
}

}  // namespace

int main(int argc, char** argv) {
    setenv("RIZOR", "null", 1);
    std::vector<char*> args = bench::with_default_repetitions(argc, argv);
    args.insert(args.begin() + 1, kMinTime);
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    std::memset(display().data(), 0, AlignedFrame::kBytes);
    std::memset(copy_source().data(), 0x5A, AlignedFrame::kBytes);
    register_benchmarks();
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_ratios(reporter);
    benchmark::Shutdown();
    gfx::screen_exit_handler();
    return 0;
}
