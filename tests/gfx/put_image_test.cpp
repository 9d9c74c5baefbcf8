/*
 * Tests put_image, which draws an image onto the screen or onto another image through a blender
 * picked by mode. The tests cover clipping to the view, clamped and relative source regions,
 * transparent keys at each depth, argument errors, alpha-only writes, an image put onto itself,
 * and the cache of wide blender tables. The fixture tests open a screen with open() and read it
 * back through screen() or Surface::of_image. The fixture builds images pixel by pixel, and put
 * forwards to put_image with defaults for the whole image. A last test checks that every wide
 * blender matches its plain form.
 */
#include "gfx/draw/put_image.h"

#include <optional>
#include <random>

#include <gtest/gtest.h>

#include "canvas.h"
#include "gfx/draw/images.h"
#include "gfx/draw/pipeline.h"
#include "runtime/context.h"

namespace {

using canvas::Surface;

class PutImage : public canvas::CanvasTest {
protected:
    // An image whose pixel (x, y) is `value(x, y)`.
    template <typename Value>
    gfx::ImageHeader* image(int32_t width, int32_t height, int32_t depth, Value value) {
        // Every pixel is written below, so nothing depends on what image_create leaves in the
        // image.
        gfx::ImageHeader* made = gfx::image_create(width, height, 0, depth, gfx::IMAGE_NO_COLOUR);
        gfx::ImageLayout l = gfx::image_layout(made, 1);
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                uint32_t v = value(x, y);
                // Only the first bytes_per_pixel bytes of v are copied. Rows step by pitch, which
                // may be larger than width times bytes.
                std::memcpy(l.pixels + y * l.pitch + x * l.bytes_per_pixel, &v,
                            static_cast<std::size_t>(l.bytes_per_pixel));
            }
        }
        return made;
    }

    // The defaults put the whole image (PUT_REGION_NONE) in copy mode with no flags. The last
    // three put_image arguments are always -1, nullptr and 0.
    int32_t put(gfx::ImageHeader* target, float x, float y, const gfx::ImageHeader* source, gfx::Blender blender,
                int32_t mode = gfx::BLEND_COPY, int32_t sx1 = gfx::PUT_REGION_NONE, int32_t sy1 = 0, int32_t sx2 = 0,
                int32_t sy2 = 0, int32_t flags = 0) {
        return gfx::put_image(target, x, y, source, sx1, sy1, sx2, sy2, flags, mode, blender, -1, nullptr, 0);
    }
};

TEST_F(PutImage, ASpriteHalfOffTheTopLeftShowsItsBottomRightQuarter) {
    open(8, 8);
    gfx::ImageHeader* sprite = image(4, 4, 8, [](int x, int y) { return uint32_t(1 + x + 4 * y); });
    // The sprite covers -2..1 on both axes. So screen (0,0) shows sprite (2,2) = 1+2+8 = 11, (1,1)
    // shows sprite (3,3) = 16, and column 2 and row 2 lie beyond it.
    EXPECT_EQ(put(nullptr, -2, -2, sprite, gfx::blend_copy), 0);
    EXPECT_EQ(screen().at(0, 0), 11u);
    EXPECT_EQ(screen().at(1, 1), 16u);
    EXPECT_EQ(screen().at(2, 0), 0u);
    EXPECT_EQ(screen().at(0, 2), 0u);
    gfx::image_destroy(sprite);
}

TEST_F(PutImage, RectanglesEndingAtTheViewEdgeDrawNothing) {
    open(8, 8);
    // The view spans columns 4 to 7, so anything left of column 4 is clipped.
    gfx::set_view(4, 0, 7, 7, 0, 0, gfx::VIEW_SCREEN | gfx::VIEW_NO_BORDER | gfx::VIEW_NO_FILL);
    gfx::ImageHeader* sprite = image(4, 4, 8, [](int, int) { return 9u; });
    testing_drivers::log() = {};
    EXPECT_EQ(put(nullptr, 0, 0, sprite, gfx::blend_copy), 0);  // px + w = view.x
    for (int x = 0; x < 8; ++x) EXPECT_EQ(screen().at(x, 0), 0u);
    // At x = 1 the sprite covers columns 1..4. Only column 4 lies inside the view, so it shows 9
    // while column 3 stays 0.
    EXPECT_EQ(put(nullptr, 1, 0, sprite, gfx::blend_copy), 0);
    EXPECT_EQ(screen().at(4, 0), 9u);
    EXPECT_EQ(screen().at(3, 0), 0u);
    gfx::image_destroy(sprite);
}

