// Speed of the hot paths: the collision test, sprite transfer, a filled
// circle, a flood fill and one whole frame of the benchmark program. Ratios
// between runs of this one process are printed at the end, each with its
// target.
//
// Row placement: wide loops can lose speed when rows do not start on a
// 64-byte boundary, and users and views hand them rows that start anywhere.
// The collision test and the puts are therefore measured at the placements
// 0, 16, 32 and 48 bytes past a 64-byte boundary, for the source (sprite a)
// and the target (sprite b) separately, on images that the benchmark lays out
// itself as user code may. A routine and its reference always run on the very
// same buffers.
#include <immintrin.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/benchmark.h"
#include "app/benchmark_state.h"
#include "app/overlap.h"
#include "gfx/core/draw_context.h"
#include "gfx/core/image.h"
#include "gfx/draw/circles.h"
#include "gfx/draw/flood_fill.h"
#include "gfx/draw/images.h"
#include "gfx/draw/lines.h"
#include "gfx/draw/pipeline.h"
#include "gfx/draw/put_image.h"
#include "gfx/pixels/blenders.h"
#include "gfx/pixels/cpu_switch.h"
#include "gfx/pixels/pixel_format.h"
#include "gfx/screen/screen.h"
#include "ratio_reporter.h"
#include "runtime/print.h"
#include "runtime/strings.h"
#include "runtime/text_view.h"

namespace {

constexpr int32_t kSprite = 128;
constexpr int32_t kScreenWidth = 400, kScreenHeight = 300;
// Where the sprite goes on the target: a column whose byte offset is a
// multiple of 64 at every depth, so that the target's placement alone decides
// where its rows start.
constexpr int32_t kSpriteX = 128, kSpriteY = 80;

//----------------------------------------------------------------------------
// Placed images

// Where the first byte of every row lies past a 64-byte boundary, for the
// source and the target separately.
struct Placement {
    int32_t source, target;
};
constexpr Placement kPlacements[] = {{0, 0}, {16, 0}, {32, 0}, {48, 0}, {0, 16}, {0, 32}, {0, 48}};

// Formatted, not concatenated: GCC 12 warns falsely (-Wrestrict) about
// `"s" + std::to_string(...)`.
std::string placement_name(Placement p) {
    char name[32];
    std::snprintf(name, sizeof name, "s%dt%d", p.source, p.target);
    return name;
}

// An image with the 32-byte header laid out by hand: its rows start
// `placement` bytes past a 64-byte boundary, and the pitch is a multiple of
// 64 so that every row starts alike.
class PlacedImage {
public:
    PlacedImage(int32_t width, int32_t height, int32_t bytes_per_pixel, int32_t placement)
        : pitch_((width * bytes_per_pixel + 63) & ~63), bytes_per_pixel_(bytes_per_pixel) {
        // A 64-byte line for the header, the rows, and up to 63 bytes of placement.
        std::size_t size = 64 + static_cast<std::size_t>(pitch_) * static_cast<std::size_t>(height) + 64;
        block_ = static_cast<uint8_t*>(std::aligned_alloc(64, size));
        pixels_ = block_ + 64 + placement;
        gfx::ImageHeader header{gfx::IMAGE_TYPE_LONG_HEADER, bytes_per_pixel, width, height, pitch_, 0, {0, 0}};
        std::memcpy(pixels_ - sizeof header, &header, sizeof header);
    }
    ~PlacedImage() { std::free(block_); }
    PlacedImage(const PlacedImage&) = delete;
    PlacedImage& operator=(const PlacedImage&) = delete;

    gfx::ImageHeader* image() const { return reinterpret_cast<gfx::ImageHeader*>(pixels_ - sizeof(gfx::ImageHeader)); }
    uint8_t* row(int32_t y) const { return pixels_ + static_cast<std::ptrdiff_t>(y) * pitch_; }
    int32_t pitch() const { return pitch_; }
    void set(int32_t x, int32_t y, uint32_t value) {
        std::memcpy(row(y) + x * bytes_per_pixel_, &value, static_cast<std::size_t>(bytes_per_pixel_));
    }
    void fill(int32_t width, int32_t height, uint32_t value) {
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) set(x, y, value);
        }
    }

