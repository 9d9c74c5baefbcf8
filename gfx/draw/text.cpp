#include "gfx/draw/text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "console/console.h"
#include "gfx/core/palette.h"
#include "gfx/core/screen_state.h"
#include "gfx/draw/pipeline.h"
#include "gfx/draw/target.h"
#include "gfx/pixels/cpu_switch.h"
#include "gfx/pixels/pixel_format.h"
#include "gfx/pixels/pixel_lanes_512.h"
#include "gfx/pixels/pixel_routines.h"
#include "runtime/keys.h"
#include "runtime/text_view.h"

namespace gfx {

namespace {

constexpr int32_t kRunLimit = 1024;
constexpr uint8_t kCursorBlock = 219;
constexpr int32_t kTabWidth = 8;

// The bytes that the text stream acts on: bell, backspace, tab, line feed and
// carriage return. Every other byte is drawn.
constexpr std::array<bool, 256> kControlBytes = [] {
    std::array<bool, 256> control{};
    for (uint8_t byte : {7, 8, 9, 10, 13}) control[byte] = true;
    return control;
}();

//----------------------------------------------------------------------------
// Shared pieces

TextCell blank_cell(const DrawContext& context) { return {32, context.fg_colour, context.bg_colour}; }

TextCell* cell_row(ScreenState& screen, int32_t page, int32_t row) {
    return screen.text_cells[page] + static_cast<std::ptrdiff_t>(row) * screen.text_columns;
}

uint8_t* pixel_row(const DrawContext& context, int32_t y, int32_t x) {
    return context.rows[y] + static_cast<std::ptrdiff_t>(x) * context.bytes_per_pixel;
}

void fill_pixel_rows(DrawContext& context, int32_t first, int32_t last, int32_t x, int32_t width) {
    for (int32_t y = first; y <= last; ++y) context.fill_span(pixel_row(context, y, x), context.bg_colour, width);
}

// The text view rows, 0-based, kept inside the grid.
void text_view_rows(const ScreenState& screen, int32_t& top, int32_t& bottom) {
    bottom = std::clamp(rt::text_view_bottom(), 0, std::max(screen.text_rows - 1, 0));
    top = std::clamp(rt::text_view_top(), 0, bottom);
}

void note_rows(TextWriter& writer, int32_t first, int32_t last) {
    writer.first_changed_row = std::min(writer.first_changed_row, first);
    writer.last_changed_row = std::max(writer.last_changed_row, last);
}

//----------------------------------------------------------------------------
// The text-stream engine

class TextStream {
public:
    explicit TextStream(TextWriter& writer) : w_(writer) {}

    void write(const uint8_t* bytes, int32_t length) {
        bool ended_with_control = false;
        int32_t i = 0;
        while (i < length) {
            // Most bytes are drawn: a stretch of them goes to the run at once.
            const int32_t stretch = drawn_stretch(bytes + i, length - i);
            if (stretch > 0) {
                add(bytes + i, stretch);
                ended_with_control = false;
                i += stretch;
            } else {
                ended_with_control = act_on(bytes[i++]);
            }
        }
        flush();
        if (ended_with_control && w_.row > w_.bottom) scroll_up(w_.row - w_.bottom);
    }

    void scroll_up(int32_t lines) { w_.scroll(w_, w_.left, w_.top, w_.right, w_.bottom, lines); }

private:
    // Where the cursor will be once the collected run is drawn.
    int32_t column_after_run() const {
        int32_t width = w_.right - w_.left + 1;
        int32_t column = w_.column > w_.right ? w_.left : w_.column;
        return w_.left + (column - w_.left + run_length_) % width;
    }

    // Acts on a control byte; false for the tab, whose blanks count as drawn
    // bytes.
    bool act_on(uint8_t control) {
        switch (control) {
            case 7:
                flush();
                console::beep();
                return true;
            case 8:
                flush();
                if (w_.column > w_.left) --w_.column;
                return true;
            case 9: {
                int32_t spaces = kTabWidth - (column_after_run() - w_.left) % kTabWidth;
                for (int32_t s = 0; s < spaces; ++s) add(' ');
                return false;
            }
            case 10:
                flush();
                w_.column = w_.left;
                ++w_.row;
                return true;
            default:  // 13
                flush();
                w_.column = w_.left;
                return true;
        }
    }