TEST_F(PutImage, RegionsAreClampedAndMayBeRelative) {
    open(8, 4);
    gfx::ImageHeader* sprite = image(4, 2, 8, [](int x, int y) { return uint32_t(1 + x + 4 * y); });
    // The row range 0..0 and the clamped columns leave one pixel, sprite (3,0) = 1+3 = 4.
    EXPECT_EQ(put(nullptr, 0, 0, sprite, gfx::blend_copy, gfx::BLEND_COPY, 200, 0, 300, 0), 0);
    EXPECT_EQ(screen().at(0, 0), 4u) << "columns 200..300 become the single column 3";
    EXPECT_EQ(screen().at(1, 0), 0u);
    // Flags 1: the second corner is relative: (1, 0)-(2, 1) becomes (1, 0)-(3, 1).
    EXPECT_EQ(put(nullptr, 4, 2, sprite, gfx::blend_copy, gfx::BLEND_COPY, 1, 0, 2, 1, gfx::PUT_REGION_STEP), 0);
    // The region is sprite columns 1..3 and rows 0..1, placed at (4,2). Screen (4,2) is sprite
    // (1,0) = 2, (6,3) is sprite (3,1) = 1+3+4 = 8, and column 7 lies past the region.
    EXPECT_EQ(screen().at(4, 2), 2u);
    EXPECT_EQ(screen().at(6, 3), 8u);
    EXPECT_EQ(screen().at(7, 3), 0u);
    // Flags 2: the position is relative to the last point (4, 2).
    EXPECT_EQ(put(nullptr, -4, 0, sprite, gfx::blend_copy, gfx::BLEND_COPY, 0, 0, 0, 0, gfx::PUT_DEST_STEP), 0);
    // The region (0,0)-(0,0) is the single pixel 1, landing at (4-4, 2+0).
    EXPECT_EQ(screen().at(0, 2), 1u);
    gfx::image_destroy(sprite);
}

TEST_F(PutImage, TransparentKeysByDepth) {
    // The keys are 0 at 8 bits and 0xF81F at 16. At 32 bits a source whose low 24 bits are
    // 0xFF00FF is skipped whatever its top byte. A source one off the key is drawn, and at 32 bits
    // it arrives with its top byte cleared.
    struct Case {
        int32_t depth;
        uint32_t target, source, expected;
    } cases[] = {
        {8, 7, 0, 7},
        {8, 7, 5, 5},
        {16, 0x1234, 0xF81F, 0x1234},
        {16, 0x1234, 0xF81E, 0xF81E},
        {32, 0xFF123456, 0x80FF00FF, 0xFF123456},
        {32, 0xFF123456, 0x80FF00FE, 0x00FF00FE},
        {32, 0xFF123456, 0xFFFF00FF, 0xFF123456},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth << " source 0x" << std::hex << c.source);
        // Each case reopens the screen at its own depth. The backdrop is copied first, so a keyed
        // pixel leaves c.target showing.
        open(4, 4, c.depth);
        gfx::ImageHeader* backdrop = image(4, 4, c.depth, [&](int, int) { return c.target; });
        gfx::ImageHeader* sprite = image(4, 4, c.depth, [&](int, int) { return c.source; });
        put(nullptr, 0, 0, backdrop, gfx::blend_copy);
        put(nullptr, 0, 0, sprite, gfx::blend_transparent, gfx::BLEND_TRANSPARENT);
        EXPECT_EQ(screen().at(3, 3), c.expected);
        gfx::image_destroy(backdrop);
        gfx::image_destroy(sprite);
    }
}

TEST_F(PutImage, DepthMismatchesAndMissingArgumentsGiveOne) {
    open(8, 8);
    gfx::ImageHeader* deep = image(2, 2, 16, [](int, int) { return 0x1234u; });
    // A 16-bit image on the 8-bit screen gives 1, sets error 1 and leaves the screen untouched.
    EXPECT_EQ(put(nullptr, 0, 0, deep, gfx::blend_copy), 1);
    EXPECT_EQ(rt::get_error(), 1);
    EXPECT_EQ(screen().at(0, 0), 0u);
    EXPECT_EQ(put(nullptr, 0, 0, nullptr, gfx::blend_copy), 1);
    EXPECT_EQ(put(nullptr, 0, 0, deep, nullptr), 1);
    gfx::ImageHeader* shallow = image(2, 2, 8, [](int, int) { return 3u; });
    EXPECT_EQ(put(deep, 0, 0, shallow, gfx::blend_copy, gfx::BLEND_ALPHA), 1) << "alpha needs a 32-bit target";
    EXPECT_EQ(put(nullptr, 0, 0, shallow, gfx::blend_copy, gfx::BLEND_ALPHA), 0) << "equal depths: the blender decides";
    gfx::image_destroy(deep);
    gfx::image_destroy(shallow);
    gfx::screen_close();
    EXPECT_EQ(put(nullptr, 0, 0, nullptr, gfx::blend_copy), 1);
}

