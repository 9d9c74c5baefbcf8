/*
 * Opens and closes the graphics screen. open_screen always closes the current screen first, then
 * builds a ScreenState record (pages, text cells, palette, key and event buffers), makes it
 * current, installs the pixel routines for its depth, and walks a null-terminated driver list
 * (steered by the RIZOR environment variable) until one driver's init succeeds. Any failure frees
 * the record and restores the text console, as a close does. The title buffer, serial counter,
 * exit-handler flag and driver list are process-wide. The public calls (screen_res, screen_mode,
 * page_select, page_copy and the title and pointer getters) all work on current_screen().
 */
#include "gfx/screen/screen.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "console/console.h"
#include "gfx/core/draw_context.h"
#include "gfx/core/palette.h"
#include "gfx/draw/target.h"
#include "gfx/drivers/window/window_state.h"
#include "gfx/pixels/pixel_routines.h"
#include "gfx/screen/text_handlers.h"
#include "runtime/context.h"
#include "runtime/hooks.h"
#include "runtime/runtime.h"
#include "runtime/text_view.h"

namespace gfx {

namespace {

// Each created screen takes the next serial, starting at 1.
int32_t g_next_serial = 1;
char g_title_buffer[128];
// Null until take_default_title or set_screen_title runs; afterwards it always points into
// g_title_buffer.
const char* g_title = nullptr;
// Keeps screen_exit_handler registered with atexit at most once per process.
bool g_exit_handler_registered = false;
// Null-terminated list walked by search_drivers; use_driver_list swaps it.
const DisplayDriver* const* g_driver_list = driver_list;

// One less than the buffer, so the buffer (zeroed first) always keeps a terminating zero byte.
constexpr int kTitleLimit = 127;
constexpr std::size_t kConverterScratchSize = 2048;

//----------------------------------------------------------------------------
// Allocation and release of the screen record

void free_screen(ScreenState* screen) {
    // Accepts null, so failed creations can be handed straight here.
    if (screen == nullptr) return;
    // Arrays may be partly filled after a failed allocation; calloc left the unfilled entries
    // null, and freeing null does nothing.
    if (screen->text_cells) {
        for (int32_t page = 0; page < screen->page_count; ++page) std::free(screen->text_cells[page]);
        std::free(screen->text_cells);
    }
    if (screen->pages) {
        for (int32_t page = 0; page < screen->page_count; ++page) std::free(screen->pages[page]);
        std::free(screen->pages);
    }
    std::free(screen->palette_rgb);
    std::free(screen->colour_map);
    std::free(screen->attribute_map);
    std::free(screen->dirty_rows);
    std::free(screen->key_states);
    std::free(screen->event_queue);
    rt::lock_destroy(screen->event_lock);
    std::free(screen);
}

void close_current_screen() {
    // The driver's exit runs before the record is freed, and the screen stops being current before
    // free_screen, so nothing reaches a freed record through current_screen().
    if (ScreenState* closing = current_screen()) {
        if (closing->driver && closing->driver->exit) closing->driver->exit();
        set_current_screen(nullptr);
        free_screen(closing);
    }
    // The converters' scratch block is freed on every close, even when no screen was open.
    std::free(converter_scratch());
    set_converter_scratch(nullptr);
}

// Folds 15 into 16 and 24 into 32, each with a full-width mask; any other depth keeps its value
// with mask 2^depth - 1, e.g. 4 gives 0xF and 8 gives 0xFF.
int32_t normalised_depth(int32_t depth, uint32_t& colour_mask) {
    if (depth == 15 || depth == 16) {
        colour_mask = 0xFFFF;
        return 16;
    }
    if (depth == 24 || depth == 32) {
        colour_mask = 0xFFFFFFFF;
        return 32;
    }
    colour_mask = (1u << depth) - 1;
    return depth;
}

// Depths a caller may put in place of a mode's own depth.
bool is_replacement_depth(int32_t depth) {
    return depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32;
}

// Allocates the buffers of a new screen; false when memory runs out (the
// caller then frees what was allocated).
bool allocate_buffers(ScreenState& screen, int32_t pages) {
    // Pages have no padding: 320 x 200 at 1 byte per pixel gives 64000 bytes.
    std::size_t page_bytes = static_cast<std::size_t>(screen.height) * static_cast<std::size_t>(screen.pitch);
    screen.pages = static_cast<uint8_t**>(std::calloc(static_cast<std::size_t>(pages), sizeof(uint8_t*)));
    if (screen.pages == nullptr) return false;
    // Set before the pages are allocated, so a failure partway lets free_screen release those
    // already made.
    screen.page_count = pages;
    for (int32_t page = 0; page < pages; ++page) {
        screen.pages[page] = static_cast<uint8_t*>(std::malloc(page_bytes));
        if (screen.pages[page] == nullptr) return false;
    }
    screen.visible_buffer = screen.pages[0];
    // One mark per display row: height times scanline_size.
    std::size_t marks = static_cast<std::size_t>(screen.height) * static_cast<std::size_t>(screen.scanline_size);
    screen.dirty_rows = static_cast<uint8_t*>(std::calloc(marks, 1));
    screen.palette_rgb = static_cast<uint32_t*>(std::calloc(256, sizeof(uint32_t)));
    screen.colour_map = static_cast<uint32_t*>(std::calloc(256, sizeof(uint32_t)));
    screen.attribute_map = static_cast<uint8_t*>(std::calloc(16, 1));
    screen.key_states = static_cast<uint8_t*>(std::calloc(kKeyStateCount, 1));
    screen.event_queue = static_cast<ScreenEvent*>(std::calloc(kEventQueueSize, sizeof(ScreenEvent)));
    screen.event_lock = rt::lock_create();
    // Only the per-page pointer array; the cells themselves wait for allocate_text_cells, once the
    // text grid size is known.
    screen.text_cells = static_cast<TextCell**>(std::calloc(static_cast<std::size_t>(pages), sizeof(TextCell*)));
    return screen.dirty_rows && screen.palette_rgb && screen.colour_map && screen.attribute_map && screen.key_states &&
           screen.event_queue && screen.text_cells;
}

bool allocate_text_cells(ScreenState& screen) {
    // A floor of one cell keeps calloc from being asked for zero bytes when the grid is empty.
    std::size_t cells = static_cast<std::size_t>(screen.text_columns) * static_cast<std::size_t>(screen.text_rows);
    for (int32_t page = 0; page < screen.page_count; ++page) {
        screen.text_cells[page] =
            static_cast<TextCell*>(std::calloc(std::max<std::size_t>(cells, 1), sizeof(TextCell)));
        if (screen.text_cells[page] == nullptr) return false;
    }
    return true;
}

ScreenState* create_screen(const ModeInfo& mode, int32_t mode_number, int32_t depth_argument, int32_t pages,
                           int32_t flags) {
    // calloc leaves every field zero: flags, visible page, driver and the buffer pointers.
    auto* screen = static_cast<ScreenState*>(std::calloc(1, sizeof(ScreenState)));
    if (screen == nullptr) return nullptr;
    screen->serial = g_next_serial++;
    screen->mode_number = mode_number;
    screen->width = mode.width;
    screen->height = mode.height;
    int32_t depth = mode.depth;
    // Only mode numbers above 13 take the caller's depth; screen_res passes -1 and keeps its
    // mode's depth, which is already the requested one.
    if (mode_number > 13 && is_replacement_depth(depth_argument)) depth = depth_argument;
    // A negative flags word skips the bit tests; an OpenGL window gets at least 16 bits.
    if (flags >= 0 && (flags & SCREEN_OPENGL_WINDOW)) depth = std::max(depth, 16);
    screen->depth = normalised_depth(depth, screen->colour_mask);
    screen->mode_palette = mode.palette;
    screen->scanline_size = mode.scanline_size;
    screen->font = mode.font;
    // Rounds up: depth 4 gives 1 byte, 16 gives 2, 32 gives 4.
    screen->bytes_per_pixel = (screen->depth + 7) / 8;
    screen->pitch = screen->bytes_per_pixel * screen->width;
    if (!allocate_buffers(*screen, pages)) {
        free_screen(screen);
        return nullptr;
    }
    // SCREEN_NO_WINDOW as a whole value gives neither alpha primitives nor OpenGL.
    if (flags != SCREEN_NO_WINDOW) {
        if (flags & SCREEN_WITH_ALPHA) screen->flags |= SCREEN_ALPHA_PRIMS;
        if (flags & SCREEN_OPENGL_WINDOW) screen->flags |= SCREEN_OPENGL;
    }
    return screen;
}

//----------------------------------------------------------------------------
// Title

void take_default_title() {
    // A title set earlier is kept.
    if (g_title) return;
    std::memset(g_title_buffer, 0, sizeof g_title_buffer);
    char* name = rt::exe_file_name(g_title_buffer, kTitleLimit);
    // Cuts at the last dot, so "game.exe" becomes "game".
    if (char* dot = std::strrchr(name, '.')) *dot = '\0';
    g_title = name;
}

//----------------------------------------------------------------------------
// Driver search

// One driver, tried with the requested refresh rate and then with any rate.
bool try_driver(const DisplayDriver& driver, const ScreenState& screen, int32_t refresh_rate, int32_t flags) {
    if (driver.init == nullptr) return false;
    // The driver is asked for the display height, the pixel height times scanline_size.
    int32_t display_height = screen.height * screen.scanline_size;
    for (int32_t rate : {refresh_rate, 0}) {
        if (driver.init(g_title, screen.width, display_height, screen.depth, rate, flags) == 0) return true;
        // exit runs after every failed init, so no half-started driver is left. A requested rate
        // of 0 is simply tried twice.
        if (driver.exit) driver.exit();
    }
    return false;
}

// Walks the driver list in up to four attempts. Without a named driver: every
// driver, then every driver with full screen toggled. With one: the named
// drivers, every driver, the named drivers again, then every driver with full
// screen toggled.
const DisplayDriver* search_drivers(const ScreenState& screen, int32_t refresh_rate, int32_t flags) {
    const char* wanted = std::getenv("RIZOR");
    int attempts = wanted ? 4 : 2;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        // Only the last attempt flips the full-screen bit; the first driver whose init succeeds is
        // returned.
        if (attempt == attempts - 1) flags ^= SCREEN_FULL_SCREEN;
        bool named_only = wanted && (attempt == 0 || attempt == 2);
        for (const DisplayDriver* const* entry = g_driver_list; *entry; ++entry) {
            const DisplayDriver& driver = **entry;
            if (named_only && strcasecmp(driver.name, wanted) != 0) continue;
            if (try_driver(driver, screen, refresh_rate, flags)) return &driver;
        }
    }
    return nullptr;
}

const DisplayDriver* choose_driver(const ScreenState& screen, int32_t refresh_rate, int32_t flags) {
    // The null driver is returned without its init being run.
    if (flags == SCREEN_NO_WINDOW) return &null_driver;
    const char* wanted = std::getenv("RIZOR");
    if (wanted && strcasecmp(wanted, "null") == 0) return &null_driver;
    return search_drivers(screen, refresh_rate, flags);
}

//----------------------------------------------------------------------------
// Opening

void clear_pages_and_cells(ScreenState& screen, DrawContext& context) {
    // The bracket is held for both the cell and the pixel clears.
    DrawBracket bracket;  // the driver's thread may already be presenting
    // A space in the context's current colours.
    TextCell blank{32, context.fg_colour, context.bg_colour};
    // Only the work page's cells are blanked; the other pages keep the zeroed cells from calloc.
    TextCell* cells = screen.text_cells[context.work_page];
    std::fill_n(cells, static_cast<std::size_t>(screen.text_columns) * static_cast<std::size_t>(screen.text_rows),
                blank);
    for (int32_t page = 0; page < screen.page_count; ++page) {
        for (int32_t y = 0; y < screen.height; ++y) {
            uint8_t* row = screen.pages[page] + static_cast<std::ptrdiff_t>(y) * screen.pitch;
            // Every row of every page is filled with the background colour through the context's
            // span fill.
            context.fill_span(row, context.bg_colour, context.view.width);
        }
    }
}

void register_exit_handler() {
    if (g_exit_handler_registered) return;
    g_exit_handler_registered = true;
    std::atexit(screen_exit_handler);
}

// Step common to every opening and closing: the text view follows the grid.
int32_t finish_opening(int32_t flags) {
    // The exit close leaves the text view alone; otherwise it is set, with true only while a
    // screen is open.
    if (flags != SCREEN_EXIT_CLOSE) rt::set_text_view(0, 0, current_screen() != nullptr);
    return rt::set_error(0);
}

int32_t close_and_restore_console(int32_t flags) {
    // Resets every runtime hook to its default-constructed value.
    rt::hooks() = rt::RuntimeHooks{};
    if (flags != SCREEN_EXIT_CLOSE) {
        // Back to an 80 by 25 text grid, cleared.
        rt::set_text_grid(80, 25);
        rt::clear_text(0);
    }
    rt::mark_text_view_unset();
    return finish_opening(flags);
}

// A failed opening leaves no screen and the hooks zeroed, like the close at exit.
int32_t abandon_opening(ScreenState* screen) {
    // The failed record is freed directly, so it must not still be current: open_screen clears
    // current before calling here after a driver failure, or close_current_screen would free it a
    // second time.
    free_screen(screen);
    close_current_screen();  // nothing is open any more; this frees the converters' block
    close_and_restore_console(SCREEN_EXIT_CLOSE);
    return rt::set_error(1);
}

int32_t open_screen(const ModeInfo* mode, int32_t mode_number, int32_t depth_argument, int32_t pages,
                    int32_t refresh_rate, int32_t flags) {
    // Fewer than one page is raised to one.
    if (pages < 1) pages = 1;
    // A shaped window always gets no mode switch and no frame.
    if (flags >= 0 && (flags & SCREEN_SHAPED)) flags |= SCREEN_NO_SWITCH | SCREEN_NO_FRAME;
    close_current_screen();
    // A null mode or a zero width is a close request; the console is restored instead.
    if (mode == nullptr || mode->width == 0) return close_and_restore_console(flags);

    install_graphics_hooks();
    ScreenState* screen = create_screen(*mode, mode_number, depth_argument, pages, flags);
    if (screen == nullptr) return abandon_opening(nullptr);
    screen->text_columns = mode->text_columns;
    screen->text_rows = mode->text_rows;
    if (!allocate_text_cells(*screen)) return abandon_opening(screen);
    // Current before a driver starts: its window thread reads the record from
    // its first pass (and stores the display's refresh rate in it), and what
    // is settled here (HAS_MMX among the flags) is written before that thread
    // exists.
    set_current_screen(screen);
    set_converter_scratch(static_cast<uint8_t*>(std::malloc(kConverterScratchSize)));
    // Runs while the record is current, so HAS_MMX can be set on it before a driver thread reads
    // the flags.
    select_depth_routines(screen->bytes_per_pixel);
    decode_builtin_data();
    take_default_title();

    const DisplayDriver* driver = choose_driver(*screen, refresh_rate, flags);
    if (driver == nullptr) {
        set_current_screen(nullptr);  // every driver tried has ended its thread
        return abandon_opening(screen);
    }
    screen->driver = driver;
    set_palette_colour(-1, 0, 0, 0);
    // The drawing context is fetched only once a driver is running, then used to clear every page.
    DrawContext& context = select_screen_unblended();
    clear_pages_and_cells(*screen, context);
    register_exit_handler();
    return finish_opening(flags);
}

// Accepts depths 1 to 32 whose bit, at position depth - 1, is set in the mask; the range test
// keeps the shift within 0 to 31.
bool valid_screen_res_depth(int32_t depth) { return depth >= 1 && depth <= 32 && (0x8080C08Bu >> (depth - 1) & 1); }

void reset_print_column() { console::output().column = 0; }

bool page_exists(const ScreenState& screen, int32_t page) { return page >= 0 && page < screen.page_count; }

// The part of the view that lies on the screen.
ViewRect view_on_screen(const ViewRect& view, const ScreenState& screen) {
    // Corners are clamped to the screen; the far edges are computed in 64 bits so x + width cannot
    // overflow. A view at x = -10, width 50, on a 320-wide screen gives left 0, width 40; a view
    // starting past the edge gives width 0.
    int32_t left = std::clamp(view.x, 0, screen.width);
    int32_t top = std::clamp(view.y, 0, screen.height);
    int64_t right = std::clamp<int64_t>(int64_t{view.x} + view.width, left, screen.width);
    int64_t bottom = std::clamp<int64_t>(int64_t{view.y} + view.height, top, screen.height);
    return {left, top, static_cast<int32_t>(right - left), static_cast<int32_t>(bottom - top)};
}

// Copies the view's rows at the same offsets from one page to the other through the table's byte
// copy; the text cells are copied whole, whatever the view.
void copy_page_contents(ScreenState& screen, const ViewRect& view, int32_t source, int32_t target) {
    const PixelRoutines& routines = pixel_routines();
    std::size_t offset_x = static_cast<std::size_t>(view.x) * static_cast<std::size_t>(screen.bytes_per_pixel);
    std::size_t bytes = static_cast<std::size_t>(view.width) * static_cast<std::size_t>(screen.bytes_per_pixel);
    for (int32_t y = view.y; y < view.y + view.height; ++y) {
        std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(screen.pitch) + offset_x;
        routines.mem_copy(screen.pages[target] + row, screen.pages[source] + row, bytes);
    }
    std::size_t cells = static_cast<std::size_t>(screen.text_columns) * static_cast<std::size_t>(screen.text_rows);
    std::copy_n(screen.text_cells[source], cells, screen.text_cells[target]);
}

}  // namespace