    // Bytes up to the first that the stream acts on.
    static int32_t drawn_stretch(const uint8_t* bytes, int32_t length) {
        int32_t count = 0;
        while (count < length && !kControlBytes[bytes[count]]) ++count;
        return count;
    }

    void add(uint8_t byte) { add(&byte, 1); }

    // Appends to the run; a run that reaches the limit is drawn.
    void add(const uint8_t* bytes, int32_t count) {
        while (count > 0) {
            const int32_t taken = std::min(count, kRunLimit - run_length_);
            std::memcpy(run_ + run_length_, bytes, static_cast<std::size_t>(taken));
            run_length_ += taken;
            bytes += taken;
            count -= taken;
            if (run_length_ == kRunLimit) flush();
        }
    }

    // Draws the run piece by piece: each piece fits the rest of its row; a row
    // below the window scrolls it first.
    void flush() {
        const uint8_t* bytes = run_;
        int32_t left = run_length_;
        run_length_ = 0;
        while (left > 0) {
            if (w_.column > w_.right) {
                w_.column = w_.left;
                ++w_.row;
            }
            if (w_.row > w_.bottom) scroll_up(w_.row - w_.bottom);
            int32_t piece = std::min(left, w_.right - w_.column + 1);
            w_.draw(w_, bytes, piece);
            w_.column += piece;
            bytes += piece;
            left -= piece;
            if (w_.column > w_.right) {
                w_.column = w_.left;
                ++w_.row;
            }
        }
    }