TEST_F(PutImage, AlphaModeWritesOnlyTheAlphaBytes) {
    open(4, 4, 32);
    gfx::ImageHeader* target = image(5, 3, 32, [](int x, int y) { return 0x00123456u + uint32_t(x + 8 * y); });
    gfx::ImageHeader* alpha = image(3, 2, 8, [](int x, int y) { return uint32_t(0x10 * (1 + x + 3 * y)); });
    // The blender passed is blend_copy, yet in alpha mode each 8-bit source value becomes the top
    // byte of the target pixel while its low 24 bits stay. At (1,1), source 0x10 over 0x123456+1+8
    // gives 0x10123456+9. At (3,2), source (2,1) = 0x60 over +3+16 gives +19.
    EXPECT_EQ(put(target, 1, 1, alpha, gfx::blend_copy, gfx::BLEND_ALPHA), 0);
    Surface s = Surface::of_image(target);
    EXPECT_EQ(s.at(1, 1), 0x10123456u + 9);
    EXPECT_EQ(s.at(3, 2), 0x60123456u + 19);
    // The source covers columns 1..3 and rows 1..2. So (0,0) and (4,2) = 0x123456+4+16 keep a zero
    // top byte.
    EXPECT_EQ(s.at(0, 0), 0x00123456u);
    EXPECT_EQ(s.at(4, 2), 0x00123456u + 20);
    gfx::image_destroy(target);
    gfx::image_destroy(alpha);
}

TEST_F(PutImage, AnImagePutOntoItselfReadsTheSourceAsItWas) {
    open(8, 8);
    gfx::ImageHeader* self = image(6, 6, 8, [](int x, int y) { return uint32_t(1 + x + 6 * y); });
    // The put shifts the image by one pixel onto itself, so (x,y) must hold the original
    // (x-1,y-1). This fails if pixels already written are read again as source.
    EXPECT_EQ(put(self, 1, 1, self, gfx::blend_copy), 0);
    Surface s = Surface::of_image(self);
    for (int y = 1; y < 6; ++y) {
        for (int x = 1; x < 6; ++x) ASSERT_EQ(s.at(x, y), uint32_t(1 + (x - 1) + 6 * (y - 1))) << x << "," << y;
    }
    gfx::image_destroy(self);
}

TEST_F(PutImage, TheDispatcherCachesTheWideTableWhenTheScreenHasIt) {
    open(8, 8);
    gfx::ImageHeader* sprite = image(2, 2, 8, [](int, int) { return 1u; });
    // Both modes are used once, so both table slots get filled.
    put(nullptr, 0, 0, sprite, gfx::blend_transparent, gfx::BLEND_TRANSPARENT);
    put(nullptr, 0, 0, sprite, gfx::blend_copy);
    gfx::DrawContext& context = gfx::get_draw_context();
    EXPECT_EQ(context.blenders[gfx::BLEND_TRANSPARENT], &gfx::blend_transparent_wide());
    EXPECT_EQ(context.blenders[gfx::BLEND_COPY], &gfx::blend_copy_wide());
    open(8, 8);
    EXPECT_EQ(gfx::get_draw_context().blenders[gfx::BLEND_COPY], nullptr) << "a new screen starts with an empty cache";
    gfx::image_destroy(sprite);
}

// `size` bytes that start `placement` bytes past a 64-byte boundary, or, with
// no placement, a block of exactly `size` bytes, so that the sanitizer sees
// any access past either end.
class PlacedBytes {
public:
    // Placement adds 63 spare bytes, so any start from 0 to 63 still leaves room for size bytes.
    PlacedBytes(std::size_t size, std::optional<std::size_t> placement)
        : storage_(size + (placement ? 63 : 0)), size_(size) {
        // start_ makes data() equal placement modulo 64. For example, with storage at an address
        // ending in 40 and placement 16, (16-40)&63 = 40, and 40+40 = 80, which is 16 modulo 64.
        if (placement) start_ = (*placement - reinterpret_cast<std::uintptr_t>(storage_.data())) & 63;
    }
    uint8_t* data() { return storage_.data() + start_; }
    std::vector<uint8_t> bytes() const {
        // Only the placed window is returned, so the spare bytes never enter a comparison.
        return {storage_.begin() + static_cast<std::ptrdiff_t>(start_),
                storage_.begin() + static_cast<std::ptrdiff_t>(start_ + size_)};
    }

private:
    std::vector<uint8_t> storage_;
    std::size_t size_, start_ = 0;
};

