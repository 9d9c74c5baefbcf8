// Speed of the hot paths: the collision test, sprite transfer, a filled circle
// and a flood fill. Ratios between runs of this one process are printed at
// the end.
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/benchmark_state.h"
#include "app/overlap.h"
#include "gfx/core/draw_context.h"
#include "gfx/core/image.h"
#include "gfx/draw/circles.h"
#include "gfx/draw/flood_fill.h"
#include "gfx/draw/images.h"
#include "gfx/draw/pipeline.h"
#include "gfx/draw/put_image.h"
#include "gfx/pixels/pixel_format.h"
#include "gfx/screen/screen.h"
#include "ratio_reporter.h"

namespace {

constexpr int32_t kSprite = 128;

void set(gfx::ImageHeader* image, int32_t x, int32_t y, uint32_t value) {
    gfx::ImageLayout l = gfx::image_layout(image, 1);
    std::memcpy(l.pixels + y * l.pitch + x * l.bytes_per_pixel, &value, static_cast<std::size_t>(l.bytes_per_pixel));
}

// Everything the benchmarks of one depth work on, made once: a routine and
// its reference loop read and write the very same buffers, so that placement
// in memory cannot tilt a ratio. The benchmarks are registered depth by depth
// and the screen is opened only when the depth changes, so its page stays put
// too.
struct Scene {
    // Two sprites in full overlap with no common opaque pixel: a is opaque on
    // even columns, b on odd ones, so the whole intersection is scanned.
    gfx::ImageHeader* a;
    gfx::ImageHeader* b;
    gfx::ImageHeader* sprite;      // opaque but for a scatter of mask pixels
    gfx::ImageHeader* background;  // 400 x 300, opaque
    std::vector<uint8_t> copy_of_a, copy_of_b;

