// Speed of the hot paths: the collision test, sprite transfer, a filled circle
// and a flood fill. Ratios between runs of this one process are printed at
// the end.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/benchmark_state.h"
#include "app/overlap.h"
#include "gfx/core/draw_context.h"
#include "gfx/core/image.h"
#include "gfx/core/screen.h"
#include "gfx/draw/circles.h"
#include "gfx/draw/flood_fill.h"
#include "gfx/draw/pipeline.h"
#include "gfx/draw/put_image.h"
#include "ratio_reporter.h"

namespace {

constexpr int32_t kSprite = 128;

void open_screen(int32_t depth) { gfx::screen_res(400, 300, depth, 0, gfx::SCREEN_NO_WINDOW, 0); }

uint32_t mask_colour(int32_t bytes) { return bytes == 1 ? 0 : bytes == 2 ? 0xF81F : 0xFFFF00FF; }

void set(gfx::ImageHeader* image, int32_t x, int32_t y, uint32_t value) {
    gfx::ImageLayout l = gfx::image_layout(image, 1);
    std::memcpy(l.pixels + y * l.pitch + x * l.bytes_per_pixel, &value, static_cast<std::size_t>(l.bytes_per_pixel));
}

// Two sprites in full overlap with no common opaque pixel: a is opaque on
// even columns, b on odd ones, so the whole intersection is scanned.
struct SpritePair {
    gfx::ImageHeader* a;
    gfx::ImageHeader* b;
    explicit SpritePair(int32_t depth) {
        a = gfx::image_create(kSprite, kSprite, 0, depth, gfx::IMAGE_NO_COLOUR);
        b = gfx::image_create(kSprite, kSprite, 0, depth, gfx::IMAGE_NO_COLOUR);
        for (int32_t y = 0; y < kSprite; ++y) {
            for (int32_t x = 0; x < kSprite; ++x) set(x % 2 ? b : a, x, y, 0x01020304);
        }
    }
    ~SpritePair() {
        gfx::image_destroy(a);
        gfx::image_destroy(b);
    }
};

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

void BM_OverlapNaive(benchmark::State& state) {
    int32_t depth = static_cast<int32_t>(state.range(0));
    open_screen(depth);
    SpritePair pair(depth);
    const uint8_t* a = reinterpret_cast<const uint8_t*>(pair.a) + 32;
    const uint8_t* b = reinterpret_cast<const uint8_t*>(pair.b) + 32;
    int32_t pitch = pair.a->pitch;
    for (auto _ : state) {
        bool hit;
        switch (depth) {
            case 8: hit = naive_scan<uint8_t>(a, b, pitch, kSprite, kSprite, 0); break;
            case 16: hit = naive_scan<uint16_t>(a, b, pitch, kSprite, kSprite, 0xF81F); break;
            default: hit = naive_scan<uint32_t>(a, b, pitch, kSprite, kSprite, 0xFFFF00FF); break;
        }
        benchmark::DoNotOptimize(hit);
        benchmark::ClobberMemory();
    }
}

void BM_OverlapTest(benchmark::State& state) {
    int32_t depth = static_cast<int32_t>(state.range(0));
    open_screen(depth);
    SpritePair pair(depth);
    app::border_enabled = 0;
    for (auto _ : state) {
        int32_t code = app::overlap_test(pair.a, 0, 0, pair.b, 0, 0);
        benchmark::DoNotOptimize(code);
        benchmark::ClobberMemory();
    }
    if (app::overlap_test(pair.a, 0, 0, pair.b, 0, 0) != -11) state.SkipWithError("expected a full scan (-11)");
    app::border_enabled = 1;
}

void BM_MemcpyBothSprites(benchmark::State& state) {
    std::vector<uint8_t> a(kSprite * kSprite), b(kSprite * kSprite), to_a(a.size()), to_b(b.size());
    for (auto _ : state) {
        std::memcpy(to_a.data(), a.data(), a.size());
        std::memcpy(to_b.data(), b.data(), b.size());
        benchmark::DoNotOptimize(to_a.data());
        benchmark::DoNotOptimize(to_b.data());
        benchmark::ClobberMemory();
    }
}

// A transparent sprite put with one table entry: 0 plain, 1 the widest wide form.
void BM_PutTransparent(benchmark::State& state) {
    int32_t depth = static_cast<int32_t>(state.range(0));
    bool wide = state.range(1) != 0;
    open_screen(depth);
    int32_t bytes = depth / 8;
    gfx::ImageHeader* sprite = gfx::image_create(kSprite, kSprite, 0, depth, gfx::IMAGE_NO_COLOUR);
    for (int32_t y = 0; y < kSprite; ++y) {
        for (int32_t x = 0; x < kSprite; ++x) set(sprite, x, y, (x * 7 + y * 3) % 5 == 0 ? mask_colour(bytes) : 0x00123456);
    }
    gfx::Blender blender = (wide ? gfx::blend_transparent_wide() : gfx::blend_transparent_plain)[static_cast<std::size_t>(bytes - 1)];
    for (auto _ : state) {
        gfx::put_image(nullptr, 100, 80, sprite, gfx::PUT_REGION_NONE, 0, 0, 0, 0, gfx::BLEND_TRANSPARENT, blender, -1,
                       nullptr, 0);
        benchmark::ClobberMemory();
    }
    gfx::image_destroy(sprite);
}

void BM_PutCopyScreen(benchmark::State& state) {
    int32_t depth = static_cast<int32_t>(state.range(0));
    open_screen(depth);
    gfx::ImageHeader* background = gfx::image_create(400, 300, 0x00102030, depth, 0);
    for (auto _ : state) {
        gfx::put_image(nullptr, 0, 0, background, gfx::PUT_REGION_NONE, 0, 0, 0, 0, gfx::BLEND_COPY, gfx::blend_copy, -1,
                       nullptr, 0);
        benchmark::ClobberMemory();
    }
    gfx::image_destroy(background);
}

void BM_MemcpyPerRow(benchmark::State& state) {
    int32_t bytes = static_cast<int32_t>(state.range(0)) / 8;
    std::size_t pitch_from = (400 * static_cast<std::size_t>(bytes) + 15) & ~std::size_t{15};
    std::size_t pitch_to = 400 * static_cast<std::size_t>(bytes);
    std::vector<uint8_t> from(pitch_from * 300), to(pitch_to * 300);
    for (auto _ : state) {
        for (std::size_t y = 0; y < 300; ++y) std::memcpy(to.data() + y * pitch_to, from.data() + y * pitch_from, pitch_to);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

void BM_FilledCircle50(benchmark::State& state) {
    open_screen(8);
    for (auto _ : state) {
        gfx::draw_circle(nullptr, 200, 150, 50, 14, 0, 0, gfx::CIRCLE_FULL_END, -1, gfx::COORD_POINT);
        benchmark::ClobberMemory();
    }
}

void BM_FloodFillImage(benchmark::State& state) {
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

BENCHMARK(BM_OverlapNaive)->Arg(8)->Arg(16)->Arg(32);
BENCHMARK(BM_OverlapTest)->Arg(8)->Arg(16)->Arg(32);
BENCHMARK(BM_MemcpyBothSprites);
BENCHMARK(BM_PutTransparent)->ArgsProduct({{8, 16, 32}, {0, 1}});
BENCHMARK(BM_PutCopyScreen)->Arg(8)->Arg(16)->Arg(32);
BENCHMARK(BM_MemcpyPerRow)->Arg(8)->Arg(16)->Arg(32);
BENCHMARK(BM_FilledCircle50);
BENCHMARK(BM_FloodFillImage);

void print_ratios(const bench::RatioReporter& r) {
    std::printf("\nRatios measured in this run\n");
    r.print_speedup("overlap_test 8 bits vs naive loop", "BM_OverlapNaive/8", "BM_OverlapTest/8", 25);
    r.print_at_most("overlap_test 8 bits / memcpy of both sprites", "BM_OverlapTest/8", "BM_MemcpyBothSprites", 1.5);
    r.print_speedup("overlap_test 16 bits vs naive loop", "BM_OverlapNaive/16", "BM_OverlapTest/16", 12);
    r.print_speedup("overlap_test 32 bits vs naive loop", "BM_OverlapNaive/32", "BM_OverlapTest/32", 7);
    r.print_speedup("put_image transparent 8 bits, wide vs plain", "BM_PutTransparent/8/0", "BM_PutTransparent/8/1", 8);
    r.print_speedup("put_image transparent 16 bits, wide vs plain", "BM_PutTransparent/16/0", "BM_PutTransparent/16/1", 4);
    r.print_speedup("put_image transparent 32 bits, wide vs plain", "BM_PutTransparent/32/0", "BM_PutTransparent/32/1", 3);
    for (int depth : {8, 16, 32}) {
        std::string label = "put_image copy 400x300 " + std::to_string(depth) + " bits / memcpy per row";
        r.print_at_most(label.c_str(), "BM_PutCopyScreen/" + std::to_string(depth), "BM_MemcpyPerRow/" + std::to_string(depth), 1.25);
    }
}

}  // namespace

int main(int argc, char** argv) {
    setenv("RIZOR", "null", 1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_ratios(reporter);
    benchmark::Shutdown();
    gfx::screen_close();
    return 0;
}
