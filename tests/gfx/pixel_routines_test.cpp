/*
 * Checks that, for 1, 2 and 4 bytes per pixel, the routine sets from wide_routines leave buffers
 * byte for byte as plain_routines does for span fills, byte fills, row copies and byte copies,
 * over many counts and cache-line placements. It also checks that each listed fill and copy
 * variant writes exactly its span, how the plain and wide alpha routines differ, and that screen
 * flags and the plain-forms switch decide which routines and blender tables the draw context
 * receives. Buffers holds two equal random copies, one written by each form, and whole vectors are
 * compared, so writes outside the span fail too. offset_for sets where in a 64-byte line a span
 * begins. In the canvas fixtures, open must run before the draw context is read.
 */
#include "gfx/pixels/pixel_routines.h"

#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "canvas.h"
#include "gfx/draw/images.h"
#include "gfx/draw/put_image.h"
#include "gfx/draw/target.h"
#include "gfx/pixels/blenders.h"
#include "gfx/pixels/cpu_switch.h"

namespace {

// Random bytes around a destination span, so that writes outside the span
// show up as differences too.
struct Buffers {
    // Both vectors start with the same bytes, so after one form writes plain and the other writes
    // wide, any inequality comes from the routines.
    std::vector<uint8_t> plain, wide;
};

// Draws size bytes once and returns two copies; each call advances the generator by size draws, so
// successive buffers differ.
Buffers random_buffers(std::mt19937& random, std::size_t size) {
    std::vector<uint8_t> bytes(size);
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
    return {bytes, bytes};
}

// The offset into `buffer` at which a span starts `placement` bytes past a
// 64-byte boundary (the buffer has 63 bytes to spare for it).
std::size_t offset_for(const std::vector<uint8_t>& buffer, std::size_t placement) {
    // Unsigned wraparound keeps the subtraction defined, and the mask yields 0 to 63: for a data
    // address 40 past a boundary and placement 5, (5 - 40) & 63 is 29, and 40 + 29 = 69 is 5 past
    // the next boundary.
    return (placement - reinterpret_cast<std::uintptr_t>(buffer.data())) & 63;
}

// The parameter is the pixel size in bytes; the suite runs for 1, 2 and 4.
class WideForms : public testing::TestWithParam<int32_t> {};

// Spans of every remainder, short and long, starting at every placement
// within a cache line (the wide forms align their steps on the destination),
// with the source at other placements.
TEST_P(WideForms, FillsAndCopiesEqualThePlainFormsAtEveryRemainderAndPlacement) {
    const int32_t bytes = GetParam();
    gfx::PixelRoutines plain = gfx::plain_routines(bytes), wide = gfx::wide_routines(bytes);
    // Seeding from the pixel size makes every run of one instantiation draw the same data, so a
    // failure reproduces.
    std::mt19937 random(static_cast<unsigned>(bytes));
    // Each base plus remainders 0 to 15 gives every count modulo 16, both for spans shorter than a
    // wide step and for long ones up to 415 pixels.
    for (int32_t base : {0, 16, 32, 48, 64, 400}) {
        for (int32_t remainder = 0; remainder < 16; ++remainder) {
            int32_t count = base + remainder;
            for (std::size_t placement = 0; placement < 64; ++placement) {
                SCOPED_TRACE(testing::Message() << count << " pixels at placement " << placement);
                // Room for count pixels of up to 4 bytes, 8 pixels of slack and 64 bytes for the
                // offset: for 415 pixels, 423 * 4 + 64 = 1756.
                std::size_t size = static_cast<std::size_t>(count + 8) * 4 + 64;
                uint32_t colour = static_cast<uint32_t>(random());
                std::vector<uint8_t> source(size);
                for (auto& b : source) b = static_cast<uint8_t>(random());
                // Because 7 is odd, placement * 7 + 5 runs over all 64 source placements as
                // placement does, and it never equals placement, since 6 * placement would have to
                // be 59 modulo 64, an odd number.
                const uint8_t* from = source.data() + offset_for(source, (placement * 7 + 5) % 64);

                Buffers fill = random_buffers(random, size);
                // The offset is computed from the wide buffer and applied to both, so only the
                // wide form's span is pinned to the placement; the plain copy sits wherever its
                // own allocation puts it.
                std::size_t at = offset_for(fill.wide, placement);
                plain.fill_span(fill.plain.data() + at, colour, count);
                wide.fill_span(fill.wide.data() + at, colour, count);
                ASSERT_EQ(fill.plain, fill.wide) << "fill_span";

                Buffers bytes_fill = random_buffers(random, size);
                at = offset_for(bytes_fill.wide, placement);
                // mem_fill receives the colour reinterpreted as int and count as a size, the same
                // arguments for both forms.
                plain.mem_fill(bytes_fill.plain.data() + at, static_cast<int>(colour), static_cast<std::size_t>(count));
                wide.mem_fill(bytes_fill.wide.data() + at, static_cast<int>(colour), static_cast<std::size_t>(count));
                ASSERT_EQ(bytes_fill.plain, bytes_fill.wide) << "mem_fill";

                Buffers copy = random_buffers(random, size);
                at = offset_for(copy.wide, placement);
                // Both forms read the same source at the placement computed above, so only their
                // writes can differ.
                plain.copy_row(copy.plain.data() + at, from, count);
                wide.copy_row(copy.wide.data() + at, from, count);
                ASSERT_EQ(copy.plain, copy.wide) << "copy_row";

                Buffers mem_copy = random_buffers(random, size);
                at = offset_for(mem_copy.wide, placement);
                // Starting one byte further on gives the byte copy a source placement other than
                // the row copy's.
                plain.mem_copy(mem_copy.plain.data() + at, from + 1, static_cast<std::size_t>(count));
                wide.mem_copy(mem_copy.wide.data() + at, from + 1, static_cast<std::size_t>(count));
                ASSERT_EQ(mem_copy.plain, mem_copy.wide) << "mem_copy";
            }
        }
    }
}

// Each fill this processor has, not only the widest, at every count up to a
// few lines and at placements around a line; a span that does not start on a
// multiple of the pixel size included.
TEST_P(WideForms, EveryFillVariantFillsExactlyTheSpan) {
    const int32_t bytes = GetParam();
    // A seed distinct from the other test's, still fixed per pixel size.
    std::mt19937 random(static_cast<unsigned>(bytes) + 40);
    // Every fill variant offered for this pixel size is checked against the plain span fill as the
    // reference.
    for (const gfx::NamedFill& variant : gfx::wide_fill_variants(bytes)) {
        for (int32_t count = 0; count < 200; ++count) {
            // Odd placements such as 1, 17 and 62 start the span off any multiple of 2 or 4 bytes.
            for (std::size_t placement : {0, 1, 2, 4, 17, 32, 48, 62}) {
                // At most 4 bytes per pixel, plus 64 bytes for the offset and 64 of slack after
                // the span.
                std::size_t size = static_cast<std::size_t>(count) * 4 + 128;
                Buffers fill = random_buffers(random, size);
                std::size_t at = offset_for(fill.wide, placement);
                uint32_t colour = static_cast<uint32_t>(random());
                // The plain fill_span is the reference: the variant must match it exactly,
                // including the bytes it leaves untouched.
                gfx::plain_routines(bytes).fill_span(fill.plain.data() + at, colour, count);
                variant.fill(fill.wide.data() + at, colour, count);
                ASSERT_EQ(fill.plain, fill.wide) << variant.name << ": " << count << " pixels at " << placement;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BytesPerPixel, WideForms, testing::Values(1, 2, 4));

// Every listed copy variant, for byte counts 0 to 299 and destination placements across a line,
// must copy exactly count bytes and leave the bytes on either side alone.
TEST(WideCopies, EveryVariantCopiesExactlyTheCount) {
    std::mt19937 random(3);
    for (const gfx::NamedCopy& variant : gfx::wide_copy_variants()) {
        for (std::size_t count = 0; count < 300; ++count) {
            for (std::size_t placement : {0, 1, 17, 32, 48, 63}) {
                // The target is filled with 0xEE; at is at most 64 + 63 = 127, so the byte at at +
                // count always lies inside count + 136. The source needs count + 3 bytes and has
                // 8.
                std::vector<uint8_t> source(count + 8), target(count + 136, 0xEE);
                for (auto& b : source) b = static_cast<uint8_t>(random());
                std::size_t at = 64 + offset_for(target, placement);  // a guard byte before
                // Reading from offset 3 keeps the source off the start of its allocation, so
                // source and target placements differ.
                variant.copy(target.data() + at, source.data() + 3, count);
                for (std::size_t i = 0; i < count; ++i)
                    ASSERT_EQ(target[at + i], source[i + 3]) << variant.name << " " << count;
                ASSERT_EQ(target[at - 1], 0xEE) << variant.name;
                ASSERT_EQ(target[at + count], 0xEE) << variant.name << " " << count;
            }
        }
    }
}

// Blends one channel of colour into pixel, with the colour's top byte as alpha: for pixel 0xFF,
// colour 0x80FF0000 and shift 0, a = 128, d = 255, s = 0 and (255 * 128) / 256 = 127; at shift 24,
// d = 0 and s = 128 give 64.
uint32_t channel_blend(uint32_t pixel, uint32_t colour, int shift) {
    uint32_t a = colour >> 24, d = pixel >> shift & 0xFF, s = colour >> shift & 0xFF;
    return (d * (256 - a) + s * a) / 256;
}

// Tracing channel_blend for this pixel and colour gives 0x7F in blue and red and 0x40 in the top
// byte; the wide form stores that blended top byte, while the plain form stores the colour's own
// 0x80.
TEST(AlphaForms, PlainKeepsTheColoursAlphaAndWideBlendsIt) {
    gfx::PixelRoutines plain = gfx::plain_routines(4), wide = gfx::wide_routines(4);
    uint32_t pixel = 0x000000FF;
    // The context needs only a row table: rows points at the one row pointer, so a put at (0, 0)
    // writes the pixel variable directly.
    gfx::DrawContext context{};
    uint8_t* row = reinterpret_cast<uint8_t*>(&pixel);
    context.rows = &row;
    plain.alpha_put_pixel(&context, 0, 0, 0x80FF0000);
    EXPECT_EQ(pixel, 0x807F007Fu);
    pixel = 0x000000FF;
    wide.alpha_put_pixel(&context, 0, 0, 0x80FF0000);
    EXPECT_EQ(pixel, 0x407F007Fu);
}

TEST(AlphaForms, WideFillBlendsEveryChannelByTheFormulaAtEveryRemainder) {
    gfx::PixelRoutines wide = gfx::wide_routines(4), plain = gfx::plain_routines(4);
    std::mt19937 random(7);
    for (int32_t count = 0; count < 40; ++count) {
        // Two extra pixels at the ends stay outside the span, so a write past it changes the front
        // or back and the vector comparison fails.
        std::vector<uint32_t> pixels(static_cast<std::size_t>(count) + 2);
        for (auto& p : pixels) p = static_cast<uint32_t>(random());
        std::vector<uint32_t> plain_pixels = pixels;
        uint32_t colour = static_cast<uint32_t>(random());
        std::vector<uint32_t> expected = pixels;
        for (int32_t i = 0; i < count; ++i) {
            uint32_t p = pixels[static_cast<std::size_t>(i) + 1], blended = 0;
            // The expected value blends all four bytes, alpha included, with channel_blend.
            for (int shift = 0; shift < 32; shift += 8) blended |= channel_blend(p, colour, shift) << shift;
            expected[static_cast<std::size_t>(i) + 1] = blended;
        }
        wide.alpha_fill_span(reinterpret_cast<uint8_t*>(pixels.data() + 1), colour, count);
        ASSERT_EQ(pixels, expected) << count << " pixels";
        // The plain fill agrees on the colour channels' formula only where no
        // borrow crosses channels; it always stores the colour's alpha byte.
        plain.alpha_fill_span(reinterpret_cast<uint8_t*>(plain_pixels.data() + 1), colour, count);
        // For the plain form, only the alpha byte and the two guard pixels are checked.
        for (int32_t i = 0; i < count; ++i)
            ASSERT_EQ(plain_pixels[static_cast<std::size_t>(i) + 1] >> 24, colour >> 24);
        ASSERT_EQ(plain_pixels.front(), pixels.front());
        ASSERT_EQ(plain_pixels.back(), pixels.back());
    }
}

// Zero and negative counts must leave the buffer as it was, for every pixel size and both sets;
// get_pixel must not sign-extend.
TEST(PixelRoutines, CountZeroWritesNothingAndGetZeroExtends) {
    for (int32_t bytes : {1, 2, 4}) {
        for (const gfx::PixelRoutines& set : {gfx::plain_routines(bytes), gfx::wide_routines(bytes)}) {
            uint8_t buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
            set.fill_span(buffer, 0xFFFFFFFF, 0);
            set.fill_span(buffer, 0xFFFFFFFF, -3);
            // A zero-count copy between overlapping halves of one buffer must also write nothing.
            set.copy_row(buffer, buffer + 4, 0);
            EXPECT_EQ(buffer[0], 1);
            EXPECT_EQ(buffer[7], 8);
        }
    }
    uint8_t row[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    uint8_t* rows[1] = {row};
    gfx::DrawContext context{};
    context.rows = rows;
    // The row bytes are all 0xFF: the 2-byte pixel at x = 1 covers bytes 2 and 3 and reads as
    // 0xFFFF, not 0xFFFFFFFF; the 1-byte pixel at x = 3 reads as 0xFF.
    EXPECT_EQ(gfx::plain_routines(2).get_pixel(&context, 1, 0), 0xFFFFu);
    EXPECT_EQ(gfx::plain_routines(1).get_pixel(&context, 3, 0), 0xFFu);
}

class AlphaSelection : public canvas::CanvasTest {};

TEST_F(AlphaSelection, OnlyTranslucentColoursOnAlphaScreensBlend) {
    // A 32-bit screen opened with the alpha flag; select_pixel_ops then picks routines by the
    // colour's top byte.
    open(8, 8, 32, gfx::SCREEN_WITH_ALPHA);
    gfx::DrawContext& context = gfx::get_draw_context();
    gfx::select_pixel_ops(context, 0x80FF0000);
    EXPECT_EQ(context.fill_span, gfx::pixel_routines().alpha_fill_span);
    EXPECT_NE(context.fill_span, gfx::pixel_routines().fill_span);
    // Alpha 0xFF is opaque, so the plain store is chosen even on this screen.
    gfx::select_pixel_ops(context, 0xFFFF0000);
    EXPECT_EQ(context.put_pixel, gfx::pixel_routines().put_pixel) << "opaque colours store";
    EXPECT_TRUE(gfx::current_screen()->flags & gfx::HAS_MMX);

    // Reopened without the alpha flag, the same translucent colour now gets the non-blending fill.
    open(8, 8, 32, 0);
    gfx::select_pixel_ops(gfx::get_draw_context(), 0x80FF0000);
    EXPECT_EQ(gfx::get_draw_context().fill_span, gfx::pixel_routines().fill_span) << "no alpha primitives";
}

}  // namespace

class CpuSwitch : public canvas::CanvasTest {};

TEST_F(CpuSwitch, ForcingThePlainFormsReachesEveryChoice) {
    for (bool plain : {false, true}) {
        SCOPED_TRACE(plain ? "plain forced" : "processor decides");
        // Lives for the body of each pass, so open below runs while the switch is in force.
        gfx::PlainFormsForced forced(plain);
        open(8, 8, 16);
        // The screen's MMX flag is set exactly when the plain forms are not forced.
        EXPECT_EQ((gfx::current_screen()->flags & gfx::HAS_MMX) != 0, !plain);
        const gfx::PixelRoutines expected = plain ? gfx::plain_routines(2) : gfx::wide_routines(2);
        EXPECT_EQ(gfx::pixel_routines().fill_span, expected.fill_span);
        EXPECT_EQ(gfx::pixel_routines().copy_row, expected.copy_row);
        // wide_level follows the switch; processor_level, checked after the loop, does not.
        EXPECT_EQ(gfx::wide_level().sse2, !plain);
        // The blender choice follows the screen's flag.
        gfx::ImageHeader* sprite = gfx::image_create(4, 1, 0x123456, 16, 0);
        // Drawing a sprite with the transparent blend makes the draw context take a blender table
        // for that mode, which is then read back.
        gfx::put_image(nullptr, 0, 0, sprite, gfx::PUT_REGION_NONE, 0, 0, 0, 0, gfx::BLEND_TRANSPARENT,
                       gfx::blend_transparent, -1, nullptr, 0);
        const gfx::BlenderTable* chosen = gfx::get_draw_context().blenders[gfx::BLEND_TRANSPARENT];
        EXPECT_EQ(chosen, plain ? &gfx::blend_transparent_plain : &gfx::blend_transparent_wide());
        gfx::image_destroy(sprite);
    }
    // Checked after the loop with no switch in force; the test requires SSE2 on the running
    // processor.
    EXPECT_TRUE(gfx::processor_level().sse2) << "the processor's own level ignores the switch";
}
