#include "app/overlap.h"

#include <cstring>
#include <optional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "../gfx/canvas.h"
#include "app/benchmark_state.h"
#include "gfx/draw/images.h"
#include "gfx/pixels/pixel_format.h"

namespace {

// Naive reference: classification as documented, then a pixel loop.
int32_t reference_overlap(const gfx::ImageHeader* a, int32_t xa, int32_t ya, const gfx::ImageHeader* b, int32_t xb,
                          int32_t yb) {
    auto rel = [](int64_t a1, int64_t a2, int64_t b1, int64_t b2) {
        if (b1 <= a1 && a1 <= b2) return 1;
        if (b1 <= a2 && a2 <= b2) return 2;
        if (a1 <= b1 && a2 >= b2) return 3;
        return 0;
    };
    int64_t aR = int64_t{xa} + a->width - 1, aB = int64_t{ya} + a->height - 1;
    int64_t bR = int64_t{xb} + b->width - 1, bB = int64_t{yb} + b->height - 1;
    int c = rel(xa, aR, xb, bR), r = rel(ya, aB, yb, bB);
    if (!c || !r) return 0;
    int32_t code = 10 * c + r;
    int64_t left = std::max<int64_t>(xa, xb), right = std::min(aR, bR);
    int64_t top = std::max<int64_t>(ya, yb), bottom = std::min(aB, bB);
    uint32_t mask = a->bytes_per_pixel == 1 ? 0 : a->bytes_per_pixel == 2 ? 0xF81F : 0xFFFF00FF;
    for (int64_t y = top; y <= bottom; ++y) {
        for (int64_t x = left; x <= right; ++x) {
            uint32_t pa = canvas::Surface::of_image(a).at(static_cast<int32_t>(x - xa), static_cast<int32_t>(y - ya));
            uint32_t pb = canvas::Surface::of_image(b).at(static_cast<int32_t>(x - xb), static_cast<int32_t>(y - yb));
            if (pa != mask && pb != mask) return code;
        }
    }
    return -code;
}

class Overlap : public canvas::CanvasTest {
protected:
    void SetUp() override {
        open(400, 300);
        app::border_enabled = 0;
    }
    void TearDown() override { app::border_enabled = 1; }

    gfx::ImageHeader* solid(int32_t width, int32_t height, int32_t depth, uint32_t colour) {
        gfx::ImageHeader* image = gfx::image_create(width, height, 0, depth, gfx::IMAGE_NO_COLOUR);
        gfx::ImageLayout l = gfx::image_layout(image, 1);
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x)
                std::memcpy(l.pixels + y * l.pitch + x * l.bytes_per_pixel, &colour,
                            static_cast<std::size_t>(l.bytes_per_pixel));
        }
        return image;
    }
};

TEST_F(Overlap, RegionCodesOfTheDocumentedPlacements) {
    gfx::ImageHeader* a = solid(10, 10, 8, 1);
    gfx::ImageHeader* b = solid(10, 10, 8, 1);
    gfx::ImageHeader* tall = solid(4, 20, 8, 1);
    struct Case {
        const gfx::ImageHeader* a;
        int32_t xa, ya;
        int32_t expected;
    } cases[] = {
        {a, 100, 100, 11},   {a, 95, 95, 22},  {a, 105, 95, 12},
        {a, 95, 105, 21},    {a, 91, 100, 21},  // touching in one column: aR = bL
        {a, 89, 100, 0},                        // entirely left
        {a, 100, 111, 0},                       // entirely below
        {tall, 103, 95, 13},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(app::overlap_test(c.a, c.xa, c.ya, b, 100, 100), c.expected) << c.xa << "," << c.ya;
        EXPECT_EQ(reference_overlap(c.a, c.xa, c.ya, b, 100, 100), c.expected) << "reference " << c.xa << "," << c.ya;
    }
    for (gfx::ImageHeader* image : {a, b, tall}) gfx::image_destroy(image);
}

TEST_F(Overlap, TransparentEverywhereGivesTheNegativeCode) {
    for (int32_t depth : {8, 16, 32}) {
        gfx::ImageHeader* empty = gfx::image_create(16, 16, 0, depth, gfx::IMAGE_NO_COLOUR);
        gfx::ImageHeader* full = solid(16, 16, depth, 0x12345678);
        EXPECT_EQ(app::overlap_test(empty, 0, 0, full, 0, 0), -11) << depth;
        EXPECT_EQ(app::overlap_test(full, 0, 0, full, 4, 4), 22) << depth;
        gfx::image_destroy(empty);
        gfx::image_destroy(full);
    }
    // At 32 bits only exactly 0xFFFF00FF is transparent; magenta with another
    // alpha is opaque.
    gfx::ImageHeader* magenta = solid(4, 4, 32, 0x00FF00FF);
    EXPECT_EQ(app::overlap_test(magenta, 0, 0, magenta, 0, 0), 11);
    gfx::ImageHeader* mask16 = solid(4, 4, 16, 0xF81F);
    EXPECT_EQ(app::overlap_test(mask16, 0, 0, mask16, 0, 0), -11);
    gfx::image_destroy(magenta);
    gfx::image_destroy(mask16);
}