private:
    int32_t pitch_, bytes_per_pixel_;
    uint8_t* block_;
    uint8_t* pixels_;
};

// Everything the benchmarks of one depth and placement work on, made once.
struct Scene {
    // Two sprites in full overlap with no common opaque pixel: a is opaque on
    // even columns, b on odd ones, so the whole intersection is scanned.
    PlacedImage a, b;
    PlacedImage sprite;      // opaque but for a scatter of mask pixels; at the source placement
    PlacedImage background;  // 400 x 300, opaque; at the source placement
    PlacedImage target;      // 400 x 300, opaque; at the target placement

    Scene(int32_t bytes, Placement p)
        : a(kSprite, kSprite, bytes, p.source),
          b(kSprite, kSprite, bytes, p.target),
          sprite(kSprite, kSprite, bytes, p.source),
          background(kScreenWidth, kScreenHeight, bytes, p.source),
          target(kScreenWidth, kScreenHeight, bytes, p.target) {
        const uint32_t mask = gfx::mask_colour_for(bytes);
        for (int32_t y = 0; y < kSprite; ++y) {
            for (int32_t x = 0; x < kSprite; ++x) {
                a.set(x, y, x % 2 ? mask : 0x01020304);
                b.set(x, y, x % 2 ? 0x01020304 : mask);
                sprite.set(x, y, (x * 7 + y * 3) % 5 == 0 ? mask : 0x00123456);
            }
        }
        background.fill(kScreenWidth, kScreenHeight, gfx::colour_for(bytes, 0x00102030));
        target.fill(kScreenWidth, kScreenHeight, gfx::colour_for(bytes, 0x00405060));
    }
};

Scene& scene(int32_t depth, Placement p) {
    static std::map<std::pair<int32_t, int32_t>, std::unique_ptr<Scene>> scenes;
    std::unique_ptr<Scene>& entry = scenes[{depth, p.source * 64 + p.target}];
    if (!entry) entry = std::make_unique<Scene>(depth / 8, p);
    return *entry;
}

//----------------------------------------------------------------------------
// The collision test and its references

// The reference: a pixel-by-pixel loop with two running pointers.
template <typename Pixel>
bool naive_scan(const PlacedImage& a, const PlacedImage& b, Pixel mask) {
    for (int32_t y = 0; y < kSprite; ++y) {
        const Pixel* pa = reinterpret_cast<const Pixel*>(a.row(y));
        const Pixel* pb = reinterpret_cast<const Pixel*>(b.row(y));
        for (int32_t x = 0; x < kSprite; ++x, ++pa, ++pb) {
            if (*pa != mask && *pb != mask) return true;
        }
    }
    return false;
}

void overlap_naive(benchmark::State& state, int32_t depth, Placement p) {
    Scene& s = scene(depth, p);
    for (auto _ : state) {
        bool hit;
        switch (depth) {
            case 8: hit = naive_scan<uint8_t>(s.a, s.b, gfx::Indexed8::mask_colour); break;
            case 16: hit = naive_scan<uint16_t>(s.a, s.b, gfx::Framebuffer565::mask_colour); break;
            default: hit = naive_scan<uint32_t>(s.a, s.b, gfx::Framebuffer8888::mask_colour); break;
        }
        benchmark::DoNotOptimize(hit);
        benchmark::ClobberMemory();
    }
}

void overlap_test(benchmark::State& state, int32_t depth, Placement p) {
    Scene& s = scene(depth, p);
    app::border_enabled = 0;
    for (auto _ : state) {
        int32_t code = app::overlap_test(s.a.image(), 0, 0, s.b.image(), 0, 0);
        benchmark::DoNotOptimize(code);
        benchmark::ClobberMemory();
    }
    if (app::overlap_test(s.a.image(), 0, 0, s.b.image(), 0, 0) != -11) {
        state.SkipWithError("expected a full scan (-11)");
    }
    app::border_enabled = 1;
}

