/*
 * Keeps the open screen's palette and hands each change to the driver. set_palette_colour and
 * set_palette_from_array check for a palette screen and take the drawing bracket, then route each
 * index through store_palette_entry. That function turns the value into a 0x00BBGGRR colour in
 * palette_rgb, records the colour number in attribute_map for modes with fewer than 256 colours,
 * and sends the colour on. A negative index instead rebuilds the mode's default palette from its
 * triplets and attribute map, and every row is then marked changed so the update thread repaints.
 */
#include "gfx/core/palette.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "gfx/core/display_driver.h"
#include "gfx/core/screen_state.h"

namespace gfx {

const uint8_t attribute_map_identity[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
const uint8_t attribute_map_ega[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
const uint8_t attribute_map_two_colour[2] = {0, 15};
// Rows are the colour sets chosen in mode 1: index -1 picks row 0 and index -4 picks row 3.
const uint8_t attribute_map_cga[4][4] = {{0, 11, 13, 15}, {0, 10, 12, 14}, {0, 3, 5, 7}, {0, 2, 4, 6}};

namespace {

constexpr int kAttributeCount = 16;

// Null for true-colour screens (depth above 8), which keep no palette.
ScreenState* palette_screen() {
    ScreenState* screen = current_screen();
    return screen && screen->depth <= 8 ? screen : nullptr;
}

// Expands a 6-bit component to 8 bits and drops bits above 5: 63 becomes 255, and 32 becomes
// 32*255/63 = 129.
uint32_t scale_6_to_8(uint32_t component) { return (component & 0x3F) * 255 / 63; }

uint32_t triplet_colour(const PaletteInfo& palette, int32_t index) {
    const uint8_t* rgb = palette.triplets + 3 * index;
    // Red goes into the low byte, which gives the 0x00BBGGRR layout that palette_rgb uses.
    return rgb[0] | rgb[1] << 8 | rgb[2] << 16;
}

void send_to_driver(const ScreenState& screen, int32_t index, uint32_t colour) {
    if (screen.driver && screen.driver->set_palette) {
        screen.driver->set_palette(index, colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    }
}

void mark_all_rows(ScreenState& screen) { std::memset(screen.dirty_rows, 1, static_cast<std::size_t>(screen.height)); }

std::span<const uint8_t> default_attribute_map(const ScreenState& screen, int32_t index) {
    switch (screen.mode_number) {
        case 1: {
            // Index -1 gives set 0 and -4 gives set 3, while more negative indices clamp to 3; the
            // value is widened to 64 bits so negating INT32_MIN does not overflow.
            int64_t set = std::clamp<int64_t>(-static_cast<int64_t>(index) - 1, 0, 3);
            return attribute_map_cga[set];
        }
        case 2: return attribute_map_two_colour;
        case 7:
        case 8: return attribute_map_identity;
        case 9: return attribute_map_ega;
        // Other modes have no map, so each shown index keeps its own palette colour.
        default: return {};
    }
}

void reset_default_palette(ScreenState& screen, int32_t index) {
    const PaletteInfo& palette = *screen.mode_palette;
    std::span<const uint8_t> map = default_attribute_map(screen, index);
    // Only the first 2^depth indices are shown and sent, while colour_map is filled for every
    // colour of the mode palette; a depth-4 mode, for example, sends 16 entries.
    int64_t shown = int64_t{1} << screen.depth;
    for (int32_t i = 0; i < palette.colour_count; ++i) {
        screen.colour_map[i] = triplet_colour(palette, i);
        if (i >= shown) continue;
        int32_t source = i;
        // Indices past the map's length keep their own colour; in mode 2 only indices 0 and 1 take
        // a mapped colour.
        if (static_cast<std::size_t>(i) < map.size()) {
            source = map[i];
            screen.attribute_map[i] = map[i];
        }
        uint32_t colour = triplet_colour(palette, source);
        screen.palette_rgb[i] = colour;
        send_to_driver(screen, i, colour);
    }
}

}  // namespace

void store_palette_entry(int32_t index, uint32_t value) {
    ScreenState* screen = current_screen();
    if (screen == nullptr || screen->mode_palette == nullptr) return;
    // The update thread reads the palette and the staged driver entries under
    // the screen lock.
    DrawBracket bracket;
    int32_t count = screen->mode_palette->colour_count;
    // The mask treats colour_count as a power of two, so index 300 with 256 colours becomes 44.
    index &= count - 1;
    uint32_t colour;
    // The 256-colour palette is recognised by its address; only that shared object takes 6-bit
    // components.
    if (screen->mode_palette == &palette_256) {
        colour = scale_6_to_8(value) | scale_6_to_8(value >> 8) << 8 | scale_6_to_8(value >> 16) << 16;
    } else {
        value &= static_cast<uint32_t>(count - 1);
        colour = screen->colour_map[value];
        // Only the first 16 indices have attributes; a 64-colour mode can name
        // more indices than the map holds.
        if (index < kAttributeCount) screen->attribute_map[index] = static_cast<uint8_t>(value);
    }
    screen->palette_rgb[index] = colour;
    send_to_driver(*screen, index, colour);
}

void set_palette_colour(int32_t index, int32_t a, int32_t green, int32_t blue) {
    ScreenState* screen = palette_screen();
    if (screen == nullptr) return;
    DrawBracket bracket;
    if (index >= 0) {
        // When green or blue is negative, `a` passes through unchanged as store_palette_entry's
        // value.
        uint32_t value = static_cast<uint32_t>(a);
        if (green >= 0 && blue >= 0) {
            // Drops the low two bits of each 8-bit component, so red 255 becomes 63, which
            // store_palette_entry scales back to 255.
            value = static_cast<uint32_t>(a >> 2) | static_cast<uint32_t>(green >> 2) << 8 |
                    static_cast<uint32_t>(blue >> 2) << 16;
        }
        store_palette_entry(index, value);
    } else {
        reset_default_palette(*screen, index);
    }
    // The rows are marked while the bracket still holds the lock, so the update thread repaints
    // with the new colours.
    mark_all_rows(*screen);
}

void set_palette_from_array(const int32_t* values, int32_t count) {
    ScreenState* screen = palette_screen();
    if (screen == nullptr || values == nullptr) return;
    DrawBracket bracket;
    // 2^depth limits the loop to indices the screen can show (16 at depth 4); a count of zero or
    // less stores nothing.
    int32_t limit = std::min<int32_t>(count, 1 << screen->depth);
    for (int32_t i = 0; i < limit; ++i) {
        if (values[i] >= 0) store_palette_entry(i, static_cast<uint32_t>(values[i]));
    }
    mark_all_rows(*screen);
}

void resend_palette() {
    ScreenState* screen = current_screen();
    if (screen == nullptr) return;
    // Sends all 256 stored entries whatever the depth; no colour is recomputed.
    for (int32_t i = 0; i < 256; ++i) send_to_driver(*screen, i, screen->palette_rgb[i]);
}

}  // namespace gfx