TEST_F(Overlap, ImagesThatCannotBeComparedGiveZero) {
    gfx::ImageHeader* a = solid(4, 4, 8, 1);
    gfx::ImageHeader* deep = solid(4, 4, 32, 1);
    alignas(16) uint8_t odd[32 + 4 * 12] = {};
    gfx::ImageHeader header{7, 3, 4, 4, 12, 0, {0, 0}};
    std::memcpy(odd, &header, sizeof header);
    EXPECT_EQ(app::overlap_test(reinterpret_cast<gfx::ImageHeader*>(odd), 0, 0, a, 0, 0), 0);
    EXPECT_EQ(app::overlap_test(a, 0, 0, deep, 0, 0), 0) << "different depths";
    EXPECT_EQ(app::overlap_test(nullptr, 0, 0, a, 0, 0), 0);
    gfx::image_destroy(a);
    gfx::image_destroy(deep);
}

TEST_F(Overlap, TheBorderOutlinesTheIntersectionBeforeTheScan) {
    app::border_enabled = 1;
    gfx::ImageHeader* a = solid(10, 10, 8, 1);
    EXPECT_EQ(app::overlap_test(a, 105, 105, a, 100, 100), 11);
    canvas::Surface s = screen();
    EXPECT_EQ(s.at(105, 105), 12u);
    EXPECT_EQ(s.at(109, 109), 12u);
    EXPECT_EQ(s.at(107, 107), 0u);
    EXPECT_EQ(s.at(104, 105), 0u);
    EXPECT_EQ(app::overlap_test(a, 0, 0, a, 200, 200), 0);
    EXPECT_EQ(screen().at(0, 0), 0u) << "no box without an overlap";
    gfx::image_destroy(a);
}

// Every scan of every depth agrees with the naive reference on random sparse
// images at random positions.
TEST_F(Overlap, EveryScanAgreesWithTheNaiveLoop) {
    std::mt19937 random(2024);
    for (int32_t depth : {8, 16, 32}) {
        int32_t bytes = depth / 8;
        uint32_t mask = bytes == 1 ? 0 : bytes == 2 ? 0xF81F : 0xFFFF00FF;
        for (int round = 0; round < 150; ++round) {
            int32_t wa = 1 + static_cast<int32_t>(random() % 140), ha = 1 + static_cast<int32_t>(random() % 40);
            int32_t wb = 1 + static_cast<int32_t>(random() % 140), hb = 1 + static_cast<int32_t>(random() % 40);
            gfx::ImageHeader* a = gfx::image_create(wa, ha, 0, depth, gfx::IMAGE_NO_COLOUR);
            gfx::ImageHeader* b = gfx::image_create(wb, hb, 0, depth, gfx::IMAGE_NO_COLOUR);
            uint32_t density = 1 + random() % 400;  // some pairs have no common opaque pixel
            for (gfx::ImageHeader* image : {a, b}) {
                gfx::ImageLayout l = gfx::image_layout(image, bytes);
                for (int32_t y = 0; y < l.height; ++y) {
                    for (int32_t x = 0; x < l.width; ++x) {
                        uint32_t v = random() % density == 0 ? static_cast<uint32_t>(random()) : mask;
                        std::memcpy(l.pixels + y * l.pitch + x * bytes, &v, static_cast<std::size_t>(bytes));
                    }
                }
            }
            int32_t xa = static_cast<int32_t>(random() % 200) - 100, ya = static_cast<int32_t>(random() % 60) - 30;
            int32_t expected = reference_overlap(a, xa, ya, b, 0, 0);
            ASSERT_EQ(app::overlap_test(a, xa, ya, b, 0, 0), expected) << depth << " round " << round;
            // Each scan on its own, over the same intersection.
            if (expected != 0) {
                int32_t left = std::max(xa, 0), right = std::min(xa + wa - 1, wb - 1);
                int32_t top = std::max(ya, 0), bottom = std::min(ya + ha - 1, hb - 1);
                gfx::ImageLayout la = gfx::image_layout(a, bytes), lb = gfx::image_layout(b, bytes);
                const uint8_t* pa = la.pixels + (top - ya) * la.pitch + (left - xa) * bytes;
                const uint8_t* pb = lb.pixels + top * lb.pitch + left * bytes;
                for (const app::NamedScan& scan : app::overlap_scans(bytes)) {
                    bool hit = scan.scan(pa, la.pitch, pb, lb.pitch, right - left + 1, bottom - top + 1);
                    ASSERT_EQ(hit, expected > 0) << scan.name << " at depth " << depth << " round " << round;
                }
            }
            gfx::image_destroy(a);
            gfx::image_destroy(b);
        }
    }
}

