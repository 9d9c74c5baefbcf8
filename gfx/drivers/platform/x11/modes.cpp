/*
 * Lists, reads, sets and restores the screen's display mode through RandR's screen configuration,
 * and treats the screen's own size as the single mode when there is no configuration. Each public
 * entry opens a Session and works only on its live Connection, while ScreenConfig fetches a fresh
 * configuration for each use and frees it at scope end. set_mode picks an entry from list_modes
 * with choose_mode, saves the first mode it replaces into c.modes and marks it changed so that
 * restore_mode can put it back. Both of them report the new size to the core through the session,
 * and only when it differs from the last size reported.
 */
#include "gfx/drivers/platform/x11/modes.h"

#include <vector>

namespace platform::x11 {

namespace {

// The screen's configuration as RandR reports it, freed at scope end.
class ScreenConfig {
public:
    // config_ stays null when c.randr is false or the query returns null, and callers read null as
    // "the screen's own size is the only mode".
    explicit ScreenConfig(const Connection& c)
        : c_(c), config_(c.randr ? c.x->XRRGetScreenInfo(c.display, c.root) : nullptr) {}
    ~ScreenConfig() {
        if (config_ != nullptr) c_.x->XRRFreeScreenConfigInfo(config_);
    }
    // Copying is deleted because two copies would both free the same configuration in their
    // destructors.
    ScreenConfig(const ScreenConfig&) = delete;
    ScreenConfig& operator=(const ScreenConfig&) = delete;
    XRRScreenConfiguration* get() const { return config_; }

private:
    const Connection& c_;
    XRRScreenConfiguration* config_;
};

// Pairs a mode with the RandR size index and rate needed to set it; a rate of 0 means the size
// listed no rates.
struct ModeEntry {
    DisplayMode mode;
    int size_index = 0;
    short rate = 0;
};

DisplayMode screen_as_mode(const Connection& c) {
    DisplayMode mode;
    mode.width = DisplayWidth(c.display, c.screen);
    mode.height = DisplayHeight(c.display, c.screen);
    mode.bits_per_pixel = c.desktop_format.bits_per_pixel;
    return mode;
}

// Every size with each of its rates; a size without rates is one mode of
// unknown rate.
std::vector<ModeEntry> list_modes(const Connection& c, const ScreenConfig& config) {
    std::vector<ModeEntry> entries;
    if (config.get() == nullptr) {
        entries.push_back({screen_as_mode(c), 0, 0});
        return entries;
    }
    int size_count = 0;
    const XRRScreenSize* sizes = c.x->XRRConfigSizes(config.get(), &size_count);
    for (int s = 0; s < size_count; ++s) {
        int rate_count = 0;
        const short* rates = c.x->XRRConfigRates(config.get(), s, &rate_count);
        // refresh_hz starts at 0, so a size without rates yields one mode of unknown rate;
        // otherwise the loop overwrites it for each rate.
        DisplayMode mode{sizes[s].width, sizes[s].height, c.desktop_format.bits_per_pixel, 0};
        if (rate_count <= 0) entries.push_back({mode, s, 0});
        for (int r = 0; r < rate_count; ++r) {
            mode.refresh_hz = rates[r];
            entries.push_back({mode, s, rates[r]});
        }
    }
    return entries;
}

// The entry to set for a request (fields of 0 keep the current value): the
// requested rate, else the current one when the size stays, else the first.
const ModeEntry* choose_mode(const std::vector<ModeEntry>& entries, const DisplayMode& wanted,
                             const DisplayMode& current) {
    const int32_t width = wanted.width != 0 ? wanted.width : current.width;
    const int32_t height = wanted.height != 0 ? wanted.height : current.height;
    const bool same_size = width == current.width && height == current.height;
    // Example: current 1920x1080 at 60 and wanted 0x0 at 0 keep the size, so rate becomes 60 and
    // the first entry of that size at 60 Hz or of unknown rate wins. Wanted 1280x1024 at 0 changes
    // the size, so rate is 0 and the first entry of that size is returned.
    const int32_t rate = wanted.refresh_hz != 0 ? wanted.refresh_hz : (same_size ? current.refresh_hz : 0);
    const ModeEntry* first_of_size = nullptr;
    for (const ModeEntry& entry : entries) {
        if (entry.mode.width != width || entry.mode.height != height) continue;
        if (first_of_size == nullptr) first_of_size = &entry;
        // An entry of unknown rate (0) matches any asked rate, since its size offers nothing more
        // precise.
        if (rate == 0 || entry.mode.refresh_hz == rate || entry.mode.refresh_hz == 0) return &entry;
    }
    // Without a rate asked for, a size is enough.
    return wanted.refresh_hz == 0 ? first_of_size : nullptr;
}

bool apply_configuration(Connection& c, int size_index, Rotation rotation, short rate) {
    ScreenConfig config(c);
    if (config.get() == nullptr) return false;
    const Status status =
        c.x->XRRSetScreenConfigAndRate(c.display, config.get(), c.root, size_index, rotation, rate, CurrentTime);
    // XSync makes the server process the request, so an error or a lost connection shows up before
    // the result is returned.
    c.x->XSync(c.display, False);
    return status == RRSetConfigSuccess && !connection_lost();
}

void save_original_mode(Connection& c, const ScreenConfig& config) {
    // Only the first change is saved, so repeated set_mode calls still restore the mode that was
    // in use before any of them.
    if (c.modes.saved) return;
    Rotation rotation = 0;
    c.modes.original_size = c.x->XRRConfigCurrentConfiguration(config.get(), &rotation);
    c.modes.original_rotation = rotation;
    c.modes.original_rate = c.x->XRRConfigCurrentRate(config.get());
    c.modes.saved = true;
}

}  // namespace

bool current_display_mode(const Connection& c, DisplayMode* mode) {
    ScreenConfig config(c);
    *mode = screen_as_mode(c);
    if (config.get() == nullptr) return true;
    Rotation rotation = 0;
    const SizeID size = c.x->XRRConfigCurrentConfiguration(config.get(), &rotation);
    int size_count = 0;
    const XRRScreenSize* sizes = c.x->XRRConfigSizes(config.get(), &size_count);
    // The size index is checked against the count before indexing; otherwise the screen's own
    // width and height are kept.
    if (size < size_count) {
        mode->width = sizes[size].width;
        mode->height = sizes[size].height;
    }
    mode->refresh_hz = c.x->XRRConfigCurrentRate(config.get());
    return true;
}

void report_display_change(Session& session, Connection& c, int32_t width, int32_t height) {
    const int32_t bits = c.desktop_format.bits_per_pixel;
    // A size already reported is not reported again, so setting or restoring the same mode
    // notifies the core only once.
    if (c.reported_display == std::array<int32_t, 3>{width, height, bits}) return;
    c.reported_display = {width, height, bits};
    session.report([width, height, bits] { core::display_changed(width, height, bits); });
}

void restore_display_mode(Connection& c) {
    if (!c.modes.changed) return;
    // The flag is cleared first, so whatever the outcome, a later restore does nothing until
    // set_mode changes the mode again.
    c.modes.changed = false;
    apply_configuration(c, c.modes.original_size, c.modes.original_rotation, c.modes.original_rate);
}

bool enum_mode(int32_t index, DisplayMode* mode) {
    Session session;
    Connection* c = session.live();
    if (c == nullptr || mode == nullptr || index < 0) return false;
    // The ScreenConfig temporary lives to the end of the full expression, so its configuration is
    // freed right after the listing.
    const std::vector<ModeEntry> entries = list_modes(*c, ScreenConfig(*c));
    if (static_cast<std::size_t>(index) >= entries.size()) return false;
    *mode = entries[static_cast<std::size_t>(index)].mode;
    return true;
}

bool current_mode(DisplayMode* mode) {
    Session session;
    Connection* c = session.live();
    return c != nullptr && mode != nullptr && current_display_mode(*c, mode);
}

LONG set_mode(const DisplayMode& mode, bool test_only) {
    Session session;
    Connection* c = session.live();
    if (c == nullptr) return DISP_CHANGE_FAILED;
    if (mode.bits_per_pixel != 0 && mode.bits_per_pixel != c->desktop_format.bits_per_pixel) {
        return DISP_CHANGE_BADMODE;  // X keeps the depth the server started with
    }
    DisplayMode current;
    current_display_mode(*c, &current);
    ScreenConfig config(*c);
    const std::vector<ModeEntry> entries = list_modes(*c, config);
    const ModeEntry* entry = choose_mode(entries, mode, current);
    if (entry == nullptr) return DISP_CHANGE_BADMODE;
    if (test_only) return DISP_CHANGE_SUCCESSFUL;
    if (config.get() == nullptr) return DISP_CHANGE_SUCCESSFUL;  // the only mode is the one in use
    save_original_mode(*c, config);
    Rotation rotation = 0;
    // The rotation is read from the current configuration so that the change keeps the screen's
    // present orientation.
    c->x->XRRConfigCurrentConfiguration(config.get(), &rotation);
    if (!apply_configuration(*c, entry->size_index, rotation, entry->rate)) return DISP_CHANGE_FAILED;
    c->modes.changed = true;
    report_display_change(session, *c, entry->mode.width, entry->mode.height);
    return DISP_CHANGE_SUCCESSFUL;
}

void restore_mode() {
    Session session;
    Connection* c = session.live();
    if (c == nullptr || !c->modes.changed) return;
    restore_display_mode(*c);
    int size_count = 0;
    ScreenConfig config(*c);
    // Sizes are read again after the restore, and the saved size index is checked against them
    // before it is used to report the restored size.
    const XRRScreenSize* sizes = config.get() != nullptr ? c->x->XRRConfigSizes(config.get(), &size_count) : nullptr;
    if (sizes != nullptr && c->modes.original_size < size_count) {
        report_display_change(session, *c, sizes[c->modes.original_size].width, sizes[c->modes.original_size].height);
    }
}

}  // namespace platform::x11