// The floor of a scan: both sprites' rows loaded and ORed together, nothing
// compared, with registers as wide as the widest scan's.
[[gnu::target("avx512f")]] void or_rows_avx512(const PlacedImage& a, const PlacedImage& b, int32_t row_bytes) {
    __m512i all = _mm512_setzero_si512();
    for (int32_t y = 0; y < kSprite; ++y) {
        for (int32_t x = 0; x < row_bytes; x += 64) {
            all = _mm512_or_si512(all,
                                  _mm512_or_si512(_mm512_loadu_si512(a.row(y) + x), _mm512_loadu_si512(b.row(y) + x)));
        }
    }
    __mmask8 folded = _mm512_test_epi64_mask(all, all);
    benchmark::DoNotOptimize(folded);
}

[[gnu::target("avx2")]] void or_rows_avx2(const PlacedImage& a, const PlacedImage& b, int32_t row_bytes) {
    __m256i all = _mm256_setzero_si256();
    for (int32_t y = 0; y < kSprite; ++y) {
        for (int32_t x = 0; x < row_bytes; x += 32) {
            __m256i pa = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a.row(y) + x));
            __m256i pb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b.row(y) + x));
            all = _mm256_or_si256(all, _mm256_or_si256(pa, pb));
        }
    }
    __m128i halves = _mm_or_si128(_mm256_castsi256_si128(all), _mm256_extracti128_si256(all, 1));
    uint64_t folded =
        static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_or_si128(halves, _mm_unpackhi_epi64(halves, halves))));
    benchmark::DoNotOptimize(folded);
}

void or_rows_sse2(const PlacedImage& a, const PlacedImage& b, int32_t row_bytes) {
    __m128i all = _mm_setzero_si128();
    for (int32_t y = 0; y < kSprite; ++y) {
        for (int32_t x = 0; x < row_bytes; x += 16) {
            __m128i pa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a.row(y) + x));
            __m128i pb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b.row(y) + x));
            all = _mm_or_si128(all, _mm_or_si128(pa, pb));
        }
    }
    uint64_t folded = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_or_si128(all, _mm_unpackhi_epi64(all, all))));
    benchmark::DoNotOptimize(folded);
}

void read_both_sprites(benchmark::State& state, int32_t depth, Placement p) {
    Scene& s = scene(depth, p);
    const int32_t row_bytes = kSprite * depth / 8;
    const gfx::WideLevel level = gfx::processor_level();
    auto pass = level.avx512 ? or_rows_avx512 : level.avx2 ? or_rows_avx2 : or_rows_sse2;
    for (auto _ : state) {
        pass(s.a, s.b, row_bytes);
        benchmark::ClobberMemory();
    }
}

//----------------------------------------------------------------------------
// Sprite transfer and its references

// A transparent sprite put through the dispatcher, as programs call it.
void put_transparent(benchmark::State& state, int32_t depth, Placement p) {
    Scene& s = scene(depth, p);
    for (auto _ : state) {
        gfx::put_image(s.target.image(), kSpriteX, kSpriteY, s.sprite.image(), gfx::PUT_REGION_NONE, 0, 0, 0, 0,
                       gfx::BLEND_TRANSPARENT, gfx::blend_transparent, -1, nullptr, 0);
        benchmark::ClobberMemory();
    }
}

// The fixed cost of a put (target choice, coordinates, clipping, lock and
// marks) around its blender: one pixel.
void put_one_pixel(benchmark::State& state) {
    Scene& s = scene(8, kPlacements[0]);
    static PlacedImage pixel(1, 1, 1, 0);
    pixel.set(0, 0, 7);
    for (auto _ : state) {
        gfx::put_image(s.target.image(), kSpriteX, kSpriteY, pixel.image(), gfx::PUT_REGION_NONE, 0, 0, 0, 0,
                       gfx::BLEND_TRANSPARENT, gfx::blend_transparent, -1, nullptr, 0);
        benchmark::ClobberMemory();
    }
}