//----------------------------------------------------------------------------
// Public operations

void screen_res(int32_t width, int32_t height, int32_t depth, int32_t pages, int32_t flags, int32_t refresh_rate) {
    // Sizes beyond 16 bits do not fit the mode record; rejecting them keeps a
    // truncated width of 0 from turning the call into a silent close.
    if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF || !valid_screen_res_depth(depth)) {
        rt::set_error(1);
        return;
    }
    // The text grid comes from the 8x8 font, e.g. 640 x 480 gives 80 columns and 60 rows.
    ModeInfo mode{static_cast<uint16_t>(width),
                  static_cast<uint16_t>(height),
                  static_cast<uint8_t>(depth),
                  1,
                  &palette_256,
                  &font_8x8,
                  width / font_8x8.glyph_width,
                  height / font_8x8.glyph_height};
    // The print column resets only when the opening succeeds.
    if (open_screen(&mode, -1, depth, pages, refresh_rate, flags) == 0) reset_print_column();
}

int32_t screen_mode(int32_t mode, int32_t depth, int32_t pages, int32_t flags, int32_t refresh_rate) {
    // Mode 0 is a close; modes 1 to kModeCount index mode_table from zero.
    if (mode < 0 || mode > kModeCount) return rt::set_error(1);
    const ModeInfo* record = mode == 0 ? nullptr : &mode_table[mode - 1];
    // Table entries with width 0 are rejected rather than treated as a close.
    if (record && record->width == 0) return rt::set_error(1);
    int32_t result = open_screen(record, mode, depth, pages, refresh_rate, flags);
    if (result == 0) reset_print_column();
    return result;
}