    TextWriter& w_;
    uint8_t run_[kRunLimit];
    int32_t run_length_ = 0;
};

void text_scroll_callback(TextWriter& writer, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t lines) {
    scroll_text(writer, left, top, right, bottom, lines);
}

TextWriter make_writer(ScreenState& screen, DrawContext& context) {
    TextWriter writer{};
    writer.left = 0;
    writer.right = std::max(screen.text_columns - 1, 0);
    text_view_rows(screen, writer.top, writer.bottom);
    writer.column = std::max(screen.text_col, 0);
    writer.row = std::clamp(screen.text_row, 0, writer.bottom + 1);
    writer.scroll = text_scroll_callback;
    writer.draw = draw_glyph_run;
    writer.context = &context;
    writer.first_changed_row = INT32_MAX;
    writer.last_changed_row = INT32_MIN;
    return writer;
}

//----------------------------------------------------------------------------
// Clearing

int32_t resolve_clear_mode(const ScreenState& screen, const DrawContext& context, int32_t mode) {
    if (mode != CLEAR_DEFAULT) return mode;
    if (context.flags & CTX_VIEW_SET) return CLEAR_VIEW;
    int32_t top = 0, bottom = 0;
    text_view_rows(screen, top, bottom);
    return top != 0 || bottom != screen.text_rows - 1 ? CLEAR_TEXT_VIEW : CLEAR_SCREEN;
}

void reset_cells(ScreenState& screen, const DrawContext& context, int32_t first_row, int32_t last_row) {
    for (int32_t row = first_row; row <= last_row; ++row) {
        std::fill_n(cell_row(screen, context.work_page, row), screen.text_columns, blank_cell(context));
    }
}

void put_last_point_at_view_centre(DrawContext& context) {
    context.last_x = static_cast<float>(context.view.x + context.view.width / 2);
    context.last_y = static_cast<float>(context.view.y + context.view.height / 2);
}

void home_cursor_to_text_view(ScreenState& screen, int32_t top) {
    screen.text_row = top;
    screen.text_col = 0;
    update_screen_flags(0, TEXT_WRAP_PENDING);
}

//----------------------------------------------------------------------------
// Colours

uint32_t expand_565(uint32_t pixel) { return 0xFF000000u | Framebuffer565::unpack(pixel); }

uint32_t shown_colour(const ScreenState& screen, uint32_t colour) {
    return screen.depth == 16 ? expand_565(colour) : colour;
}

//----------------------------------------------------------------------------
// Line editor steps

// Writes bytes through the hooked writer so the console handle follows.
void echo(const char* bytes, int32_t length) { write_text(reinterpret_cast<const uint8_t*>(bytes), length, 0); }

// Moves the cursor back onto the cell written last. After a write that filled
// the bottom-right cell the cursor is still on it, with the scroll pending.
void step_back(ScreenState& screen) {
    if (screen.flags & TEXT_WRAP_PENDING) {
        update_screen_flags(0, TEXT_WRAP_PENDING);
        return;
    }
    if (screen.text_col > 0) {
        --screen.text_col;
    } else if (screen.text_row > 0) {
        --screen.text_row;
        screen.text_col = screen.text_columns - 1;
    }
}

}  // namespace

//----------------------------------------------------------------------------
// Output

namespace {

const uint8_t* glyph_of(const GlyphRun& run, int32_t i) {
    return run.font + static_cast<uint32_t>(run.bytes[i]) * static_cast<uint32_t>(run.height);
}

// Any cell width and any store routine: the glyph's eight pixels of each row
// one by one through the context.
void run_by_pixels(DrawContext& context, const GlyphRun& run, int32_t cell_width) {
    for (int32_t i = 0; i < run.count; ++i) {
        const uint8_t* glyph = glyph_of(run, i);
        for (int32_t gy = 0; gy < run.height; ++gy) {
            for (int32_t bit = 0; bit < 8; ++bit) {
                context.put_pixel(&context, run.left + i * cell_width + bit, run.top + gy,
                                  (glyph[gy] >> bit & 1) ? context.fg_colour : context.bg_colour);
            }
        }
    }
}

// Bit i of the index (pixel i of a glyph row, from the left) set gives byte i
// all ones.
constexpr std::array<uint64_t, 256> kBitsToByteMasks = [] {
    std::array<uint64_t, 256> masks{};
    for (uint32_t bits = 0; bits < 256; ++bits) {
        for (uint32_t i = 0; i < 8; ++i) {
            if (bits >> i & 1) masks[bits] |= uint64_t{0xFF} << (8 * i);
        }
    }
    return masks;
}();

// One glyph row, eight pixels, with plain stores. At one byte per pixel the
// eight pixels are one word: the row's bits spread to byte masks pick the
// foreground or background byte of each pixel.
template <typename Pixel>
void store_glyph_row(uint8_t* out, uint8_t bits, Pixel foreground, Pixel background) {
    if constexpr (sizeof(Pixel) == 1) {
        static_assert(std::endian::native == std::endian::little);
        const uint64_t fg = uint64_t{foreground} * 0x0101010101010101u;
        const uint64_t bg = uint64_t{background} * 0x0101010101010101u;
        const uint64_t row = bg ^ ((fg ^ bg) & kBitsToByteMasks[bits]);
        std::memcpy(out, &row, sizeof row);
    } else {
        Pixel row[8];
        for (int32_t bit = 0; bit < 8; ++bit) row[bit] = (bits >> bit & 1) ? foreground : background;
        std::memcpy(out, row, sizeof row);
    }
}

// 8-pixel-wide glyphs with plain stores, one pixel row of the whole run at a
// time: the run's row is one stretch of memory.
template <typename Pixel>
void run_by_rows(DrawContext& context, const GlyphRun& run) {
    const auto fg = static_cast<Pixel>(context.fg_colour), bg = static_cast<Pixel>(context.bg_colour);
    const uint8_t* const bytes = run.bytes;
    const int32_t count = run.count, height = run.height;
    for (int32_t gy = 0; gy < height; ++gy) {
        uint8_t* out = context.rows[run.top + gy] + static_cast<std::ptrdiff_t>(run.left) * sizeof(Pixel);
        const uint8_t* bits = run.font + gy;
        for (int32_t i = 0; i < count; ++i, out += 8 * sizeof(Pixel)) {
            store_glyph_row<Pixel>(out, bits[static_cast<std::ptrdiff_t>(bytes[i]) * height], fg, bg);
        }
    }
}

// The wide form: the rows of as many glyphs as fill 64 bytes side by side
// make one blend mask, glyph k's row in bits 8k..8k+7, and one blend and one
// store write them. When the run is longer than one step, the last step ends
// with the run and may overlap the step before it, writing some pixels twice
// with the same values (stores of part of 64 bytes are slow); a shorter run
// is one such partial store per pixel row.
template <typename Pixel>
[[gnu::target("avx512f,avx512bw")]] void run_by_rows_avx512(DrawContext& context, const GlyphRun& run) {
    constexpr int32_t kGlyphsPerStep = 8 / sizeof(Pixel);
    const __m512i fg = broadcast_512<Pixel>(context.fg_colour), bg = broadcast_512<Pixel>(context.bg_colour);
    const int32_t count = run.count, height = run.height;
    const int32_t glyphs_per_step = std::min(count, kGlyphsPerStep);
    const uint64_t pixels = glyphs_per_step == kGlyphsPerStep ? ~uint64_t{0} : (uint64_t{1} << 8 * count) - 1;
    uint8_t* const* rows = context.rows + run.top;
    for (int32_t next = 0; next < count; next += kGlyphsPerStep) {
        const int32_t first = std::min(next, count - glyphs_per_step);
        const uint8_t* glyphs[kGlyphsPerStep];
        for (int32_t k = 0; k < kGlyphsPerStep; ++k)
            glyphs[k] = glyph_of(run, first + std::min(k, glyphs_per_step - 1));
        const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(run.left + 8 * first) * sizeof(Pixel);
        for (int32_t gy = 0; gy < height; ++gy) {
            uint64_t bits = 0;
            for (int32_t k = 0; k < kGlyphsPerStep; ++k) bits |= uint64_t{glyphs[k][gy]} << (8 * k);
            const __m512i glyph_rows = blend_512<Pixel>(bits, bg, fg);
            if (pixels == ~uint64_t{0}) {
                _mm512_storeu_si512(rows[gy] + offset, glyph_rows);
            } else {
                masked_store_512<Pixel>(rows[gy] + offset, pixels, glyph_rows);
            }
        }
    }
}

// With byte permutes across the register: eight glyphs' eight rows, one
// 64-bit word per glyph, turn into eight blend masks in one permute (a
// transpose of 8 x 8 bytes). The last group of glyphs (of rows) ends with the
// run (the glyph) and may overlap the group before it, writing some pixels
// twice with the same values; a run of fewer than eight glyphs is one group
// with partial stores. Fonts of fewer than eight rows take the form above.
constexpr std::array<uint8_t, 64> kTransposeBytes = [] {
    std::array<uint8_t, 64> order{};
    for (uint32_t row = 0; row < 8; ++row) {
        for (uint32_t glyph = 0; glyph < 8; ++glyph) order[row * 8 + glyph] = static_cast<uint8_t>(glyph * 8 + row);
    }
    return order;
}();

template <typename Pixel>
[[gnu::target("avx512f,avx512bw,avx512vbmi")]] void run_by_rows_vbmi(DrawContext& context, const GlyphRun& run) {
    constexpr int32_t kGroup = 8;                   // glyphs and rows
    constexpr int32_t kStores = sizeof(Pixel);      // per row of a group, 64 bytes each
    constexpr int32_t kLanes = 64 / sizeof(Pixel);  // pixels per store
    const int32_t count = run.count, height = run.height;
    if (height < kGroup) return run_by_rows_avx512<Pixel>(context, run);
    // Which of each store's lanes the run covers.
    const uint64_t group_pixels = count >= kGroup ? ~uint64_t{0} : (uint64_t{1} << 8 * count) - 1;
    uint64_t lanes[kStores];
    for (int32_t store = 0; store < kStores; ++store) lanes[store] = group_pixels >> (kLanes * store);
    const uint64_t all_lanes = kLanes == 64 ? ~uint64_t{0} : (uint64_t{1} << kLanes) - 1;
    const __m512i fg = broadcast_512<Pixel>(context.fg_colour), bg = broadcast_512<Pixel>(context.bg_colour);
    const __m512i transpose = _mm512_loadu_si512(kTransposeBytes.data());
    uint8_t* const* rows = context.rows + run.top;
    for (int32_t next = 0; next < count; next += kGroup) {
        const int32_t first = std::max(std::min(next, count - kGroup), 0);
        const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(run.left + 8 * first) * sizeof(Pixel);
        const uint8_t* glyphs[kGroup];
        for (int32_t k = 0; k < kGroup; ++k) glyphs[k] = glyph_of(run, std::min(first + k, count - 1));
        for (int32_t next_row = 0; next_row < height; next_row += kGroup) {
            const int32_t top = std::min(next_row, height - kGroup);
            uint64_t glyph_rows[kGroup];
            for (int32_t k = 0; k < kGroup; ++k) std::memcpy(&glyph_rows[k], glyphs[k] + top, sizeof glyph_rows[k]);
            const __m512i by_glyph =
                _mm512_set_epi64(static_cast<int64_t>(glyph_rows[7]), static_cast<int64_t>(glyph_rows[6]),
                                 static_cast<int64_t>(glyph_rows[5]), static_cast<int64_t>(glyph_rows[4]),
                                 static_cast<int64_t>(glyph_rows[3]), static_cast<int64_t>(glyph_rows[2]),
                                 static_cast<int64_t>(glyph_rows[1]), static_cast<int64_t>(glyph_rows[0]));
            alignas(64) uint64_t masks[kGroup];  // row r: glyph k's row byte in bits 8k..8k+7
            // The zero-masking form with every lane on is the plain permute;
            // GCC 12 warns about the plain form's undefined source operand.
            _mm512_store_si512(masks, _mm512_maskz_permutexvar_epi8(~uint64_t{0}, transpose, by_glyph));
            for (int32_t r = 0; r < kGroup; ++r) {
                uint8_t* out = rows[top + r] + offset;
                for (int32_t store = 0; store < kStores; ++store) {
                    const __m512i pixels = blend_512<Pixel>(masks[r] >> (kLanes * store), bg, fg);
                    if ((lanes[store] & all_lanes) == all_lanes) {
                        _mm512_storeu_si512(out + 64 * store, pixels);
                    } else if ((lanes[store] & all_lanes) != 0) {
                        masked_store_512<Pixel>(out + 64 * store, lanes[store], pixels);
                    }
                }
            }
        }
    }
}

template <typename Pixel>
std::vector<NamedGlyphRunWriter> variants_for() {
    std::vector<NamedGlyphRunWriter> variants{{"plain", run_by_rows<Pixel>}};
    const WideLevel level = processor_level();
    if (level.avx512) variants.push_back({"avx512", run_by_rows_avx512<Pixel>});
    if (level.avx512vbmi) variants.push_back({"avx512vbmi", run_by_rows_vbmi<Pixel>});
    return variants;
}

template <typename Pixel>
GlyphRunWriter rows_writer() {
    const WideLevel level = wide_level();
    if (level.avx512vbmi) return run_by_rows_vbmi<Pixel>;
    return level.avx512 ? run_by_rows_avx512<Pixel> : run_by_rows<Pixel>;
}

// Row by row when the context stores pixels plainly (as text draws) and
// glyphs are 8 wide; else null: pixel by pixel through the context's routine.
GlyphRunWriter glyph_run_writer(const DrawContext& context, int32_t width) {
    if (width != 8 || context.put_pixel != pixel_routines().put_pixel) return nullptr;
    switch (context.bytes_per_pixel) {
        case 1: return rows_writer<uint8_t>();
        case 2: return rows_writer<uint16_t>();
        case 4: return rows_writer<uint32_t>();
        default: return nullptr;
    }
}

}  // namespace

std::vector<NamedGlyphRunWriter> glyph_run_writer_variants(int32_t bytes_per_pixel) {
    switch (bytes_per_pixel) {
        case 1: return variants_for<uint8_t>();
        case 2: return variants_for<uint16_t>();
        default: return variants_for<uint32_t>();
    }
}

int32_t draw_glyph_run(TextWriter& writer, const uint8_t* bytes, int32_t count) {
    ScreenState* screen = current_screen();
    DrawContext& context = *writer.context;
    if (screen == nullptr || count <= 0) return 1;
    const FontInfo& font = *screen->font;
    int32_t width = font.glyph_width, height = font.glyph_height;
    int32_t x = writer.column * width, y = writer.row * height;
    // Cells come from the grid, which fits the screen; a cursor moved off the
    // grid by a direct call draws nothing.
    if (writer.row >= screen->text_rows || writer.column + count > screen->text_columns) return 1;
    if (count == 1 && bytes[0] == 0xFF) {
        for (int32_t px = 0; px < width; ++px) context.put_pixel(&context, x + px, y + height - 1, context.fg_colour);
        note_rows(writer, y + height - 1, y + height - 1);
        return 1;
    }
    const GlyphRun run{bytes, count, x, y, font.glyphs, height};
    if (const GlyphRunWriter write_run = glyph_run_writer(context, width)) {
        write_run(context, run);
    } else {
        run_by_pixels(context, run, width);
    }
    TextCell* cells = cell_row(*screen, context.work_page, writer.row) + writer.column;
    for (int32_t i = 0; i < count; ++i) cells[i] = {bytes[i], context.fg_colour, context.bg_colour};
    note_rows(writer, y, y + height - 1);
    return 1;
}

void scroll_text(TextWriter& writer, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t lines) {
    ScreenState* screen = current_screen();
    if (screen == nullptr || lines <= 0) return;
    DrawContext& context = *writer.context;
    const FontInfo& font = *screen->font;
    int32_t x = left * font.glyph_width, width = (right - left + 1) * font.glyph_width;
    int32_t first = top * font.glyph_height, last = (bottom + 1) * font.glyph_height - 1;
    int64_t shift = int64_t{lines} * font.glyph_height;
    const PixelRoutines& routines = pixel_routines();
    int32_t kept_rows = shift < last - first + 1 ? last - first + 1 - static_cast<int32_t>(shift) : 0;
    for (int32_t y = first; y < first + kept_rows; ++y) {
        routines.copy_row(pixel_row(context, y, x), pixel_row(context, y + static_cast<int32_t>(shift), x), width);
    }
    fill_pixel_rows(context, first + kept_rows, last, x, width);
    note_rows(writer, first, last);

    int32_t window_rows = bottom - top + 1;
    int32_t kept_cell_rows = lines < window_rows ? window_rows - lines : 0;
    for (int32_t row = top; row < top + kept_cell_rows; ++row) {
        std::copy_n(cell_row(*screen, context.work_page, row + lines) + left, right - left + 1,
                    cell_row(*screen, context.work_page, row) + left);
    }
    for (int32_t row = top + kept_cell_rows; row <= bottom; ++row) {
        std::fill_n(cell_row(*screen, context.work_page, row) + left, right - left + 1, blank_cell(context));
    }
    writer.row = bottom;
}

int32_t write_text(const uint8_t* bytes, int32_t length, int32_t mask) {
    ScreenState* screen = current_screen();
    if (screen == nullptr || bytes == nullptr) length = 0;
    if (screen == nullptr || (length <= 0 && !(mask & 0x8))) return 0;
    DrawContext& context = select_screen_unblended();
    DrawBracket bracket;
    TextWriter writer = make_writer(*screen, context);
    TextStream stream(writer);
    if (screen->flags & TEXT_WRAP_PENDING) {
        update_screen_flags(0, TEXT_WRAP_PENDING);
        writer.column = writer.left;
        ++writer.row;
        if (writer.row > writer.bottom) stream.scroll_up(writer.row - writer.bottom);
    }
    if (length > 0) stream.write(bytes, length);
    if (writer.column == writer.left && writer.row == writer.bottom + 1) {
        update_screen_flags(TEXT_WRAP_PENDING, 0);
        writer.column = writer.right;
        writer.row = writer.bottom;
    } else if (writer.row > writer.bottom) {
        stream.scroll_up(writer.row - writer.bottom);
    }
    screen->text_col = writer.column;
    screen->text_row = writer.row;
    if (writer.first_changed_row <= writer.last_changed_row) {
        bracket.mark_rows(context.rows[0], writer.first_changed_row, writer.last_changed_row);
    }
    return 0;
}

int32_t write_text_wide(const uint16_t* units, int32_t length, int32_t mask) {
    if (units == nullptr || length < 0) length = 0;
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(length));
    for (int32_t i = 0; i < length; ++i) {
        uint16_t unit = units[i];
        if (unit < 256) {
            bytes.push_back(static_cast<uint8_t>(unit));
            continue;
        }
        bytes.push_back('?');
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < length) ++i;  // the pair is one character
    }
    return write_text(bytes.data(), static_cast<int32_t>(bytes.size()), mask);
}