// The same put with the plain table entry, for the wide-versus-plain ratio.
void put_transparent_plain(benchmark::State& state, int32_t depth) {
    Scene& s = scene(depth, kPlacements[0]);
    gfx::Blender blender = gfx::blend_transparent_plain[static_cast<std::size_t>(depth / 8 - 1)];
    for (auto _ : state) {
        gfx::put_image(s.target.image(), kSpriteX, kSpriteY, s.sprite.image(), gfx::PUT_REGION_NONE, 0, 0, 0, 0,
                       gfx::BLEND_TRANSPARENT, blender, -1, nullptr, 0);
        benchmark::ClobberMemory();
    }
}

// The reference of the transparent put: the sprite's rows copied to where the
// put writes them.
void memcpy_sprite_rows(benchmark::State& state, int32_t depth, Placement p) {
    Scene& s = scene(depth, p);
    const std::size_t row_bytes = static_cast<std::size_t>(kSprite * depth / 8);
    const std::size_t column = static_cast<std::size_t>(kSpriteX * depth / 8);
    for (auto _ : state) {
        for (int32_t y = 0; y < kSprite; ++y)
            std::memcpy(s.target.row(kSpriteY + y) + column, s.sprite.row(y), row_bytes);
        benchmark::ClobberMemory();
    }
}

void put_copy(benchmark::State& state, int32_t depth, Placement p) {
    Scene& s = scene(depth, p);
    for (auto _ : state) {
        gfx::put_image(s.target.image(), 0, 0, s.background.image(), gfx::PUT_REGION_NONE, 0, 0, 0, 0, gfx::BLEND_COPY,
                       gfx::blend_copy, -1, nullptr, 0);
        benchmark::ClobberMemory();
    }
}

// The reference of the copy put: the background's rows into the target's.
void memcpy_background_rows(benchmark::State& state, int32_t depth, Placement p) {
    Scene& s = scene(depth, p);
    const std::size_t row_bytes = static_cast<std::size_t>(kScreenWidth * depth / 8);
    for (auto _ : state) {
        for (int32_t y = 0; y < kScreenHeight; ++y) std::memcpy(s.target.row(y), s.background.row(y), row_bytes);
        benchmark::ClobberMemory();
    }
}

//----------------------------------------------------------------------------
// Drawing on the screen

void filled_circle_50(benchmark::State& state) {
    for (auto _ : state) {
        gfx::draw_circle(nullptr, 200, 150, 50, 14, 0, 0, gfx::CIRCLE_FULL_END, -1, gfx::COORD_POINT);
        benchmark::ClobberMemory();
    }
}

