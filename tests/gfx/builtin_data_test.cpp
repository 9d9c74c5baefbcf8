/*
 * These tests check the built-in fonts and palettes. The packed store unpacks with unpack_lzw into
 * a block of BuiltinData size, and decode_builtin_data yields a block equal to a reference file
 * byte for byte and by CRC-32. Sample glyphs and palette entries must hold fixed values.
 * decoded_data decodes before each test reads the globals, so the tests do not depend on their run
 * order. A last test checks that cpu_features reports MMX and a nonzero family, and returns the
 * same word when called twice.
 */
#include "gfx/core/builtin_data.h"

#include <zlib.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

#include "gfx/core/lzw.h"
#include "gfx/pixels/cpu_switch.h"

namespace {

std::vector<uint8_t> read_reference_block() {
    // If the file cannot be opened the vector is empty, and the size assertion in the test fails.
    std::ifstream file(RIZOR_DATA_DIR "/builtin_fonts_palettes.bin", std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

const gfx::BuiltinData& decoded_data() {
    gfx::decode_builtin_data();
    return gfx::builtin_data();
}

uint32_t crc32_of(const void* data, std::size_t size) {
    // zlib's crc32 is seeded with 0, and the size is narrowed to uInt.
    return static_cast<uint32_t>(crc32(0L, static_cast<const Bytef*>(data), static_cast<uInt>(size)));
}

TEST(BuiltinData, StoreIsLessThanHalfTheBlockAndEndsWithTheEndCode) {
    EXPECT_LT(gfx::kBuiltinStoreSize, static_cast<int32_t>(sizeof(gfx::BuiltinData)) / 2);
    std::vector<uint8_t> block(sizeof(gfx::BuiltinData));
    // count goes in as the capacity and comes back as the number of bytes written.
    int32_t count = static_cast<int32_t>(block.size());
    EXPECT_EQ(gfx::unpack_lzw(gfx::kBuiltinStore, gfx::kBuiltinStoreSize, block.data(), &count), 0);
    EXPECT_EQ(count, 10742);
}

TEST(BuiltinData, DecodesToTheReferenceBlockByteForByte) {
    std::vector<uint8_t> reference = read_reference_block();
    ASSERT_EQ(reference.size(), sizeof(gfx::BuiltinData));
    const gfx::BuiltinData& data = decoded_data();
    EXPECT_EQ(std::memcmp(&data, reference.data(), reference.size()), 0);
    EXPECT_EQ(crc32_of(&data, sizeof data), 0x6423A572u);
}

TEST(BuiltinData, GlyphsMeetTheirCheckValues) {
    const gfx::BuiltinData& data = decoded_data();
    const uint8_t smiley[8] = {0x7E, 0x81, 0xA5, 0x81, 0xBD, 0x99, 0x81, 0x7E};
    // Glyph n of a font with h rows starts at byte n * h, so glyph 1 of the 8-row font starts at
    // byte 8.
    EXPECT_EQ(std::memcmp(gfx::font_8x8.glyphs + 1 * 8, smiley, 8), 0);
    const uint8_t letter_a[14] = {0x00, 0x00, 0x08, 0x1C, 0x36, 0x63, 0x63, 0x7F, 0x63, 0x63, 0x63, 0x00, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(gfx::font_8x14.glyphs + 0x41 * 14, letter_a, 14), 0);
    for (int row = 0; row < 16; ++row) {
        // Rows of glyph 0xB0 must alternate between two values, starting at 0x88 on row 0.
        EXPECT_EQ(gfx::font_8x16.glyphs[0xB0 * 16 + row], row % 2 == 0 ? 0x88 : 0x22) << row;
    }
    // Each of the three fonts is 8 wide. In each, glyph 0 has all rows zero and glyph 0xDB has all
    // rows 0xFF, checked at that font's own height.
    for (const gfx::FontInfo* font : {&gfx::font_8x8, &gfx::font_8x14, &gfx::font_8x16}) {
        int h = font->glyph_height;
        EXPECT_EQ(font->glyph_width, 8);
        for (int row = 0; row < h; ++row) {
            EXPECT_EQ(font->glyphs[0x00 * h + row], 0x00) << "glyph 0 is blank, height " << h;
            EXPECT_EQ(font->glyphs[0xDB * h + row], 0xFF) << "glyph 0xDB is solid, height " << h;
        }
    }
    // The font's glyph pointer must point into the decoded block itself, not at a separate copy.
    EXPECT_EQ(gfx::font_8x8.glyphs, data.font_8x8);
}

uint32_t rgb(const gfx::PaletteInfo& palette, int index) {
    const uint8_t* t = palette.triplets + 3 * index;
    // The triplet is packed as 0xRRGGBB: bytes AA 55 00 give 0xAA5500.
    return t[0] << 16 | t[1] << 8 | t[2];
}

TEST(BuiltinData, PalettesFollowTheirRules) {
    decoded_data();
    EXPECT_EQ(rgb(gfx::palette_2, 0), 0x000000u);
    EXPECT_EQ(rgb(gfx::palette_2, 1), 0xFFFFFFu);
    EXPECT_EQ(rgb(gfx::palette_16, 6), 0xAA5500u);
    EXPECT_EQ(rgb(gfx::palette_64, 6), 0xAAAA00u);
    EXPECT_EQ(rgb(gfx::palette_64, 20), 0xAA5500u);
    EXPECT_EQ(rgb(gfx::palette_64, 63), 0xFFFFFFu);
    // The first 16 entries of the 256-colour palette must repeat palette_16.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(rgb(gfx::palette_256, i), rgb(gfx::palette_16, i)) << i;
    EXPECT_EQ(rgb(gfx::palette_256, 16), 0x000000u);
    EXPECT_EQ(rgb(gfx::palette_256, 31), 0xFFFFFFu);
    EXPECT_EQ(rgb(gfx::palette_256, 32), 0x0000FFu);
    EXPECT_EQ(rgb(gfx::palette_256, 33), 0x4000FFu);
    for (int i = 248; i < 256; ++i) EXPECT_EQ(rgb(gfx::palette_256, i), 0u) << i;
    EXPECT_EQ(gfx::palette_256.colour_count, 256);
}

TEST(CpuFeatures, ReportsFamilyAndMmxOnX86_64) {
    uint32_t word = gfx::cpu_features();
    EXPECT_NE(word & gfx::CPU_MMX, 0u) << "every x86_64 processor has MMX";
    // The family is read from bits 24 to 27 of the word.
    EXPECT_NE(word >> 24 & 0xF, 0u) << "family";
    // A second call must return the same word.
    EXPECT_EQ(gfx::cpu_features(), word) << "cached";
}

}  // namespace
