#include "gfx/draw/flood_fill.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "gfx/core/screen_state.h"
#include "gfx/draw/pipeline.h"
#include "gfx/draw/target.h"
#include "gfx/pixels/pixel_routines.h"
#include "runtime/strings.h"

namespace gfx {

namespace {

constexpr int32_t kNone = -1;
constexpr std::size_t kTileBytes = 256;

struct FillRun {
    int32_t row;
    int32_t x1, x2;
    int32_t next_in_row;  // index of the next run of the row's list, newest first
};

// The runs found so far: a queue in discovery order plus one list per row.
class RunSearch {
public:
    RunSearch(DrawContext& context, uint32_t border)
        : context_(context),
          border_(border),
          row_heads_(static_cast<std::size_t>(context.view.y) + static_cast<std::size_t>(context.view.height), kNone) {}

    // Widens a run from `column` on row y, moves `column` past its end, and
    // returns its index, or kNone when the row already holds that run.
    int32_t find_run(int32_t& column, int32_t y) {
        const ViewRect& v = context_.view;
        int32_t x1 = column, x2 = column;
        while (x1 > v.x && !is_border(x1 - 1, y)) --x1;
        while (x2 < v.x + v.width - 1 && !is_border(x2 + 1, y)) ++x2;
        column = x2 + 1;
        for (int32_t i = row_heads_[static_cast<std::size_t>(y)]; i != kNone;
             i = runs_[static_cast<std::size_t>(i)].next_in_row) {
            if (runs_[static_cast<std::size_t>(i)].x1 == x1 && runs_[static_cast<std::size_t>(i)].x2 == x2)
                return kNone;
        }
        runs_.push_back({y, x1, x2, row_heads_[static_cast<std::size_t>(y)]});
        int32_t index = static_cast<int32_t>(runs_.size() - 1);
        row_heads_[static_cast<std::size_t>(y)] = index;
        return index;
    }

    // Follows the queue from the first run, scanning the rows above and below.
    void search_from(int32_t column, int32_t y) {
        find_run(column, y);
        const ViewRect& v = context_.view;
        for (std::size_t i = 0; i < runs_.size(); ++i) {
            FillRun run = runs_[i];
            if (run.row - 1 >= v.y) scan_row(run, run.row - 1);
            if (run.row + 1 < v.y + v.height) scan_row(run, run.row + 1);
        }
    }

    const std::vector<int32_t>& row_heads() const { return row_heads_; }
    const FillRun& run(int32_t index) const { return runs_[static_cast<std::size_t>(index)]; }

private:
    bool is_border(int32_t x, int32_t y) const { return context_.get_pixel(&context_, x, y) == border_; }

    void scan_row(const FillRun& run, int32_t y) {
        for (int32_t m = run.x1; m <= run.x2; ++m) {
            if (!is_border(m, y)) find_run(m, y);
        }
    }

    DrawContext& context_;
    uint32_t border_;
    std::vector<FillRun> runs_;
    std::vector<int32_t> row_heads_;
};

// Copies tile row `tile_row` onto pixels x1..x2 of a target row, so that
// pixel x gets tile column x mod 8: the part up to the next multiple of 8,
// whole tile rows, then the rest.
void paint_tiled(const DrawContext& context, uint8_t* row, int32_t x1, int32_t x2, const uint8_t* tile_row) {
    const PixelRoutines& routines = pixel_routines();
    int32_t bytes = context.bytes_per_pixel;
    int32_t x = x1;
    while (x <= x2) {
        int32_t column = x & 7;
        int32_t count = std::min(8 - column, x2 - x + 1);
        routines.copy_row(row + static_cast<std::ptrdiff_t>(x) * bytes, tile_row + column * bytes, count);
        x += count;
    }
}

}  // namespace

void flood_fill(ImageHeader* target, float x, float y, uint32_t fill_colour, uint32_t border_colour,
                rt::StringDescriptor* tile, int32_t mode, int32_t flags) {
    uint32_t fill = fill_colour;
    DrawContext* drawing = begin_drawing(target, fill, flags);
    if (drawing == nullptr) {
        rt::str_temp_release(tile);
        return;
    }
    DrawContext& context = *drawing;
    uint32_t border = (flags & FILL_NO_BORDER) ? fill : convert_colour(context.bytes_per_pixel, border_colour);
    apply_relative_coords(context, flags & COORD_MODE_MASK, x, y, nullptr, nullptr);
    PixelPoint seed = map_point(context, x, y);

    uint8_t tile_bytes[kTileBytes] = {};
    if (mode == FILL_TILE && tile && tile->data) {
        std::size_t length = std::min<std::size_t>(tile->length & rt::STR_LENGTH_MASK, kTileBytes);
        std::memcpy(tile_bytes, tile->data, length);
    }
    rt::str_temp_release(tile);

    if (!inside_view(context, seed.x, seed.y) || context.get_pixel(&context, seed.x, seed.y) == border) return;
    RunSearch search(context, border);
    search.search_from(seed.x, seed.y);

    DrawBracket bracket;
    const ViewRect& v = context.view;
    int32_t tile_pitch = 8 * context.bytes_per_pixel;
    for (int32_t row = v.y; row < v.y + v.height; ++row) {
        int32_t head = search.row_heads()[static_cast<std::size_t>(row)];
        if (head == kNone) continue;
        for (int32_t i = head; i != kNone; i = search.run(i).next_in_row) {
            const FillRun& run = search.run(i);
            if (mode == FILL_COLOUR) {
                context.fill_span(context.rows[row] + static_cast<std::ptrdiff_t>(run.x1) * context.bytes_per_pixel,
                                  fill, run.x2 - run.x1 + 1);
            } else {
                paint_tiled(context, context.rows[row], run.x1, run.x2, tile_bytes + (row & 7) * tile_pitch);
            }
        }
        bracket.mark_rows(context.rows[0], row, row);
    }
}

}  // namespace gfx