void flood_fill_image(benchmark::State& state) {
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

//----------------------------------------------------------------------------
// One whole frame of the benchmark program

// What a frame moves: the background copy (400 x 300), two 128 x 128 sprites
// and four text rows of 8 pixel rows, at one byte per pixel.
constexpr std::size_t kFrameTraffic = 400 * 300 + 2 * 128 * 128 + 4 * 8 * 400;
static_assert(kFrameTraffic == 165568);

// The pointer where the sprites coincide: every frame hits, so every tick
// moves the 501 circles.
constexpr app::Pointer kHit{214, 144};

// The program's own reproducible clock (--fixed-clock) advances 1 ms per
// read and a frame reads it three times, so a tick comes every 18.5 frames,
// as it does in such a run; at 1 ns per read no tick comes at all.
constexpr double kClockWithTicks = 0.001;
constexpr double kClockWithoutTicks = 1e-9;

void frame(benchmark::State& state, double clock_step) {
    app::use_fixed_clock(clock_step);
    app::main_variables.tick_base = app::clock_seconds();
    app::border_enabled = 1;
    int64_t frames = 0;
    for (auto _ : state) {
        app::FrameOutcome outcome = app::draw_frame(&kHit);
        benchmark::DoNotOptimize(outcome);
        ++frames;
    }
    if (app::draw_frame(&kHit).code != 11) state.SkipWithError("expected the sprites to coincide (11)");
    app::use_fixed_clock(0);
    state.counters["frames"] = static_cast<double>(frames);
}

// The frame's four text rows, printed as the program prints them (the numbers
// are of a frame's size), inside the screen lock as a frame holds it.
void frame_text(benchmark::State& state) {
    auto print = [](const char* text, uint32_t length, int32_t mask) {
        rt::print_string(0, rt::str_from_bytes(text, length), mask);
    };
    for (auto _ : state) {
        gfx::screen_lock();
        rt::move_text_cursor(1, 1, -1);
        print("result: ", 8, 0);
        rt::print_int(0, 11, rt::PRINT_NEWLINE);
        rt::move_text_cursor(2, 1, -1);
        print("time:", 5, 0);
        rt::print_int(0, 3, 0);
        print(" (1/1000000)", 12, rt::PRINT_NEWLINE);
        rt::move_text_cursor(3, 1, -1);
        print("CPS:", 4, 0);
        rt::print_int(0, 412345, rt::PRINT_NEWLINE);
        rt::move_text_cursor(37, 1, -1);
        print("Enter to toggle border", 22, 0);
        gfx::screen_unlock(-1, -1);
        benchmark::ClobberMemory();
    }
}

// The frame's two dotted 128 x 128 boxes round the sprites.
void frame_boxes(benchmark::State& state) {
    for (auto _ : state) {
        gfx::screen_lock();
        gfx::draw_line(nullptr, 150, 80, 277, 207, 10, gfx::LINE_BOX, 0x5555, gfx::COORD_ABS_ABS);
        gfx::draw_line(nullptr, 151, 81, 278, 208, 11, gfx::LINE_BOX, 0x5555, gfx::COORD_ABS_ABS);
        gfx::screen_unlock(-1, -1);
        benchmark::ClobberMemory();
    }
}

// One tick after a hit: the 501 circles drawn and moved.
void circle_tick(benchmark::State& state) {
    for (auto _ : state) {
        app::main_variables.hit_since_tick = 1;
        app::run_tick(1000);
        benchmark::ClobberMemory();
    }
}

void memcpy_frame_traffic(benchmark::State& state) {
    static std::vector<uint8_t> from(kFrameTraffic, 1), to(kFrameTraffic);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kFrameTraffic);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

//----------------------------------------------------------------------------
// Registration and ratios

std::string with_depth(const char* name, int32_t depth) { return std::string(name) + "/" + std::to_string(depth); }
std::string placed(const char* name, int32_t depth, Placement p) {
    return with_depth(name, depth) + "/" + placement_name(p);
}

void register_benchmarks() {
    for (int32_t depth : {8, 16, 32}) {
        for (Placement p : kPlacements) {
            benchmark::RegisterBenchmark(placed("BM_OverlapNaive", depth, p).c_str(), overlap_naive, depth, p);
            benchmark::RegisterBenchmark(placed("BM_OverlapTest", depth, p).c_str(), overlap_test, depth, p);
            benchmark::RegisterBenchmark(placed("BM_ReadBothSprites", depth, p).c_str(), read_both_sprites, depth, p);
            benchmark::RegisterBenchmark(placed("BM_PutTransparent", depth, p).c_str(), put_transparent, depth, p);
            benchmark::RegisterBenchmark(placed("BM_MemcpySpriteRows", depth, p).c_str(), memcpy_sprite_rows, depth, p);
            benchmark::RegisterBenchmark(placed("BM_PutCopy", depth, p).c_str(), put_copy, depth, p);
            benchmark::RegisterBenchmark(placed("BM_MemcpyBackgroundRows", depth, p).c_str(), memcpy_background_rows,
                                         depth, p);
        }
        benchmark::RegisterBenchmark(with_depth("BM_PutTransparentPlain", depth).c_str(), put_transparent_plain, depth);
    }
    benchmark::RegisterBenchmark("BM_PutOnePixel/8", put_one_pixel);
    benchmark::RegisterBenchmark("BM_FilledCircle50", filled_circle_50);
    benchmark::RegisterBenchmark("BM_FloodFillImage", flood_fill_image);
    benchmark::RegisterBenchmark("BM_Frame/without_ticks", frame, kClockWithoutTicks);
    benchmark::RegisterBenchmark("BM_Frame/with_ticks", frame, kClockWithTicks);
    benchmark::RegisterBenchmark("BM_FrameText", frame_text);
    benchmark::RegisterBenchmark("BM_FrameBoxes", frame_boxes);
    benchmark::RegisterBenchmark("BM_CircleTick", circle_tick);
    benchmark::RegisterBenchmark("BM_MemcpyFrameTraffic", memcpy_frame_traffic);
}

std::string placement_label(const char* what, Placement p) {
    return std::string(what) + " [" + placement_name(p) + "]";
}

void print_ratios(bench::RatioReporter& r) {
    std::printf("\nRatios measured in this run ([sXtY]: source rows X, target rows Y bytes past 64)\n");
    struct ScanTarget {
        int32_t depth;
        double speedup;
    };
    for (ScanTarget t : {ScanTarget{8, 25}, ScanTarget{16, 12}, ScanTarget{32, 7}}) {
        std::string what = "overlap_test " + std::to_string(t.depth) + " bits vs naive loop";
        for (Placement p : kPlacements) {
            r.print_speedup(placement_label(what.c_str(), p), placed("BM_OverlapNaive", t.depth, p),
                            placed("BM_OverlapTest", t.depth, p), t.speedup);
        }
    }
    for (Placement p : kPlacements) {
        r.print_at_most(placement_label("overlap_test 8 bits / read-only pass over both", p),
                        placed("BM_OverlapTest", 8, p), placed("BM_ReadBothSprites", 8, p), 1.2);
    }
    // No targets: how close the deeper scans come to reading their rows.
    for (int32_t depth : {16, 32}) {
        std::string what = "overlap_test " + std::to_string(depth) + " bits / read-only pass over both";
        for (Placement p : kPlacements) {
            r.print_ratio(placement_label(what.c_str(), p), placed("BM_OverlapTest", depth, p),
                          placed("BM_ReadBothSprites", depth, p));
        }
    }
    for (int32_t depth : {8, 16, 32}) {
        std::string transparent = "put transparent " + std::to_string(depth) + " bits / memcpy of rows";
        std::string copy = "put copy " + std::to_string(depth) + " bits / memcpy of rows";
        for (Placement p : kPlacements) {
            r.print_at_most(placement_label(transparent.c_str(), p), placed("BM_PutTransparent", depth, p),
                            placed("BM_MemcpySpriteRows", depth, p), 1.05);
        }
        for (Placement p : kPlacements) {
            r.print_at_most(placement_label(copy.c_str(), p), placed("BM_PutCopy", depth, p),
                            placed("BM_MemcpyBackgroundRows", depth, p), 1.05);
        }
    }
    struct WideTarget {
        int32_t depth;
        double speedup;
    };
    for (WideTarget t : {WideTarget{8, 8}, WideTarget{16, 4}, WideTarget{32, 3}}) {
        std::string what = "put transparent " + std::to_string(t.depth) + " bits, wide vs plain";
        r.print_speedup(placement_label(what.c_str(), kPlacements[0]), with_depth("BM_PutTransparentPlain", t.depth),
                        placed("BM_PutTransparent", t.depth, kPlacements[0]), t.speedup);
    }
    r.print_ratio("frame without ticks / memcpy of its traffic", "BM_Frame/without_ticks", "BM_MemcpyFrameTraffic");
    r.print_at_most("frame with ticks / memcpy of its traffic", "BM_Frame/with_ticks", "BM_MemcpyFrameTraffic", 2.5);
    r.print_summary();
}

}  // namespace

int main(int argc, char** argv) {
    setenv("RIZOR", "null", 1);
    std::vector<char*> args = bench::with_default_repetitions(argc, argv);
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    // The benchmark program's own screen, images and circles; the other
    // benchmarks draw on images of their own and need only an open screen.
    const double seed = 5;
    if (app::start_up(&seed) != app::StartUpError::none) {
        std::fprintf(stderr, "drawing_bench: the benchmark program could not start\n");
        return 1;
    }
    register_benchmarks();
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_ratios(reporter);
    benchmark::Shutdown();
    gfx::screen_close();
    return 0;
}