    explicit Scene(int32_t depth) {
        const int32_t bytes = depth / 8;
        a = gfx::image_create(kSprite, kSprite, 0, depth, gfx::IMAGE_NO_COLOUR);
        b = gfx::image_create(kSprite, kSprite, 0, depth, gfx::IMAGE_NO_COLOUR);
        sprite = gfx::image_create(kSprite, kSprite, 0, depth, gfx::IMAGE_NO_COLOUR);
        background = gfx::image_create(400, 300, 0x00102030, depth, 0);
        for (int32_t y = 0; y < kSprite; ++y) {
            for (int32_t x = 0; x < kSprite; ++x) {
                set(x % 2 ? b : a, x, y, 0x01020304);
                set(sprite, x, y, (x * 7 + y * 3) % 5 == 0 ? gfx::mask_colour_for(bytes) : 0x00123456);
            }
        }
        copy_of_a.resize(static_cast<std::size_t>(a->pitch) * kSprite);
        copy_of_b.resize(copy_of_a.size());
    }
};

void open_screen(int32_t depth) {
    const gfx::ScreenState* screen = gfx::current_screen();
    if (screen == nullptr || screen->bytes_per_pixel * 8 != depth) {
        gfx::screen_res(400, 300, depth, 0, gfx::SCREEN_NO_WINDOW, 0);
    }
}

Scene& scene(int32_t depth) {
    open_screen(depth);
    static std::map<int32_t, Scene> scenes;
    return scenes.try_emplace(depth, depth).first->second;
}

const uint8_t* pixels_of(const gfx::ImageHeader* image) { return reinterpret_cast<const uint8_t*>(image) + 32; }

// The reference: a byte-by-byte loop with two running pointers.
template <typename Pixel>
bool naive_scan(const uint8_t* a, const uint8_t* b, int32_t pitch, int32_t w, int32_t h, Pixel mask) {
    for (int32_t y = 0; y < h; ++y) {
        const Pixel* pa = reinterpret_cast<const Pixel*>(a + y * pitch);
        const Pixel* pb = reinterpret_cast<const Pixel*>(b + y * pitch);
        for (int32_t x = 0; x < w; ++x, ++pa, ++pb) {
            if (*pa != mask && *pb != mask) return true;
        }
    }
    return false;
}

void overlap_naive(benchmark::State& state, int32_t depth) {
    Scene& s = scene(depth);
    const uint8_t* a = pixels_of(s.a);
    const uint8_t* b = pixels_of(s.b);
    int32_t pitch = s.a->pitch;
    for (auto _ : state) {
        bool hit;
        switch (depth) {
            case 8: hit = naive_scan<uint8_t>(a, b, pitch, kSprite, kSprite, gfx::Indexed8::mask_colour); break;
            case 16: hit = naive_scan<uint16_t>(a, b, pitch, kSprite, kSprite, gfx::Framebuffer565::mask_colour); break;
            default:
                hit = naive_scan<uint32_t>(a, b, pitch, kSprite, kSprite, gfx::Framebuffer8888::mask_colour);
                break;
        }
        benchmark::DoNotOptimize(hit);
        benchmark::ClobberMemory();
    }
}

void overlap_test(benchmark::State& state, int32_t depth) {
    Scene& s = scene(depth);
    app::border_enabled = 0;
    for (auto _ : state) {
        int32_t code = app::overlap_test(s.a, 0, 0, s.b, 0, 0);
        benchmark::DoNotOptimize(code);
        benchmark::ClobberMemory();
    }
    if (app::overlap_test(s.a, 0, 0, s.b, 0, 0) != -11) state.SkipWithError("expected a full scan (-11)");
    app::border_enabled = 1;
}

// The reference of the collision test: a copy of both sprites' pixels.
void memcpy_both_sprites(benchmark::State& state, int32_t depth) {
    Scene& s = scene(depth);
    for (auto _ : state) {
        std::memcpy(s.copy_of_a.data(), pixels_of(s.a), s.copy_of_a.size());
        std::memcpy(s.copy_of_b.data(), pixels_of(s.b), s.copy_of_b.size());
        benchmark::DoNotOptimize(s.copy_of_a.data());
        benchmark::DoNotOptimize(s.copy_of_b.data());
        benchmark::ClobberMemory();
    }
}

// A transparent sprite put with one table entry: plain or the widest wide form.
void put_transparent(benchmark::State& state, int32_t depth, bool wide) {
    Scene& s = scene(depth);
    const std::size_t entry = static_cast<std::size_t>(depth / 8 - 1);
    gfx::Blender blender = (wide ? gfx::blend_transparent_wide() : gfx::blend_transparent_plain)[entry];
    for (auto _ : state) {
        gfx::put_image(nullptr, 100, 80, s.sprite, gfx::PUT_REGION_NONE, 0, 0, 0, 0, gfx::BLEND_TRANSPARENT, blender,
                       -1, nullptr, 0);
        benchmark::ClobberMemory();
    }
}

void put_copy_screen(benchmark::State& state, int32_t depth) {
    Scene& s = scene(depth);
    for (auto _ : state) {
        gfx::put_image(nullptr, 0, 0, s.background, gfx::PUT_REGION_NONE, 0, 0, 0, 0, gfx::BLEND_COPY, gfx::blend_copy,
                       -1, nullptr, 0);
        benchmark::ClobberMemory();
    }
}

// The reference of the copy put: the background's rows into the screen's page.
void memcpy_per_row(benchmark::State& state, int32_t depth) {
    Scene& s = scene(depth);
    const gfx::ScreenState& screen = *gfx::current_screen();
    const uint8_t* from = pixels_of(s.background);
    uint8_t* to = screen.pages[0];
    const std::size_t row_bytes = static_cast<std::size_t>(screen.width * screen.bytes_per_pixel);
    for (auto _ : state) {
        for (int32_t y = 0; y < screen.height; ++y)
            std::memcpy(to + y * screen.pitch, from + y * s.background->pitch, row_bytes);
        benchmark::DoNotOptimize(to);
        benchmark::ClobberMemory();
    }
}

void filled_circle_50(benchmark::State& state) {
    open_screen(8);
    for (auto _ : state) {
        gfx::draw_circle(nullptr, 200, 150, 50, 14, 0, 0, gfx::CIRCLE_FULL_END, -1, gfx::COORD_POINT);
        benchmark::ClobberMemory();
    }
}

void flood_fill_image(benchmark::State& state) {
    open_screen(8);
    gfx::ImageHeader* image = gfx::image_create(400, 300, 0, 8, 0);
    uint32_t colour = 1;
    for (auto _ : state) {
        // The border is colour 200, which the image never holds: the whole
        // image is one region, filled again every time.
        gfx::flood_fill(image, 200, 150, colour, 200, nullptr, gfx::FILL_COLOUR, gfx::COORD_POINT);
        colour = colour % 100 + 1;
        benchmark::ClobberMemory();
    }
    gfx::image_destroy(image);
}

// Depth by depth, so that each depth's benchmarks share one open screen.
void register_benchmarks() {
    for (int32_t depth : {8, 16, 32}) {
        const std::string d = "/" + std::to_string(depth);
        benchmark::RegisterBenchmark(("BM_OverlapNaive" + d).c_str(), overlap_naive, depth);
        benchmark::RegisterBenchmark(("BM_OverlapTest" + d).c_str(), overlap_test, depth);
        if (depth == 8) benchmark::RegisterBenchmark("BM_MemcpyBothSprites", memcpy_both_sprites, depth);
        for (bool wide : {false, true}) {
            benchmark::RegisterBenchmark(("BM_PutTransparent" + d + (wide ? "/1" : "/0")).c_str(), put_transparent,
                                         depth, wide);
        }
        benchmark::RegisterBenchmark(("BM_PutCopyScreen" + d).c_str(), put_copy_screen, depth);
        benchmark::RegisterBenchmark(("BM_MemcpyPerRow" + d).c_str(), memcpy_per_row, depth);
    }
    benchmark::RegisterBenchmark("BM_FilledCircle50", filled_circle_50);
    benchmark::RegisterBenchmark("BM_FloodFillImage", flood_fill_image);
}

void print_ratios(const bench::RatioReporter& r) {
    std::printf("\nRatios measured in this run\n");
    r.print_speedup("overlap_test 8 bits vs naive loop", "BM_OverlapNaive/8", "BM_OverlapTest/8", 25);
    r.print_at_most("overlap_test 8 bits / memcpy of both sprites", "BM_OverlapTest/8", "BM_MemcpyBothSprites", 1.5);
    r.print_speedup("overlap_test 16 bits vs naive loop", "BM_OverlapNaive/16", "BM_OverlapTest/16", 12);
    r.print_speedup("overlap_test 32 bits vs naive loop", "BM_OverlapNaive/32", "BM_OverlapTest/32", 7);
    r.print_speedup("put_image transparent 8 bits, wide vs plain", "BM_PutTransparent/8/0", "BM_PutTransparent/8/1", 8);
    r.print_speedup("put_image transparent 16 bits, wide vs plain", "BM_PutTransparent/16/0", "BM_PutTransparent/16/1",
                    4);
    r.print_speedup("put_image transparent 32 bits, wide vs plain", "BM_PutTransparent/32/0", "BM_PutTransparent/32/1",
                    3);
    for (int depth : {8, 16, 32}) {
        std::string label = "put_image copy 400x300 " + std::to_string(depth) + " bits / memcpy per row";
        r.print_at_most(label.c_str(), "BM_PutCopyScreen/" + std::to_string(depth),
                        "BM_MemcpyPerRow/" + std::to_string(depth), 1.25);
    }
}

}  // namespace

int main(int argc, char** argv) {
    setenv("RIZOR", "null", 1);
    std::vector<char*> args = bench::with_default_repetitions(argc, argv);
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    register_benchmarks();
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_ratios(reporter);
    benchmark::Shutdown();
    gfx::screen_close();
    return 0;
}