void clear_screen(int32_t mode) {
    ScreenState* screen = current_screen();
    if (screen == nullptr) return;
    DrawContext& context = get_draw_context();
    select_screen_target(context);
    select_pixel_ops(context, context.bg_colour);
    mode = resolve_clear_mode(*screen, context, mode);
    DrawBracket bracket;
    int32_t top = 0, bottom = 0;
    text_view_rows(*screen, top, bottom);
    if (mode == CLEAR_SCREEN) {
        fill_pixel_rows(context, 0, screen->height - 1, 0, screen->width);
        reset_cells(*screen, context, 0, screen->text_rows - 1);
        put_last_point_at_view_centre(context);
        home_cursor_to_text_view(*screen, top);
        bracket.mark_rows(context.rows[0], 0, screen->height - 1);
    } else if (mode == CLEAR_TEXT_VIEW) {
        int32_t height = screen->font->glyph_height;
        int32_t first = top * height, last = std::min((bottom + 1) * height, screen->height) - 1;
        fill_pixel_rows(context, first, last, 0, screen->width);
        reset_cells(*screen, context, top, bottom);
        home_cursor_to_text_view(*screen, top);
        bracket.mark_rows(context.rows[0], first, last);
    } else {
        const ViewRect& view = context.view;
        fill_pixel_rows(context, view.y, view.y + view.height - 1, view.x, view.width);
        put_last_point_at_view_centre(context);
        bracket.mark_rows(context.rows[0], view.y, view.y + view.height - 1);
    }
}