// Every wide blender equals the plain one on random pixels, at every depth and
// every width remainder, keys sprinkled in, with the rows of source and
// target starting at placements across a cache line (each apart, and both)
// and in blocks of exactly their size.
TEST(Blenders, WideFormsEqualThePlainFormsOnRandomData) {
    // The fixed seed makes any failure repeat on every run.
    std::mt19937 random(99);
    struct Placement {
        std::optional<std::size_t> source, target;
    } placements[] = {{std::nullopt, std::nullopt},
                      {0, 0},
                      {16, 0},
                      {32, 0},
                      {48, 0},
                      {0, 16},
                      {0, 32},
                      {0, 48},
                      {1, 0},
                      {0, 1},
                      {2, 62},
                      {37, 5},
                      {48, 48}};
    for (int32_t bytes : {1, 2, 4}) {
        // The plain and wide tables are indexed by bytes minus one, so 4-byte pixels use slot 3.
        std::size_t index = static_cast<std::size_t>(bytes - 1);
        uint32_t key = bytes == 1 ? 0 : bytes == 2 ? 0xF81F : 0x12FF00FF;
        std::vector<int32_t> widths;
        for (int32_t base : {0, 16, 32, 48, 64, 128}) {
            // The widths run 1..15, 16..31 and so on up to 128..143 (width 0 is skipped below), so
            // each remainder modulo 16 is met at several sizes.
            for (int32_t remainder = 0; remainder < 16; ++remainder) widths.push_back(base + remainder);
        }
        for (int32_t width : widths) {
            if (width == 0) continue;
            // The 13 spare bytes per row make the pitch differ from the row width and shift each
            // row's start. Whole buffers are compared, so a wide form must treat those gap bytes
            // as the plain form does.
            const int32_t height = 3, pitch = width * bytes + 13;
            const std::size_t area = static_cast<std::size_t>(pitch * height);
            std::vector<uint8_t> pixels(area), start(area);
            // Pixels fill the whole area, gaps included, with about one in three being the key. A
            // trailing piece shorter than a pixel stays zero.
            for (std::size_t i = 0; i + static_cast<std::size_t>(bytes) <= area; i += static_cast<std::size_t>(bytes)) {
                uint32_t v = random() % 3 == 0 ? key : static_cast<uint32_t>(random());
                std::memcpy(pixels.data() + i, &v, static_cast<std::size_t>(bytes));
            }
            for (auto& b : start) b = static_cast<uint8_t>(random());
            for (const Placement& p : placements) {
                SCOPED_TRACE(testing::Message() << bytes << " bytes, width " << width << ", placements "
                                                << p.source.value_or(99) << "/" << p.target.value_or(99));
                PlacedBytes source(area, p.source);
                std::copy(pixels.begin(), pixels.end(), source.data());
                auto run = [&](gfx::Blender blender) {
                    // Each run gets a fresh target filled from start, so no run sees another's
                    // writes.
                    PlacedBytes target(area, p.target);
                    std::copy(start.begin(), start.end(), target.data());
                    blender(source.data(), target.data(), width, height, pitch, pitch, -1, nullptr, 0);
                    return target.bytes();
                };
                std::vector<uint8_t> reference = run(gfx::blend_transparent_plain[index]);
                for (const gfx::NamedBlender& variant : gfx::transparent_variants(bytes)) {
                    ASSERT_EQ(run(variant.blender), reference) << variant.name;
                }
                // The copy blender, and at 4 bytes the alpha-channel blender, are compared wide
                // against plain in the same way.
                ASSERT_EQ(run(gfx::blend_copy_wide()[index]), run(gfx::blend_copy_plain[index])) << "copy";
                if (bytes == 4) {
                    ASSERT_EQ(run(gfx::blend_alpha_channel_wide()[3]), run(gfx::blend_alpha_channel_plain[3]))
                        << "alpha channel";
                }
            }
        }
    }
}

}  // namespace