int32_t screen_mode_pages(int32_t mode, int32_t work_page, int32_t visible_page) {
    int32_t result = screen_mode(mode, 0, 0, 0, 0);
    // Pages are selected only when one of them is nonzero, since the opening already leaves page 0
    // in use.
    if (result == 0 && (work_page != 0 || visible_page != 0)) rt::select_pages(work_page, visible_page);
    return result;
}

int32_t screen_close() { return screen_mode(0, 0, 0, 0, 0); }

void screen_exit_handler() {
    // At process exit, and only when a screen is open; SCREEN_EXIT_CLOSE keeps the text grid and
    // view as they are.
    if (current_screen()) open_screen(nullptr, 0, 0, 0, 0, SCREEN_EXIT_CLOSE);
}

uint8_t* screen_pointer() {
    ScreenState* screen = current_screen();
    if (screen == nullptr) return nullptr;
    // Makes the screen the drawing target, then hands out its work page's buffer.
    DrawContext& context = select_screen_unblended();
    return screen->pages[context.work_page];
}

void* window_handle() {
    // Only the window drivers have a window; none is open with the null driver.
    return window_layer::open_window_handle();
}

void set_screen_title(const char* title) {
    std::memset(g_title_buffer, 0, sizeof g_title_buffer);
    // A null title leaves an empty string.
    if (title) std::strncpy(g_title_buffer, title, kTitleLimit);
    g_title = g_title_buffer;
    ScreenState* screen = current_screen();
    if (screen && screen->driver->set_window_title) screen->driver->set_window_title(g_title_buffer);
}

