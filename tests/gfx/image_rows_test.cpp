// Where image rows lie: new images start their rows on a cache line, and
// images laid out by user code work wherever their rows start.
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "canvas.h"
#include "gfx/draw/images.h"
#include "gfx/draw/pipeline.h"
#include "gfx/draw/points.h"
#include "gfx/draw/put_image.h"
#include "gfx/pixels/blenders.h"
#include "gfx/pixels/pixel_format.h"
#include "runtime/runtime.h"

namespace {

using canvas::Surface;

// Checks two ways image rows can lie in memory. The first test creates images in both header
// dialects, at three depths and several sizes. It checks that the first row starts on a 64-byte
// boundary right after the header, that new pixels hold the mask colour at both ends, and that the
// last pixel can be drawn. The second test builds images by hand at chosen offsets and pitches and
// copies their random pixels into newly created images. It runs the same three puts on both pairs
// and expects identical targets.
class ImageRows : public canvas::CanvasTest {};

TEST_F(ImageRows, NewImagesStartTheirFirstRowOnACacheLineWithTheHeaderInFront) {
    open(16, 16);
    struct Form {
        int32_t dialect, header_size;
    } forms[] = {{0, 32}, {1, 4}};
    struct Size {
        int32_t width, height;
    } sizes[] = {{1, 1}, {3, 2}, {10, 1}, {33, 7}, {128, 128}, {400, 300}};
    for (const Form& form : forms) {
        for (int32_t depth : {8, 16, 32}) {
            for (const Size& size : sizes) {
                SCOPED_TRACE(testing::Message() << "dialect " << form.dialect << ", depth " << depth << ", "
                                                << size.width << " x " << size.height);
                // The dialect is set only around image_create and put back to 0 before the ASSERT
                // below, so a failing assertion cannot leave dialect 1 in force for later tests.
                rt::globals().dialect = form.dialect;
                gfx::ImageHeader* image = gfx::image_create(size.width, size.height, 0, depth, gfx::IMAGE_NO_COLOUR);
                rt::globals().dialect = 0;
                ASSERT_NE(image, nullptr);
                gfx::ImageLayout layout = gfx::image_layout(image, depth / 8);
                EXPECT_EQ(reinterpret_cast<std::uintptr_t>(layout.pixels) % 64, 0u);
                // The header is 32 bytes in dialect 0 and 4 bytes in dialect 1, so the block must
                // be placed so that the address header_size bytes in is a multiple of 64.
                EXPECT_EQ(layout.pixels, reinterpret_cast<uint8_t*>(image) + form.header_size);
                EXPECT_EQ(layout.width, size.width);
                EXPECT_EQ(layout.height, size.height);
                Surface pixels = Surface::of_image(image);
                // Checking the first and the last pixel covers both ends of the pixel area that
                // IMAGE_NO_COLOUR filled.
                EXPECT_EQ(pixels.at(0, 0), gfx::mask_colour_for(depth / 8));
                EXPECT_EQ(pixels.at(size.width - 1, size.height - 1), gfx::mask_colour_for(depth / 8));
                // The last pixel can be drawn on, and the block is freed whole
                // (the sanitizer checks both).
                gfx::draw_point(image, static_cast<float>(size.width - 1), static_cast<float>(size.height - 1),
                                0x00FFFFFF, gfx::COORD_POINT, 0);
                // The 24-bit colour is converted for the depth by colour_for, so the expected
                // stored value differs at 1, 2 and 4 bytes.
                EXPECT_EQ(pixels.at(size.width - 1, size.height - 1), gfx::colour_for(depth / 8, 0x00FFFFFF));
                gfx::image_destroy(image);
            }
        }
    }
}

// An image with the 32-byte header laid out by hand, its rows starting
// `placement` bytes past a 64-byte boundary, `pitch` bytes apart.
class HandMadeImage {
public:
    // The 63 spare bytes leave room for any start offset from 0 to 63, so the pixels, 32 bytes
    // past the header, can be put at any placement modulo 64.
    HandMadeImage(int32_t width, int32_t height, int32_t bytes, int32_t pitch, std::size_t placement)
        : storage_(32 + static_cast<std::size_t>(pitch * height) + 63) {
        // Worked example: if storage_.data() + 32 is 40 bytes past a boundary and placement is 0,
        // start = (0 - 40) & 63 = 24, and the pixels land at 40 + 24 = 64, on a boundary. The
        // unsigned subtraction wraps and the mask keeps the result in 0..63.
        std::size_t start = (placement - reinterpret_cast<std::uintptr_t>(storage_.data() + 32)) & 63;
        header_ = storage_.data() + start;
        gfx::ImageHeader header{gfx::IMAGE_TYPE_LONG_HEADER, bytes, width, height, pitch, 0, {0, 0}};
        // The header is copied byte by byte because header_ can sit at any byte offset, where a
        // direct ImageHeader store could be misaligned.
        std::memcpy(header_, &header, sizeof header);
    }
    gfx::ImageHeader* image() { return reinterpret_cast<gfx::ImageHeader*>(header_); }

private:
    // Owns the image bytes. The pointer from image() is valid only while this object lives, and
    // these images are never passed to image_destroy.
    std::vector<uint8_t> storage_;
    uint8_t* header_;
};

// Random pixels, about a third of them the mask colour.
void fill_randomly(gfx::ImageHeader* image, std::mt19937& random) {
    gfx::ImageLayout l = gfx::image_layout(image, 1);
    for (int32_t y = 0; y < l.height; ++y) {
        for (int32_t x = 0; x < l.width; ++x) {
            // One draw in three picks the mask colour, so transparent puts have pixels to skip.
            // Other pixels take fresh random bits, of which only the first bytes_per_pixel bytes
            // are stored.
            uint32_t v = random() % 3 == 0 ? gfx::mask_colour_for(l.bytes_per_pixel) : static_cast<uint32_t>(random());
            std::memcpy(l.pixels + y * l.pitch + x * l.bytes_per_pixel, &v,
                        static_cast<std::size_t>(l.bytes_per_pixel));
        }
    }
}

// Copies width * bytes_per_pixel bytes of each row and skips the padding, so images with different
// pitches end up with the same pixels. Both images must have the same size and depth.
void copy_pixels(gfx::ImageHeader* from, gfx::ImageHeader* to) {
    gfx::ImageLayout f = gfx::image_layout(from, 1), t = gfx::image_layout(to, 1);
    for (int32_t y = 0; y < f.height; ++y) {
        std::memcpy(t.pixels + y * t.pitch, f.pixels + y * f.pitch,
                    static_cast<std::size_t>(f.width * f.bytes_per_pixel));
    }
}

// Loops over a's size only, so b must be at least as large.
bool same_pixels(gfx::ImageHeader* a, gfx::ImageHeader* b) {
    Surface sa = Surface::of_image(a), sb = Surface::of_image(b);
    for (int32_t y = 0; y < sa.height; ++y) {
        for (int32_t x = 0; x < sa.width; ++x) {
            if (sa.at(x, y) != sb.at(x, y)) return false;
        }
    }
    return true;
}

// A sprite put through both blenders from and onto hand-made images at
// placements across a cache line (and pitches that move later rows off it)
// gives what the same put between new images gives.
TEST_F(ImageRows, HandMadeImagesAtAnyPlacementPutLikeNewOnes) {
    open(16, 16, 32);
    std::mt19937 random(5);
    const int32_t sprite_w = 70, sprite_h = 5, target_w = 90, target_h = 9;
    for (int32_t bytes : {1, 2, 4}) {
        // Placements cover the start of a cache line, small odd offsets, and points just before
        // and at 16, 32 and 48 bytes in.
        for (std::size_t placement : {0, 1, 2, 3, 16, 31, 32, 48, 63}) {
            // An extra pitch of 5 moves each later row 5 bytes further off the first row's
            // alignment. An extra pitch of 64 keeps all rows in phase while widening the gap
            // between them.
            for (int32_t extra_pitch : {0, 5, 64}) {
                SCOPED_TRACE(testing::Message()
                             << bytes << " bytes, placement " << placement << ", pitch +" << extra_pitch);
                HandMadeImage sprite(sprite_w, sprite_h, bytes, sprite_w * bytes + extra_pitch, placement);
                // (placement * 5) % 64 gives the target another offset, e.g. 3 becomes 15 and 31
                // becomes 27, so sprite and target rows are rarely in phase.
                HandMadeImage target(target_w, target_h, bytes, target_w * bytes + extra_pitch, (placement * 5) % 64);
                gfx::ImageHeader* new_sprite = gfx::image_create(sprite_w, sprite_h, 0, bytes * 8, 0);
                gfx::ImageHeader* new_target = gfx::image_create(target_w, target_h, 0, bytes * 8, 0);
                fill_randomly(sprite.image(), random);
                fill_randomly(target.image(), random);
                // The new images receive the same random pixels, so any difference after the puts
                // can only come from where the rows lie.
                copy_pixels(sprite.image(), new_sprite);
                copy_pixels(target.image(), new_target);
                struct Put {
                    int32_t mode;
                    gfx::Blender blender;
                    // The third put at x = 30 overhangs the 90-pixel target (30 + 70 = 100) and is
                    // clipped on the right. y = 4 plus 5 rows exactly fills the 9-row target.
                    float x, y;
                } puts[] = {{gfx::BLEND_TRANSPARENT, gfx::blend_transparent, 3, 1},
                            {gfx::BLEND_COPY, gfx::blend_copy, 17, 2},
                            {gfx::BLEND_TRANSPARENT, gfx::blend_transparent, 30, 4}};
                for (const Put& put : puts) {
                    // Each put goes to the hand-made pair and then to the new pair before the next
                    // put starts, so both targets see the same sequence of blends.
                    for (auto [from, to] :
                         {std::pair{sprite.image(), target.image()}, std::pair{new_sprite, new_target}}) {
                        ASSERT_EQ(gfx::put_image(to, put.x, put.y, from, gfx::PUT_REGION_NONE, 0, 0, 0, 0, put.mode,
                                                 put.blender, -1, nullptr, 0),
                                  0);
                    }
                }
                EXPECT_TRUE(same_pixels(target.image(), new_target));
                gfx::image_destroy(new_sprite);
                gfx::image_destroy(new_target);
            }
        }
    }
}

}  // namespace