int32_t set_text_size(int32_t columns, int32_t rows) {
    ScreenState* screen = current_screen();
    if (screen == nullptr) return 0;
    int32_t previous = (screen->text_columns & 0xFFFF) | screen->text_rows << 16;
    if (columns <= 0 && rows <= 0) return previous;
    int32_t glyph_width = columns > 0 ? screen->width / columns : screen->font->glyph_width;
    int32_t glyph_height = rows > 0 ? screen->height / rows : screen->font->glyph_height;
    const FontInfo* font = nullptr;
    if (glyph_width == 8) {
        if (glyph_height == 8) font = &font_8x8;
        if (glyph_height == 14) font = &font_8x14;
        if (glyph_height == 16) font = &font_8x16;
    }
    if (font == nullptr) return previous;
    int32_t new_columns = columns > 0 ? columns : screen->text_columns;
    int32_t new_rows = rows > 0 ? rows : screen->text_rows;
    // The new cells, all pages, before anything changes: without memory the
    // grid stays as it was.
    std::size_t cells = static_cast<std::size_t>(new_columns) * static_cast<std::size_t>(new_rows);
    std::vector<TextCell*> pages(static_cast<std::size_t>(screen->page_count));
    for (TextCell*& page : pages) {
        page = static_cast<TextCell*>(std::calloc(std::max<std::size_t>(cells, 1), sizeof(TextCell)));
        if (page == nullptr) {
            for (TextCell* made : pages) std::free(made);
            return previous;
        }
    }
    for (int32_t page = 0; page < screen->page_count; ++page) {
        std::free(screen->text_cells[page]);
        screen->text_cells[page] = pages[static_cast<std::size_t>(page)];
    }
    screen->font = font;
    screen->text_columns = new_columns;
    screen->text_rows = new_rows;
    DrawContext& context = get_draw_context();
    reset_cells(*screen, context, 0, new_rows - 1);
    set_view(VIEW_RESET, VIEW_RESET, VIEW_RESET, VIEW_RESET, 0, 0, VIEW_NO_BORDER | VIEW_NO_FILL);
    rt::set_text_view(0, 0, true);
    clear_screen(CLEAR_SCREEN);
    return previous;
}

