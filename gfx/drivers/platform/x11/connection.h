// The x11 backend's connection to the X server and the state it keeps about
// its windows, behind one lock.
//
// Every Xlib call of the backend is made with the display lock held, so one
// thread at a time uses the display (events are read by whichever thread
// pumps, one at a time too). The core's services are never
// called with the lock held, because they may call the backend back: a
// Session collects them as reports and delivers them, in order, once it has
// left the lock.
//
// A lost connection (the server went away) is noticed by Xlib's fatal-error
// handler, which only marks it; from then on no X call is made, the next
// event pump tells every window to close (WM_CLOSE), and the slots report
// failure until the core disconnects.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

#include "gfx/drivers/platform/backend.h"
#include "gfx/drivers/platform/x11/pixels.h"
#include "gfx/drivers/platform/x11/xlib.h"

namespace platform::x11 {

// The backend's NativeWindow is the X window id itself.
static_assert(std::is_same_v<NativeWindow, Window>);

struct Atoms {
    Atom wm_protocols = 0, wm_delete_window = 0, wm_state = 0, wm_screen_selection = 0;
    Atom utf8_string = 0, net_wm_name = 0, net_wm_state = 0, net_wm_state_above = 0;
    Atom net_wm_state_fullscreen = 0, net_active_window = 0, net_supporting_wm_check = 0;
    Atom motif_wm_hints = 0;
};

// The X image a window's pixels are converted into before they go to the
// server, in shared memory when the server can read it there.
struct WindowImage {
    XImage* image = nullptr;
    XShmSegmentInfo segment{};
    bool shared = false;
};

// The colour key of a layered window: what the client area shows, as the
// key compares (0x00RRGGBB, or indices on an 8-bit desktop), and the shape
// last given to the server.
struct ColourKey {
    bool enabled = false;
    uint32_t key = 0;
    std::vector<uint32_t> shown;  // client width * height; kUnknownPixel where nothing was presented
    std::vector<XRectangle> shape;
    bool shape_set = false;
};

// A value no presented pixel has, so pixels never presented stay opaque.
inline constexpr uint32_t kUnknownPixel = 0xFF000000;

struct WindowData {
    HWND handle = nullptr;
    Window id = 0;
    DWORD style = 0, ex_style = 0;
    RECT client{};           // the client area in desktop pixels, as the core last heard of it
    RECT requested{};        // the client area the core last asked for
    Window frame = 0;        // the window manager's frame around it, 0 when its parent is the root
    bool mapped = false;     // the server has it mapped
    bool minimized = false;  // shown iconified, as reported to the core
    bool topmost = false;
    bool full_screen = false;
    bool take_focus_when_mapped = false;  // without a window manager nobody else gives it
    bool cursor_hidden = false;
    Colormap colormap = 0;  // a private one on 8-bit desktops, else 0
    WindowImage image;
    ColormapMatcher matcher;  // what the private colormap holds
    ColourKey colour_key;
};

// Pointer confinement (ClipCursor) and capture (SetCapture), which X serves
// with one pointer grab.
struct PointerState {
    bool clipped = false;
    RECT clip{};
    Window clip_owner = 0;   // our window whose client area `clip` is, or 0
    Window clip_window = 0;  // an input-only window covering `clip` when there is no owner
    Window capture = 0;
    bool grab_active = false;
    bool grab_wanted = false;  // a grab the server refused (window not viewable yet): retried on map
};

struct ModeState {
    bool saved = false;  // the original configuration below is known
    SizeID original_size = 0;
    Rotation original_rotation = 0;
    short original_rate = 0;
    bool changed = false;  // a mode of ours is set
};

struct Connection {
    const Xlib* x = nullptr;
    Display* display = nullptr;
    int screen = 0;
    Window root = 0;
    Visual* visual = nullptr;
    int depth = 0;
    ImageFormat format;
    ChannelPacker packer{ImageFormat{}};
    DesktopInfo desktop_format;  // bits per pixel and masks as the core is told them
    Atoms atoms;
    bool window_manager = false;
    bool shared_memory = false;
    bool shape = false;
    bool randr = false;
    int randr_event_base = 0;
    bool detectable_repeat = false;
    bool altgr_down = false;          // a right Alt that the layout makes AltGr is held
    bool focus_loss_pending = false;  // our windows lost the focus in the events being read
    GC gc = nullptr;
    Cursor invisible_cursor = 0, arrow_cursor = 0;
    std::map<Window, std::unique_ptr<WindowData>> windows;
    PointerState pointer;
    ModeState modes;
    std::array<int32_t, 3> reported_display{};  // width, height, bits of the last WM_DISPLAYCHANGE
    bool close_reported = false;

    // Our window of this id (NativeWindow and Window are both X ids), or null.
    WindowData* find(Window id) const;
    void flush() const { x->XFlush(display); }
};

// The display lock and the core reports made while it was held. A slot opens
// one Session for its whole call.
class Session {
public:
    Session();
    // Leaves the lock, then delivers the reports in the order they were made.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The connection when there is one and it is alive; null otherwise.
    Connection* live() const;
    // A core service to call once the lock is left.
    void report(std::function<void()> delivery) { reports_.push_back(std::move(delivery)); }
    // The connection even when it was lost (for the clean-up after a loss).
    Connection* any() const;

private:
    std::unique_lock<std::mutex> lock_;
    std::vector<std::function<void()>> reports_;
};

// Catches the protocol errors of the requests made while it lives and keeps
// them from being noted on stderr: for requests that may fail by design.
// One at a time (they do not nest).
class ErrorTrap {
public:
    explicit ErrorTrap(const Connection& c);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;
    // Waits for the server to answer everything sent so far; true when one of
    // the requests since the trap was set failed.
    bool failed();

private:
    const Connection& c_;
};

// The connection slots.
bool connect();
void disconnect();
bool desktop_info(DesktopInfo* info);

// Reads a 32-bit property of a window (longs as Xlib hands them); empty when
// it is not there or has another type or format.
std::vector<unsigned long> read_property(const Connection& c, Window window, Atom property, Atom type);

// Whether the connection was lost; set from Xlib's fatal-error handler.
bool connection_lost();

}  // namespace platform::x11