const char* screen_title() { return g_title; }

int32_t page_select(int32_t work_page, int32_t visible_page) {
    ScreenState* screen = current_screen();
    if (screen == nullptr) return 0;
    DrawContext& context = select_screen_unblended();
    // Packs the old pages as work + 256 * visible, e.g. work 1 and visible 2 give 513.
    int32_t previous = context.work_page + 256 * screen->visible_page;
    // Both negative resets both to page 0; a single out-of-range page is simply left as it was.
    if (work_page < 0 && visible_page < 0) work_page = visible_page = 0;
    if (page_exists(*screen, work_page)) {
        context.work_page = work_page;
        point_rows_at_work_page(context);
    }
    if (page_exists(*screen, visible_page) && visible_page != screen->visible_page) {
        DrawBracket bracket;
        screen->visible_page = visible_page;
        screen->visible_buffer = screen->pages[visible_page];
        // Marks the first height rows dirty so the new page is presented in full.
        std::memset(screen->dirty_rows, 1, static_cast<std::size_t>(screen->height));
    }
    return previous;
}

int32_t page_copy(int32_t source_page, int32_t target_page) {
    ScreenState* screen = current_screen();
    if (screen == nullptr) return rt::set_error(1);
    DrawContext& context = get_draw_context();
    select_screen_target(context);
    // Negative source means the work page; negative target means the visible page.
    if (source_page < 0) source_page = context.work_page;
    if (target_page < 0) target_page = screen->visible_page;
    if (source_page >= screen->page_count || target_page >= screen->page_count) return rt::set_error(1);
    // Drivers with their own flip do only the flip and an event poll; no pixels are copied.
    if (screen->driver->flip) {
        screen->driver->flip();
        if (screen->driver->poll_events) screen->driver->poll_events();
        return rt::set_error(0);
    }
    if (source_page == target_page) return rt::set_error(0);
    ViewRect view = view_on_screen(context.view, *screen);
    // Copying onto the visible page of an unlocked screen runs inside a bracket, and the copied
    // rows are marked for presentation.
    if (target_page == screen->visible_page && !(screen->flags & SCREEN_LOCKED)) {
        DrawBracket bracket;
        copy_page_contents(*screen, view, source_page, target_page);
        bracket.mark_rows(screen->pages[target_page], view.y, view.y + view.height - 1);
    } else {
        copy_page_contents(*screen, view, source_page, target_page);
    }
    return rt::set_error(0);
}

// Null restores the built-in list; the list in use before is returned either way.
const DisplayDriver* const* use_driver_list(const DisplayDriver* const* list) {
    const DisplayDriver* const* previous = g_driver_list;
    g_driver_list = list ? list : driver_list;
    return previous;
}

}  // namespace gfx