// The pixels a scan reads: h rows of w pixels, each `gap` bytes after the
// one before (7 moves later rows off the pixel grid; 0 makes the rows one
// run), the first starting `placement` bytes past a 64-byte boundary or at
// the start of a block of exactly their size. Every byte around and between
// the rows is opaque, so a scan that looks outside its rows reports a false
// hit; the rows themselves start transparent.
class ScanRows {
public:
    ScanRows(int32_t w, int32_t h, int32_t bytes, int32_t gap, std::optional<std::size_t> placement)
        : pitch_(w * bytes + gap), bytes_(bytes) {
        std::size_t span = static_cast<std::size_t>((h - 1) * pitch_ + w * bytes);
        storage_.assign(span + (placement ? 63 : 0), 0x5A);
        if (placement) start_ = (*placement - reinterpret_cast<std::uintptr_t>(storage_.data())) & 63;
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) set(x, y, gfx::mask_colour_for(bytes));
        }
    }
    void set(int32_t x, int32_t y, uint32_t value) {
        std::memcpy(storage_.data() + start_ + static_cast<std::size_t>(y * pitch_ + x * bytes_), &value,
                    static_cast<std::size_t>(bytes_));
    }
    const uint8_t* rows() const { return storage_.data() + start_; }
    int32_t pitch() const { return pitch_; }

private:
    std::vector<uint8_t> storage_;
    std::size_t start_ = 0;
    int32_t pitch_, bytes_;
};

// Every scan finds a lone position that is opaque in both rows wherever it
// lies (the first pixel, the middle, the last, a later row) and finds none
// when there is none, for rows under, at and past a cache line and its
// multiples, with the rows of a and b starting at placements across a line,
// apart and together, and in blocks of exactly their size; rows with gaps
// between them and rows that follow one another without one.
TEST(OverlapScans, FindALoneCommonPixelAtEveryPlacement) {
    struct Placement {
        std::optional<std::size_t> a, b;
    } placements[] = {{std::nullopt, std::nullopt},
                      {0, 0},
                      {16, 0},
                      {32, 0},
                      {48, 0},
                      {0, 16},
                      {0, 32},
                      {0, 48},
                      {1, 0},
                      {0, 3},
                      {2, 62},
                      {33, 33}};
    const int32_t h = 3;
    for (int32_t bytes : {1, 2, 4}) {
        for (int32_t w : {1, 3, 7, 8, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100, 130}) {
            struct Spot {
                int32_t x, y;
            } spots[] = {{-1, -1}, {0, 0}, {w / 2, 1}, {w - 1, 0}, {w - 1, h - 1}, {0, h - 1}};
            for (const Placement& p : placements) {
                for (const Spot& spot : spots) {
                    for (int32_t gap : {7, 0}) {
                        ScanRows a(w, h, bytes, gap, p.a), b(w, h, bytes, gap, p.b);
                        // Opaque in turn, never in both: a on even columns, b on odd ones.
                        for (int32_t y = 0; y < h; ++y) {
                            for (int32_t x = 0; x < w; ++x) (x % 2 ? b : a).set(x, y, 0x01020304);
                        }
                        bool common = spot.x >= 0;
                        if (common) {
                            a.set(spot.x, spot.y, 0x00FF00FF);
                            b.set(spot.x, spot.y, 0x12345678);
                        }
                        for (const app::NamedScan& scan : app::overlap_scans(bytes)) {
                            ASSERT_EQ(scan.scan(a.rows(), a.pitch(), b.rows(), b.pitch(), w, h), common)
                                << scan.name << ": " << bytes << " bytes, width " << w << ", placements "
                                << p.a.value_or(99) << "/" << p.b.value_or(99) << ", spot " << spot.x << "," << spot.y
                                << ", gap " << gap;
                        }
                    }
                }
            }
        }
    }
}

}  // namespace