uint32_t set_colors(uint32_t foreground, uint32_t background, int32_t flags) {
    ScreenState* screen = current_screen();
    if (screen == nullptr) return 0;
    DrawContext& context = get_draw_context();
    uint32_t previous = screen->depth <= 8    ? (context.fg_colour | context.bg_colour << 16)
                        : screen->depth == 16 ? expand_565(context.fg_colour)
                                              : context.fg_colour;
    bool has_foreground = !(flags & 1), has_background = !(flags & 2);
    switch (screen->mode_number) {
        case 1:
            if (has_background) set_palette_colour(static_cast<int32_t>(background | 0xFFFFFFFCu), 0, 0, 0);
            if (has_foreground) set_palette_colour(0, static_cast<int32_t>(foreground));
            break;
        case 7:
        case 8:
        case 9:
            if (has_foreground) context.fg_colour = foreground & 15;
            if (has_background) set_palette_colour(0, static_cast<int32_t>(background));
            break;
        default:
            if (has_foreground) context.fg_colour = convert_colour(screen->bytes_per_pixel, foreground);
            if (has_background) context.bg_colour = convert_colour(screen->bytes_per_pixel, background);
            break;
    }
    return previous;
}

char* read_line(char* buffer, int32_t size) {
    ScreenState* screen = current_screen();
    if (screen == nullptr || buffer == nullptr || size <= 0) return nullptr;
    static const char kBlock[] = {static_cast<char>(kCursorBlock)};
    int32_t length = 0;
    for (;;) {
        echo(kBlock, 1);
        step_back(*screen);
        int32_t key = rt::key_wait();
        screen = current_screen();
        if (screen == nullptr) break;
        if (key >= 256 || key == 7 || key < 0) continue;
        if (key == 8) {
            if (length == 0) continue;
            --length;
            if (screen->text_col == 0 && screen->text_row == 0) {
                echo(kBlock, 1);  // nothing before the top-left cell: only the block
                step_back(*screen);
                continue;
            }
            step_back(*screen);
            echo("\xDB ", 2);  // the block where the character was, a blank over the old block
            step_back(*screen);
            step_back(*screen);
            continue;
        }
        if (key == 13) {
            if (length < size - 1) {
                echo(" ", 1);
                step_back(*screen);
                buffer[length++] = 13;
                echo("\r", 1);
            }
            break;
        }
        if (length < size - 1) {
            buffer[length++] = static_cast<char>(key);
            char typed = static_cast<char>(key);
            echo(&typed, 1);
        }
    }
    buffer[length] = '\0';
    return buffer;
}

int32_t read_screen_cell(int32_t column, int32_t row, int32_t colour_flag) {
    ScreenState* screen = current_screen();
    if (screen == nullptr || column < 1 || column > screen->text_columns || row < 1 || row > screen->text_rows)
        return 0;
    const TextCell& cell = cell_row(*screen, get_draw_context().work_page, row - 1)[column - 1];
    if (colour_flag == 0) return cell.character;
    if (screen->depth <= 8) {
        uint32_t scale = screen->depth <= 4 ? 16 : 256;
        return static_cast<int32_t>(cell.foreground + cell.background * scale);
    }
    return static_cast<int32_t>(shown_colour(*screen, colour_flag == 2 ? cell.background : cell.foreground));
}

}  // namespace gfx
