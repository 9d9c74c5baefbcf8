#include "gfx/drivers/platform/x11/connection.h"

#include <poll.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <X11/Xatom.h>
#include <X11/cursorfont.h>
#include <sys/socket.h>

#include "gfx/drivers/platform/ddraw.h"
#include "gfx/drivers/platform/x11/layout.h"
#include "gfx/drivers/platform/x11/modes.h"
#include "gfx/drivers/platform/x11/windows.h"

namespace platform::x11 {

namespace {

std::mutex g_display_mutex;
// Guarded by g_display_mutex. Never destroyed: a program that exits with
// the connection open leaves it to the system, as Xlib's own memory is.
std::unique_ptr<Connection>& g_connection = *new std::unique_ptr<Connection>;

// Read by Xlib's error handlers, which run on whichever thread made the call.
std::atomic<Display*> g_display{nullptr};
std::atomic<bool> g_lost{false};
// The serial of the first request an ErrorTrap covers (0: no trap), and
// whether one of its requests failed. Only one thread makes X calls at a
// time (the display lock), so one trap at a time is all there is.
std::atomic<unsigned long> g_trap_first_serial{0};
std::atomic<bool> g_trapped_error{false};

//----------------------------------------------------------------------------
// Error handlers

// A protocol error (a request the server refused) is never fatal to the
// layer: each request that may fail by design is checked where it is made,
// and anything else is noted once on stderr and otherwise ignored.
int note_protocol_error(Display*, XErrorEvent* error) {
    const unsigned long first = g_trap_first_serial.load();
    if (first != 0 && error->serial >= first) {
        g_trapped_error.store(true);
        return 0;
    }
    std::fprintf(stderr, "rizor: X protocol error %d (request %d.%d, resource 0x%lx) ignored\n", error->error_code,
                 error->request_code, error->minor_code, error->resourceid);
    return 0;
}

// Called when the connection breaks. It only marks the loss: the layer stops
// using the connection and closes its windows at the next event pump.
int note_connection_lost(Display* display) {
    if (display == g_display.load() && !g_lost.exchange(true)) {
        std::fprintf(stderr, "rizor: the connection to the X server was lost\n");
    }
    return 0;
}

// Returning from here is what keeps Xlib from ending the process after a
// fatal error (libX11 1.7 and later); the calls that were running return.
void keep_running_after_loss(Display*, void*) {}

void install_error_handlers(const Xlib& x) {
    static std::once_flag once;
    std::call_once(once, [&x] {
        x.XSetErrorHandler(note_protocol_error);
        x.XSetIOErrorHandler(note_connection_lost);
    });
}

// Without XSetIOErrorExitHandler Xlib ends the process once it meets a
// broken connection itself. The layer then looks first: a socket whose peer
// has closed reads as end-of-file before Xlib does anything with it.
bool peer_has_hung_up(int fd) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return false;
    if ((p.revents & (POLLHUP | POLLERR)) != 0) return true;
    char byte = 0;
    return (p.revents & POLLIN) != 0 && recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

//----------------------------------------------------------------------------
// The screen

int pixmap_bits_for_depth(const Connection& c, int depth) {
    int count = 0;
    XPixmapFormatValues* formats = c.x->XListPixmapFormats(c.display, &count);
    int bits = 0;
    for (int i = 0; i < count; ++i) {
        if (formats[i].depth == depth) bits = formats[i].bits_per_pixel;
    }
    if (formats != nullptr) c.x->XFree(formats);
    return bits;
}

// What the core is told of the desktop's pixels: X's depth 24 in 32-bit
// pixels is Windows' 32 bits per pixel, and depth 15 stays 15.
DesktopInfo desktop_format_of(const ImageFormat& format, int depth) {
    DesktopInfo info;
    info.bits_per_pixel = format.indexed ? 8 : (depth == 15 ? 15 : format.bits_per_pixel);
    if (!format.indexed) {
        info.red_mask = format.red_mask;
        info.green_mask = format.green_mask;
        info.blue_mask = format.blue_mask;
    }
    return info;
}

// The default visual, if the backend can draw into it: TrueColor (or
// DirectColor) at 16, 24 or 32 bits per pixel, or an 8-bit colormap visual.
bool read_visual(Connection& c) {
    c.visual = DefaultVisual(c.display, c.screen);
    c.depth = DefaultDepth(c.display, c.screen);
    const int bits = pixmap_bits_for_depth(c, c.depth);
    ImageFormat format;
    format.bits_per_pixel = bits;
    format.msb_first = ImageByteOrder(c.display) == MSBFirst;
    const int visual_class = c.visual->c_class;
    if (visual_class == TrueColor || visual_class == DirectColor) {
        if (bits != 16 && bits != 24 && bits != 32) return false;
        format.red_mask = static_cast<uint32_t>(c.visual->red_mask);
        format.green_mask = static_cast<uint32_t>(c.visual->green_mask);
        format.blue_mask = static_cast<uint32_t>(c.visual->blue_mask);
    } else if (visual_class == PseudoColor || visual_class == GrayScale) {
        // Colormaps the backend can fill with a program's palette.
        if (c.depth != 8 || bits != 8) return false;
        format.indexed = true;
    } else {
        return false;
    }
    c.format = format;
    c.packer = ChannelPacker(format);
    c.desktop_format = desktop_format_of(format, c.depth);
    return true;
}

void intern_atoms(Connection& c) {
    auto intern = [&c](const char* name) { return c.x->XInternAtom(c.display, name, False); };
    Atoms& a = c.atoms;
    a.wm_protocols = intern("WM_PROTOCOLS");
    a.wm_delete_window = intern("WM_DELETE_WINDOW");
    a.wm_state = intern("WM_STATE");
    a.wm_screen_selection = intern(("WM_S" + std::to_string(c.screen)).c_str());
    a.utf8_string = intern("UTF8_STRING");
    a.net_wm_name = intern("_NET_WM_NAME");
    a.net_wm_state = intern("_NET_WM_STATE");
    a.net_wm_state_above = intern("_NET_WM_STATE_ABOVE");
    a.net_wm_state_fullscreen = intern("_NET_WM_STATE_FULLSCREEN");
    a.net_active_window = intern("_NET_ACTIVE_WINDOW");
    a.net_supporting_wm_check = intern("_NET_SUPPORTING_WM_CHECK");
    a.motif_wm_hints = intern("_MOTIF_WM_HINTS");
}

// A window manager owns the WM_Sn selection (ICCCM); those that follow the
// extended hints also name a check window on the root.
bool window_manager_running(const Connection& c) {
    if (c.x->XGetSelectionOwner(c.display, c.atoms.wm_screen_selection) != None) return true;
    return !read_property(c, c.root, c.atoms.net_supporting_wm_check, XA_WINDOW).empty();
}

bool shared_memory_wanted() {
    const char* setting = std::getenv("RIZOR_X11_SHM");  // "0": plain XPutImage, for comparisons
    return setting == nullptr || std::strcmp(setting, "0") != 0;
}

void probe_extensions(Connection& c) {
    const Xlib& x = *c.x;
    c.shared_memory = x.has_shm && shared_memory_wanted() && x.XShmQueryExtension(c.display) != False;
    int event_base = 0, error_base = 0;
    c.shape = x.has_shape && x.XShapeQueryExtension(c.display, &event_base, &error_base) != False;
    if (x.has_randr && x.XRRQueryExtension(c.display, &event_base, &error_base) != False) {
        c.randr = true;
        c.randr_event_base = event_base;
        x.XRRSelectInput(c.display, c.root, RRScreenChangeNotifyMask);
    }
    // Held keys then repeat as presses alone, without a release between
    // them, so a repeat is told from a new press as Windows tells it.
    Bool supported = False;
    x.XkbSetDetectableAutoRepeat(c.display, True, &supported);
    c.detectable_repeat = supported != False;
}

void create_cursors(Connection& c) {
    const char empty = 0;
    Pixmap blank = c.x->XCreateBitmapFromData(c.display, c.root, &empty, 1, 1);
    XColor black{};
    c.invisible_cursor = c.x->XCreatePixmapCursor(c.display, blank, blank, &black, &black, 0, 0);
    c.x->XFreePixmap(c.display, blank);
    c.arrow_cursor = c.x->XCreateFontCursor(c.display, XC_left_ptr);
}

// Opens the display named by DISPLAY and reads what the backend needs of it;
// null when there is no server or its screen cannot be served.
std::unique_ptr<Connection> open_connection(const Xlib& x) {
    Display* display = x.XOpenDisplay(nullptr);
    if (display == nullptr) return nullptr;
    auto c = std::make_unique<Connection>();
    c->x = &x;
    c->display = display;
    if (x.XSetIOErrorExitHandler != nullptr) x.XSetIOErrorExitHandler(display, keep_running_after_loss, nullptr);
    c->screen = DefaultScreen(display);
    c->root = RootWindow(display, c->screen);
    if (!read_visual(*c)) {
        x.XCloseDisplay(display);
        return nullptr;
    }
    intern_atoms(*c);
    c->window_manager = window_manager_running(*c);
    probe_extensions(*c);
    c->gc = x.XCreateGC(display, c->root, 0, nullptr);
    create_cursors(*c);
    x.XSync(display, False);
    return c;
}

}  // namespace

//----------------------------------------------------------------------------

WindowData* Connection::find(Window id) const {
    auto it = windows.find(id);
    return it == windows.end() ? nullptr : it->second.get();
}

Session::Session() : lock_(g_display_mutex) {}

Session::~Session() {
    lock_.unlock();
    for (auto& delivery : reports_) delivery();
}

Connection* Session::any() const { return g_connection.get(); }

Connection* Session::live() const {
    Connection* c = g_connection.get();
    if (c == nullptr || g_lost.load()) return nullptr;
    if (c->x->XSetIOErrorExitHandler == nullptr && peer_has_hung_up(ConnectionNumber(c->display))) {
        note_connection_lost(c->display);
        return nullptr;
    }
    return c;
}

ErrorTrap::ErrorTrap(const Connection& c) : c_(c) {
    g_trapped_error.store(false);
    g_trap_first_serial.store(NextRequest(c.display));
}

ErrorTrap::~ErrorTrap() { g_trap_first_serial.store(0); }

bool ErrorTrap::failed() {
    c_.x->XSync(c_.display, False);
    return g_trapped_error.load() || g_lost.load();
}

bool connection_lost() { return g_lost.load(); }

std::vector<unsigned long> read_property(const Connection& c, Window window, Atom property, Atom type) {
    Atom actual_type = None;
    int actual_format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;
    const int status = c.x->XGetWindowProperty(c.display, window, property, 0, 1024, False, type, &actual_type,
                                               &actual_format, &count, &remaining, &data);
    if (status == Success && actual_type == type && actual_format == 32 && data != nullptr) {
        const auto* longs = reinterpret_cast<const unsigned long*>(data);
        values.assign(longs, longs + count);
    }
    if (data != nullptr) c.x->XFree(data);
    return values;
}

bool connect() {
    const Xlib* x = xlib();
    if (x == nullptr) return false;
    detail::KeyboardLayout layout;
    {
        std::lock_guard<std::mutex> lock(g_display_mutex);
        if (g_connection != nullptr) return true;
        install_error_handlers(*x);
        g_lost.store(false);
        std::unique_ptr<Connection> c = open_connection(*x);
        if (c == nullptr) return false;
        g_display.store(c->display);
        c->reported_display = {DisplayWidth(c->display, c->screen), DisplayHeight(c->display, c->screen),
                               c->desktop_format.bits_per_pixel};
        layout = read_keyboard_layout(*c);
        g_connection = std::move(c);
    }
    core::set_keyboard_layout(&layout);
    return true;
}

void disconnect() {
    // The modules were this connection's to serve.
    unregister_directx_modules();
    std::lock_guard<std::mutex> lock(g_display_mutex);
    std::unique_ptr<Connection> c = std::move(g_connection);
    if (c == nullptr) return;
    const bool lost = g_lost.load();
    if (!lost) restore_display_mode(*c);
    release_all_windows(*c);
    if (lost) {
        // The call that met the loss can leave Xlib's own locks taken, so
        // any further call on this Display may wait forever: the record is
        // kept, unclosed and still reachable, for the rest of the process.
        static auto* unclosed = new std::vector<std::unique_ptr<Connection>>;
        unclosed->push_back(std::move(c));
        return;
    }
    c->x->XFreeCursor(c->display, c->invisible_cursor);
    c->x->XFreeCursor(c->display, c->arrow_cursor);
    c->x->XFreeGC(c->display, c->gc);
    c->x->XCloseDisplay(c->display);
    g_display.store(nullptr);
}

bool desktop_info(DesktopInfo* info) {
    Session session;
    Connection* c = session.live();
    if (c == nullptr || info == nullptr) return false;
    *info = c->desktop_format;
    info->width = DisplayWidth(c->display, c->screen);
    info->height = DisplayHeight(c->display, c->screen);
    DisplayMode mode;
    info->refresh_hz = current_display_mode(*c, &mode) ? mode.refresh_hz : 0;
    return true;
}

}  // namespace platform::x11
