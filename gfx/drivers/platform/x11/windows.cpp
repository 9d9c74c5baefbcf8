/*
 * Creates and drives the X windows behind the core's windows, and presents the core's pixels into
 * them. Each window's WindowData sits in the connection's window map, keyed by its X id, which is
 * also the NativeWindow handed back. It holds the requested client rectangle, the style, a
 * presenting image, an optional private colormap and the colour-key state. Each public slot opens
 * a Session, looks the window up on the live connection (destroying and releasing also accept a
 * lost one), sends requests and flushes. Window manager state is written as properties before
 * mapping and sent to the root as client messages afterwards. Without a window manager,
 * override-redirect, colormap installation and direct focus take its place.
 */
#include "gfx/drivers/platform/x11/windows.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include <X11/Xatom.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include "gfx/drivers/platform/x11/pointer.h"

namespace platform::x11 {

namespace {

// Every window made by create_native selects these events at creation.
constexpr long kEventMask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                            EnterWindowMask | LeaveWindowMask | FocusChangeMask | ExposureMask | StructureNotifyMask |
                            PropertyChangeMask;

// X refuses windows of no size and sizes past 16 bits.
constexpr int32_t kLargestSide = 32767;

// _MOTIF_WM_HINTS: five longs; only the decorations field is given.
constexpr unsigned long kMotifDecorationsFlag = 2;
// The first long is the flags word, naming the decorations field as given; the rest stay 0, so the
// decorations asked for are none.
constexpr int kMotifHintsLongs = 5;

// _NET_WM_STATE client message actions.
constexpr long kNetWmStateRemove = 0;
// Remove and add are the only two actions used; the changed state atom goes in the second long.
constexpr long kNetWmStateAdd = 1;
// The requests come from an application (not a pager).
constexpr long kSourceApplication = 1;

// A side from two edges, held to what X accepts: left 100 and right 100 give 1, an inverted
// rectangle also gives 1, and a width of 40000 gives 32767.
int32_t side(LONG low, LONG high) { return std::clamp<int32_t>(high - low, 1, kLargestSide); }
int32_t client_width(const RECT& r) { return side(r.left, r.right); }
int32_t client_height(const RECT& r) { return side(r.top, r.bottom); }

// A window with a caption or a sizing border gets the window manager's frame; any other style is
// shown without decorations.
bool has_frame(DWORD style) { return (style & (WS_CAPTION | WS_THICKFRAME)) != 0; }
bool is_resizable(DWORD style) { return (style & WS_THICKFRAME) != 0; }

// A frameless window that covers the whole desktop is how a Windows program
// goes full screen.
bool covers_desktop(const Connection& c, DWORD style, const RECT& client) {
    // Each edge only has to reach the screen's edge or go past it: on a 1920x1080 screen, a
    // frameless client of (0,0)-(1920,1080) or (-8,-8)-(1928,1088) counts, and one with a caption
    // never does.
    return !has_frame(style) && client.left <= 0 && client.top <= 0 &&
           client.right >= DisplayWidth(c.display, c.screen) && client.bottom >= DisplayHeight(c.display, c.screen);
}

//----------------------------------------------------------------------------
// Window manager hints

void set_size_hints(const Connection& c, const WindowData& w) {
    // When the hints cannot be allocated, the window simply keeps its previous hints.
    XSizeHints* hints = c.x->XAllocSizeHints();
    if (hints == nullptr) return;
    // Static gravity: the position given is the client area's, wherever the
    // window manager puts its frame.
    hints->flags = PPosition | USPosition | PWinGravity;
    hints->win_gravity = StaticGravity;
    hints->x = w.requested.left;
    hints->y = w.requested.top;
    // A fixed-size window gets a minimum and a maximum equal to the requested size, so the window
    // manager offers no resizing; resizable windows carry no limits.
    if (!is_resizable(w.style)) {
        hints->flags |= PMinSize | PMaxSize;
        hints->min_width = hints->max_width = client_width(w.requested);
        hints->min_height = hints->max_height = client_height(w.requested);
    }
    // Written at creation and again on each move and style change, so the hints always match the
    // latest requested rectangle and style.
    c.x->XSetWMNormalHints(c.display, w.id, hints);
    c.x->XFree(hints);
}

void set_wm_hints(const Connection& c, const WindowData& w, bool iconic, bool urgent) {
    XWMHints* hints = c.x->XAllocWMHints();
    if (hints == nullptr) return;
    // The urgency bit is only present while asked for, so rewriting the hints without it clears an
    // earlier flash.
    hints->flags = InputHint | StateHint | (urgent ? XUrgencyHint : 0);
    // The window accepts focus given by the window manager.
    hints->input = True;
    // The initial state only matters when the window is mapped, which is why map_window writes
    // these hints just before mapping.
    hints->initial_state = iconic ? IconicState : NormalState;
    c.x->XSetWMHints(c.display, w.id, hints);
    c.x->XFree(hints);
}

void set_decorations(const Connection& c, const WindowData& w) {
    if (has_frame(w.style)) {
        // Removing the property leaves the frame up to the window manager's defaults.
        c.x->XDeleteProperty(c.display, w.id, c.atoms.motif_wm_hints);
        return;
    }
    const long hints[kMotifHintsLongs] = {static_cast<long>(kMotifDecorationsFlag), 0, 0, 0, 0};
    c.x->XChangeProperty(c.display, w.id, c.atoms.motif_wm_hints, c.atoms.motif_wm_hints, 32, PropModeReplace,
                         reinterpret_cast<const unsigned char*>(hints), kMotifHintsLongs);
}

void set_class_and_protocols(const Connection& c, const WindowData& w) {
    Atom protocols[] = {c.atoms.wm_delete_window};
    // With WM_DELETE_WINDOW announced, a window manager's close asks the program through a client
    // message instead of cutting the connection.
    c.x->XSetWMProtocols(c.display, w.id, protocols, 1);
    XClassHint* class_hint = c.x->XAllocClassHint();
    if (class_hint != nullptr) {
        char name[] = "rizor";
        char class_name[] = "Rizor";
        class_hint->res_name = name;
        class_hint->res_class = class_name;
        c.x->XSetClassHint(c.display, w.id, class_hint);
        c.x->XFree(class_hint);
    }
}

// Before the window is mapped the window manager reads _NET_WM_STATE from
// the property; afterwards it only listens to requests on the root.
void write_net_wm_state(const Connection& c, const WindowData& w) {
    // At most two states, above and full screen; with neither, an empty property is written, which
    // clears both.
    long states[2];
    int count = 0;
    if (w.topmost) states[count++] = static_cast<long>(c.atoms.net_wm_state_above);
    if (w.full_screen) states[count++] = static_cast<long>(c.atoms.net_wm_state_fullscreen);
    c.x->XChangeProperty(c.display, w.id, c.atoms.net_wm_state, XA_ATOM, 32, PropModeReplace,
                         reinterpret_cast<const unsigned char*>(states), count);
}

// An EWMH request: `window` names our window, and the two substructure masks route it to the
// window manager that watches the root.
void send_to_root(const Connection& c, Window window, Atom type, long l0, long l1, long l2, long l3) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = l0;
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    c.x->XSendEvent(c.display, c.root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

void change_net_wm_state(const Connection& c, const WindowData& w, Atom state, bool on) {
    // The property write below reads the flags in w, so callers set the flag before calling;
    // apply_full_screen and set_topmost both do.
    if (c.window_manager && w.mapped) {
        send_to_root(c, w.id, c.atoms.net_wm_state, on ? kNetWmStateAdd : kNetWmStateRemove, static_cast<long>(state),
                     0, kSourceApplication);
    } else {
        write_net_wm_state(c, w);
    }
}

// Full screen without a window manager: nobody would keep other windows
// off it, so it bypasses management as a window manager's own would.
void apply_full_screen(const Connection& c, WindowData& w, bool full_screen) {
    // An unchanged state sends nothing.
    if (w.full_screen == full_screen) return;
    w.full_screen = full_screen;
    if (c.window_manager) {
        change_net_wm_state(c, w, c.atoms.net_wm_state_fullscreen, full_screen);
    } else {
        XSetWindowAttributes attributes{};
        // Without a window manager, the override-redirect attribute decides whether the window is
        // managed at all.
        attributes.override_redirect = full_screen ? True : False;
        c.x->XChangeWindowAttributes(c.display, w.id, CWOverrideRedirect, &attributes);
    }
}

void write_title(const Connection& c, const WindowData& w, const char* title) {
    // A null title is written as an empty one.
    const char* text = title != nullptr ? title : "";
    // Two titles: _NET_WM_NAME as UTF-8 for EWMH window managers, and WM_NAME as Latin-1 STRING
    // for the others.
    c.x->XChangeProperty(c.display, w.id, c.atoms.net_wm_name, c.atoms.utf8_string, 8, PropModeReplace,
                         reinterpret_cast<const unsigned char*>(text), static_cast<int>(std::strlen(text)));
    const std::string latin1 = latin1_from_utf8(text);
    c.x->XChangeProperty(c.display, w.id, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                         reinterpret_cast<const unsigned char*>(latin1.data()), static_cast<int>(latin1.size()));
}

//----------------------------------------------------------------------------
// Colormaps of 8-bit desktops

// Until a palette arrives, an 8-bit window's colormap holds a 3-3-2 colour
// cube, so that true-colour pixels look right from the start.
std::array<uint32_t, 256> colour_cube() {
    std::array<uint32_t, 256> colours{};
    for (uint32_t i = 0; i < 256; ++i) {
        // Index bits rrrgggbb, each channel scaled to 0-255: index 0x24 (001 001 00) gives r = 1 *
        // 255 / 7 = 36, g = 36, b = 0, and 0xFF gives white.
        const uint32_t r = (i >> 5) * 255 / 7, g = ((i >> 2) & 7) * 255 / 7, b = (i & 3) * 255 / 3;
        colours[i] = r << 16 | g << 8 | b;
    }
    return colours;
}

void store_colours(const Connection& c, WindowData& w, const uint32_t* colours) {
    // All 256 cells are written in one request; cell i gets palette entry i, so an index copied
    // into the image shows that entry's colour.
    XColor entries[256];
    for (int i = 0; i < 256; ++i) {
        const uint32_t rgb = colours[i];
        entries[i].pixel = static_cast<unsigned long>(i);
        // 8-bit channels to X's 16-bit ones: 0xAB becomes 0xABAB.
        entries[i].red = static_cast<unsigned short>(((rgb >> 16) & 0xFF) * 0x101);
        entries[i].green = static_cast<unsigned short>(((rgb >> 8) & 0xFF) * 0x101);
        entries[i].blue = static_cast<unsigned short>((rgb & 0xFF) * 0x101);
        entries[i].flags = DoRed | DoGreen | DoBlue;
    }
    c.x->XStoreColors(c.display, w.colormap, entries, 256);
    // The matcher holds exactly what the colormap holds, so palette_differs and colour matching
    // compare against the colours on screen.
    w.matcher.set_colours(colours);
}

bool create_private_colormap(const Connection& c, WindowData& w) {
    // Only PseudoColor and GrayScale visuals have writable colormaps; any other visual keeps
    // colormap 0 and uses the screen's default, which counts as success.
    if (c.visual->c_class != PseudoColor && c.visual->c_class != GrayScale) return true;
    // AllocAll makes every cell writable by this client, which store_colours needs for all 256
    // entries.
    w.colormap = c.x->XCreateColormap(c.display, c.root, c.visual, AllocAll);
    // A colormap of 0 means creation failed, and create_window gives up.
    if (w.colormap == 0) return false;
    const std::array<uint32_t, 256> cube = colour_cube();
    store_colours(c, w, cube.data());
    return true;
}

bool palette_differs(const WindowData& w, const uint32_t* palette) {
    for (std::size_t i = 0; i < 256; ++i) {
        // The top byte of a palette entry is ignored; the first differing entry is enough to
        // rewrite the whole colormap.
        if ((palette[i] & 0xFFFFFF) != w.matcher.colours()[i]) return true;
    }
    return false;
}

//----------------------------------------------------------------------------
// Images

void free_image(const Connection& c, WindowImage& image) {
    // A window that has not presented yet has no image, and freeing it does nothing.
    if (image.image == nullptr) return;
    if (image.shared) {
        // Once the connection is lost there is no server side to detach; the local mapping is
        // always removed.
        if (!connection_lost()) c.x->XShmDetach(c.display, &image.segment);
        shmdt(image.segment.shmaddr);
        // Without this, XDestroyImage would free the shared memory as if it were malloc'ed.
        image.image->data = nullptr;  // not Xlib's to free
    }
    XDestroyImage(image.image);
    // The reset leaves image null and shared false, which ensure_image takes as "no image yet".
    image = WindowImage{};
}

// Shared memory the server reads directly; the segment is marked for removal
// as soon as both sides have it, so that nothing outlives the process. The
// image keeps a pointer to its segment record, so the record is made in
// place, in the window's own WindowImage.
bool create_shared_image(const Connection& c, WindowImage& out, int32_t width, int32_t height) {
    // The record is cleared first so that each failure path below leaves `out` empty.
    out = WindowImage{};
    XShmSegmentInfo& segment = out.segment;
    // The image starts without data; its bytes_per_line, computed by Xlib, sizes the segment
    // below.
    XImage* image = c.x->XShmCreateImage(c.display, c.visual, static_cast<unsigned>(c.depth), ZPixmap, nullptr,
                                         &segment, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (image == nullptr) return false;
    const std::size_t bytes = static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(height);
    // The segment is readable and writable by the owner only.
    segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    segment.shmaddr =
        segment.shmid >= 0 ? static_cast<char*>(shmat(segment.shmid, nullptr, 0)) : reinterpret_cast<char*>(-1);
    bool attached = false;
    if (segment.shmaddr != reinterpret_cast<char*>(-1)) {
        image->data = segment.shmaddr;
        segment.readOnly = False;
        ErrorTrap trap(c);
        // The attach counts only when XShmAttach returns true and the trap reports no failure.
        attached = c.x->XShmAttach(c.display, &segment) != False && !trap.failed();
    }
    // SysV removal waits for the last detach, so the segment stays usable by both sides but
    // disappears once both let go; this runs whether or not the attach worked.
    if (segment.shmid >= 0) shmctl(segment.shmid, IPC_RMID, nullptr);
    if (!attached) {
        // The failure path detaches locally and destroys the image without freeing segment memory
        // through Xlib.
        if (segment.shmaddr != reinterpret_cast<char*>(-1)) shmdt(segment.shmaddr);
        image->data = nullptr;
        XDestroyImage(image);
        out = WindowImage{};
        return false;
    }
    out.image = image;
    out.shared = true;
    return true;
}

bool create_plain_image(const Connection& c, WindowImage& out, int32_t width, int32_t height) {
    // With bytes_per_line 0, Xlib derives it from the width, the pixel size and the 32-bit row
    // padding.
    XImage* image = c.x->XCreateImage(c.display, c.visual, static_cast<unsigned>(c.depth), ZPixmap, 0, nullptr,
                                      static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    if (image == nullptr) return false;
    // XDestroyImage frees the data with free().
    image->data = static_cast<char*>(
        std::calloc(static_cast<std::size_t>(image->bytes_per_line), static_cast<std::size_t>(height)));
    if (image->data == nullptr) {
        XDestroyImage(image);
        return false;
    }
    out.image = image;
    out.shared = false;
    return true;
}

// DirectDraw surface memory that the server reads itself: a shared image
// of the surface's size. `display` tells which connection attached it; a
// later connection must not name its segment.
struct SharedPixels {
    // Handed to the core as an opaque token: the pointer cast to uintptr_t.
    WindowImage image;
    Display* display = nullptr;
};

// The shared pixels of a token when this connection attached them; null otherwise.
SharedPixels* shared_pixels_of(const Connection& c, uintptr_t token) {
    auto* pixels = reinterpret_cast<SharedPixels*>(token);
    // A zero token, a token from another connection, or an image that is not shared gives null,
    // and present_native then converts into the window's own image.
    return pixels != nullptr && pixels->display == c.display && pixels->image.shared ? pixels : nullptr;
}

// An image of the client area's size; a new one when the size changed.
bool ensure_image(Connection& c, WindowData& w, int32_t width, int32_t height) {
    XImage* image = w.image.image;
    // The image is reused while the client area keeps its size; any change of size replaces it.
    if (image != nullptr && image->width == width && image->height == height) return true;
    free_image(c, w.image);
    if (c.shared_memory && create_shared_image(c, w.image, width, height)) return true;
    // The server cannot read our memory (another machine, another IPC
    // namespace): plain requests from now on.
    c.shared_memory = false;
    return create_plain_image(c, w.image, width, height);
}

void put_image(const Connection& c, const WindowData& w, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (w.image.shared) {
        // The last argument asks for no completion event, so the XSync below is the only wait for
        // the server.
        c.x->XShmPutImage(c.display, w.id, c.gc, w.image.image, x, y, x, y, static_cast<unsigned>(width),
                          static_cast<unsigned>(height), False);
        // The server reads the segment later; the next conversion may only
        // write into it once it has.
        c.x->XSync(c.display, False);
    } else {
        c.x->XPutImage(c.display, w.id, c.gc, w.image.image, x, y, x, y, static_cast<unsigned>(width),
                       static_cast<unsigned>(height));
        // A plain put carries the pixels in the request itself, so flushing is enough and the
        // image may be written again at once.
        c.x->XFlush(c.display);
    }
}

//----------------------------------------------------------------------------
// Colour-key shapes

// The rectangles where the window is not see-through, row runs merged with
// the rows below while they are the same.
std::vector<XRectangle> opaque_rectangles(const ColourKey& key, int32_t width, int32_t height) {
    // Example, width 6, K for the key: a row K K a a K b gives runs x=2 w=2 and x=5 w=1; if the
    // next row has the same runs, those two rectangles grow to height 2, and a different row
    // appends new rectangles of height 1.
    std::vector<XRectangle> rectangles;
    std::vector<XRectangle> band, previous;
    for (int32_t y = 0; y < height; ++y) {
        band.clear();
        const uint32_t* row = key.shown.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        for (int32_t x = 0; x < width;) {
            if (row[x] == key.key) {
                ++x;
                continue;
            }
            const int32_t start = x;
            while (x < width && row[x] != key.key) ++x;
            band.push_back(
                {static_cast<short>(start), static_cast<short>(y), static_cast<unsigned short>(x - start), 1});
        }
        // Runs are compared by x and width only, since y and height differ between rows anyway.
        const bool same_as_previous =
            band.size() == previous.size() &&
            std::equal(band.begin(), band.end(), previous.begin(),
                       [](const XRectangle& a, const XRectangle& b) { return a.x == b.x && a.width == b.width; });
        // Merging touches the last band.size() rectangles, which are the previous row's runs
        // because they were appended or grown last; a row of key pixels only appends nothing and
        // breaks the chain for later rows.
        if (same_as_previous && !band.empty()) {
            for (std::size_t i = 0; i < band.size(); ++i) ++rectangles[rectangles.size() - band.size() + i].height;
        } else {
            rectangles.insert(rectangles.end(), band.begin(), band.end());
        }
        previous = band;
    }
    return rectangles;
}

bool same_rectangles(const std::vector<XRectangle>& a, const std::vector<XRectangle>& b) {
    // Lets update_shape skip the request when a present leaves the shape as it was.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](const XRectangle& p, const XRectangle& q) {
               return p.x == q.x && p.y == q.y && p.width == q.width && p.height == q.height;
           });
}

// What the key is compared with: the index written on an 8-bit desktop,
// the colour on any other.
void record_shown_pixels(const Connection& c, WindowData& w, const SourcePixels& source, int32_t x0, int32_t y0) {
    // key.shown spans the whole image, one value per pixel, and size_colour_key must have sized it
    // first.
    ColourKey& key = w.colour_key;
    const int32_t width = w.image.image->width;
    const XImage& image = *w.image.image;
    for (int32_t y = 0; y < source.height; ++y) {
        uint32_t* out = key.shown.data() + static_cast<std::size_t>(y0 + y) * static_cast<std::size_t>(width) +
                        static_cast<std::size_t>(x0);
        for (int32_t x = 0; x < source.width; ++x) {
            const std::size_t at =
                static_cast<std::size_t>(y) * static_cast<std::size_t>(source.pitch) + static_cast<std::size_t>(x);
            // On an indexed desktop the value is the index convert_pixels has already written into
            // the image, one byte per pixel, so this has to run after the conversion.
            if (c.format.indexed) {
                out[x] = static_cast<uint8_t>(
                    image.data[static_cast<std::size_t>(y0 + y) * static_cast<std::size_t>(image.bytes_per_line) +
                               static_cast<std::size_t>(x0 + x)]);
            } else if (source.palette != nullptr) {
                // Otherwise the value is the source colour without its top byte, the same form the
                // key is kept in.
                out[x] = source.palette[static_cast<const uint8_t*>(source.pixels)[at]] & 0xFFFFFF;
            } else {
                out[x] = static_cast<const uint32_t*>(source.pixels)[at] & 0xFFFFFF;
            }
        }
    }
}

void update_shape(const Connection& c, WindowData& w) {
    ColourKey& key = w.colour_key;
    // The shape is rebuilt from the whole image at each present, not only the presented rectangle.
    std::vector<XRectangle> rectangles = opaque_rectangles(key, w.image.image->width, w.image.image->height);
    if (key.shape_set && same_rectangles(rectangles, key.shape)) return;
    // ShapeSet replaces the bounding shape; an image of key pixels only gives no rectangles and a
    // window that shows nothing.
    c.x->XShapeCombineRectangles(c.display, w.id, ShapeBounding, 0, 0, rectangles.data(),
                                 static_cast<int>(rectangles.size()), ShapeSet, Unsorted);
    key.shape = std::move(rectangles);
    key.shape_set = true;
}

void size_colour_key(ColourKey& key, int32_t width, int32_t height) {
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // A new size resets every recorded pixel and forces the next shape to be sent.
    if (key.shown.size() != pixels) {
        key.shown.assign(pixels, kUnknownPixel);
        key.shape_set = false;
    }
}

//----------------------------------------------------------------------------

void map_window(Connection& c, WindowData& w, bool iconic) {
    // Hints first: the window manager reads the initial state, normal or iconic, when the map
    // request arrives.
    set_wm_hints(c, w, iconic, false);
    w.take_focus_when_mapped = !iconic;
    c.x->XMapRaised(c.display, w.id);
}

void unmap_window(Connection& c, WindowData& w) {
    // A managed window is withdrawn (ICCCM) so that its manager lets go of it.
    c.x->XWithdrawWindow(c.display, w.id, c.screen);
    // The flags are cleared at once rather than waiting for the server's notifications.
    w.mapped = false;
    w.take_focus_when_mapped = false;
}

void free_window_resources(const Connection& c, WindowData& w) {
    free_image(c, w.image);
    // The colormap exists only on the server, so with the connection lost only the local record is
    // cleared.
    if (w.colormap != 0 && !connection_lost()) c.x->XFreeColormap(c.display, w.colormap);
    w.colormap = 0;
}

Window create_native(const Connection& c, WindowData& w) {
    XSetWindowAttributes attributes{};
    attributes.background_pixmap = None;  // the program paints everything; no flash of a background
    attributes.border_pixel = 0;
    // On a resize the server keeps the existing pixels at the top-left instead of discarding them.
    attributes.bit_gravity = NorthWestGravity;
    attributes.event_mask = kEventMask;
    // The colormap must belong to the window's visual; only PseudoColor and GrayScale windows have
    // their own.
    attributes.colormap = w.colormap != 0 ? w.colormap : DefaultColormap(c.display, c.screen);
    // Full screen at creation without a window manager bypasses management from the start, as
    // apply_full_screen does later.
    attributes.override_redirect = (w.full_screen && !c.window_manager) ? True : False;
    const unsigned long mask =
        CWBackPixmap | CWBorderPixel | CWBitGravity | CWEventMask | CWColormap | CWOverrideRedirect;
    return c.x->XCreateWindow(
        c.display, c.root, w.requested.left, w.requested.top, static_cast<unsigned>(client_width(w.requested)),
        static_cast<unsigned>(client_height(w.requested)), 0, c.depth, InputOutput, c.visual, mask, &attributes);
}

}  // namespace

std::string latin1_from_utf8(const char* text) {
    std::string out;
    // A null text gives an empty string.
    const auto* p = reinterpret_cast<const unsigned char*>(text != nullptr ? text : "");
    while (*p != 0) {
        if (*p < 0x80) {
            out.push_back(static_cast<char>(*p++));
            continue;
        }
        // Two-byte sequences reach up to U+07FF; Latin-1 ends at U+00FF.
        if ((p[0] & 0xE0) == 0xC0 && (p[1] & 0xC0) == 0x80) {
            // Example: "é" is C3 A9, giving (0x03 << 6) | 0x29 = 0xE9, Latin-1 é; the overlong C1
            // 81 gives 0x41, below 0x80, and becomes '?'.
            const unsigned code = (p[0] & 0x1Fu) << 6 | (p[1] & 0x3Fu);
            out.push_back(code >= 0x80 && code <= 0xFF ? static_cast<char>(code) : '?');
            p += 2;
            continue;
        }
        // Any other lead byte, including a lone C3 before the terminator (p[1] & 0xC0 is then 0),
        // becomes one '?'.
        out.push_back('?');
        ++p;
        while ((*p & 0xC0) == 0x80) ++p;  // the rest of this character
    }
    return out;
}

void report_minimized(Session& session, WindowData& w, bool minimized) {
    // Only changes are reported, so repeated calls give the core one notice.
    if (w.minimized == minimized) return;
    w.minimized = minimized;
    HWND handle = w.handle;
    // The handle and the flag are captured by value, so the call does not depend on WindowData.
    session.report([handle, minimized] { core::minimized(handle, minimized); });
}

void take_focus(Connection& c, WindowData& w) {
    ErrorTrap trap(c);  // refused when the window went away meanwhile
    c.x->XSetInputFocus(c.display, w.id, RevertToParent, CurrentTime);
    // The outcome is not acted on: a refused focus leaves focus where it was.
    trap.failed();
}

void install_colormap(const Connection& c, const WindowData& w) {
    // With a window manager, colormap installation is left to it; without one, nothing else would
    // install this window's colormap.
    if (w.colormap != 0 && !c.window_manager) c.x->XInstallColormap(c.display, w.colormap);
}

NativeWindow create_window(const NativeWindowRequest& request) {
    Session session;
    Connection* c = session.live();
    if (c == nullptr) return 0;
    auto w = std::make_unique<WindowData>();
    w->handle = request.window;
    w->style = request.style;
    w->ex_style = request.ex_style;
    w->requested = request.client;
    w->client = request.client;
    w->topmost = (request.ex_style & WS_EX_TOPMOST) != 0;
    // Full screen is inferred from the style and the rectangle, as move_window does again on each
    // move.
    w->full_screen = covers_desktop(*c, request.style, request.client);
    ErrorTrap trap(*c);
    // Nothing on the server exists yet, and the unique_ptr frees the record.
    if (!create_private_colormap(*c, *w)) return 0;
    // The colormap comes first because the window's attributes name it.
    w->id = create_native(*c, *w);
    if (w->id == 0 || trap.failed()) {
        // The trap may have caught a failure after the window was made, so a nonzero id is
        // destroyed while the connection still lives.
        if (w->id != 0 && !connection_lost()) c->x->XDestroyWindow(c->display, w->id);
        free_window_resources(*c, *w);
        return 0;
    }
    // Protocols, size hints, decorations, state and title are all in place before any mapping, so
    // the window manager sees them when it first manages the window.
    set_class_and_protocols(*c, *w);
    set_size_hints(*c, *w);
    set_decorations(*c, *w);
    write_net_wm_state(*c, *w);
    write_title(*c, *w, request.title);
    // A visible and minimised style maps the window iconic.
    if ((request.style & WS_VISIBLE) != 0) map_window(*c, *w, (request.style & WS_MINIMIZE) != 0);
    c->flush();
    const Window id = w->id;
    // The window enters the map only once it is fully set up, so find never returns a half-made
    // window.
    c->windows[id] = std::move(w);
    return id;
}

void destroy_window(NativeWindow window) {
    Session session;
    // Any connection, even a lost one, so the record and local memory are still released.
    Connection* c = session.any();
    WindowData* w = c != nullptr ? c->find(window) : nullptr;
    if (w == nullptr) return;
    if (!connection_lost()) {
        // The pointer lets go of the window before it is destroyed, so a grab on it is moved or
        // dropped first.
        forget_window_in_pointer(*c, w->id);
        free_window_resources(*c, *w);
        c->x->XDestroyWindow(c->display, w->id);
        c->flush();
    } else {
        free_window_resources(*c, *w);
    }
    // Erasing destroys the WindowData; w must not be used after this.
    c->windows.erase(w->id);
}

void show_window(NativeWindow window, bool visible, bool minimized) {
    Session session;
    Connection* c = session.live();
    WindowData* w = c != nullptr ? c->find(window) : nullptr;
    if (w == nullptr) return;
    if (!visible) {
        unmap_window(*c, *w);
    } else if (minimized && c->window_manager) {
        // An already mapped window is iconified through the window manager; an unmapped one is
        // mapped straight into the iconic state.
        if (w->mapped) {
            c->x->XIconifyWindow(c->display, w->id, c->screen);
        } else {
            map_window(*c, *w, true);
        }
    } else if (minimized) {
        // Nobody keeps icons: a minimised window is simply not shown.
        unmap_window(*c, *w);
        report_minimized(session, *w, true);
    } else {
        map_window(*c, *w, false);
        // Without a window manager the backend reports restoring itself, matching the minimised
        // report above.
        if (!c->window_manager) report_minimized(session, *w, false);
    }
    c->flush();
}

// The window rectangle goes unused: the X window is the client area, and any frame belongs to the
// window manager.
void move_window(NativeWindow window, const RECT&, const RECT& client) {
    Session session;
    Connection* c = session.live();
    WindowData* w = c != nullptr ? c->find(window) : nullptr;
    if (w == nullptr) return;
    w->requested = client;
    w->client = client;  // the core knows; the configure event that follows changes nothing
    // Hints before the resize, so a fixed-size window's minimum and maximum already equal the new
    // size when it arrives.
    set_size_hints(*c, *w);
    // Example: a frameless window moved to (0,0) at the screen's full size becomes full screen,
    // and moving it off again ends that.
    apply_full_screen(*c, *w, covers_desktop(*c, w->style, client));
    c->x->XMoveResizeWindow(c->display, w->id, client.left, client.top, static_cast<unsigned>(client_width(client)),
                            static_cast<unsigned>(client_height(client)));
    c->flush();
}

void set_title(NativeWindow window, const char* title) {
    Session session;
    Connection* c = session.live();
    WindowData* w = c != nullptr ? c->find(window) : nullptr;
    if (w == nullptr) return;
    write_title(*c, *w, title);
    c->flush();
}

void set_style(NativeWindow window, DWORD style, DWORD ex_style) {
    Session session;
    Connection* c = session.live();
    WindowData* w = c != nullptr ? c->find(window) : nullptr;
    if (w == nullptr) return;
    w->style = style;
    w->ex_style = ex_style;
    // Full screen is not derived again here; only the frame and the size limits follow the new
    // style.
    set_decorations(*c, *w);
    set_size_hints(*c, *w);
    c->flush();
}

void set_topmost(NativeWindow window, bool topmost) {
    Session session;
    Connection* c = session.live();
    WindowData* w = c != nullptr ? c->find(window) : nullptr;
    if (w == nullptr) return;
    w->topmost = topmost;
    if (c->window_manager) {
        change_net_wm_state(*c, *w, c->atoms.net_wm_state_above, topmost);
    } else {
        // Without a window manager the property is written and the window raised once; nothing
        // keeps it above windows raised later.
        write_net_wm_state(*c, *w);
        if (topmost) c->x->XRaiseWindow(c->display, w->id);
    }
    c->flush();
}

bool focus_window(NativeWindow window) {
    Session session;
    Connection* c = session.live();
    WindowData* w = c != nullptr ? c->find(window) : nullptr;
    if (w == nullptr) return false;
    // Raised first, whichever way focus is then obtained.
    c->x->XRaiseWindow(c->display, w->id);
    if (c->window_manager) {
        // EWMH activation with the application as source and CurrentTime as timestamp; the window
        // manager decides whether to grant it.
        send_to_root(*c, w->id, c->atoms.net_active_window, kSourceApplication, CurrentTime, 0, 0);
    } else if (w->mapped) {
        take_focus(*c, *w);
    } else {
        // An unmapped window cannot take focus, so the request waits for its map.
        w->take_focus_when_mapped = true;
    }
    c->flush();
    return true;
}

bool set_colour_key(NativeWindow window, bool enabled, uint32_t key) {
    Session session;
    Connection* c = session.live();
    WindowData* w = c != nullptr ? c->find(window) : nullptr;
    // Colour keys need the shape extension; without it the call fails.
    if (w == nullptr || !c->shape) return false;
    ColourKey& colour_key = w->colour_key;
    if (enabled) {
        colour_key.enabled = true;
        // The key is kept in the form pixels are recorded in: on an 8-bit desktop only the index,
        // so a key of 0x123456 becomes 0x56.
        colour_key.key = key & (c->format.indexed ? 0xFFu : 0xFFFFFFu);
        // Clearing the record makes the next present size it again and send the shape anew;
        // enabling sends nothing by itself.
        colour_key.shown.clear();
        colour_key.shape_set = false;
        return true;
    }
    // Setting the bounding shape to None gives the window back its full rectangle.
    if (colour_key.enabled) c->x->XShapeCombineMask(c->display, w->id, ShapeBounding, 0, 0, None, ShapeSet);
    colour_key = ColourKey{};
    c->flush();
    return true;
}

bool present(NativeWindow window, const PresentRequest& request) {
    Session session;
    Connection* c = session.live();
    WindowData* w = c != nullptr ? c->find(window) : nullptr;
    if (w == nullptr || request.pixels == nullptr || request.width <= 0 || request.height <= 0) return false;
    const bool indexed = request.format == PresentRequest::kIndexed8;
    if (indexed && request.palette == nullptr) return false;
    // The client area as known here, which may differ from the one the core clipped to.
    const int32_t width = client_width(w->client), height = client_height(w->client);
    if (!ensure_image(*c, *w, width, height)) return false;
    // The core clips to the client area it knows; a resize it has not yet
    // seen can leave less.
    const int32_t x0 = std::max(request.x, 0), y0 = std::max(request.y, 0);
    // Example: client 640x480, request at (-10,470) of 100x20 gives x0=0, y0=470, x1=90, y1=480, a
    // 90x10 rectangle starting 10 pixels into each source row.
    const int32_t x1 = std::min(request.x + request.width, width), y1 = std::min(request.y + request.height, height);
    if (x0 >= x1 || y0 >= y1) return true;
    // A changed palette is stored before conversion; on a desktop without a private colormap the
    // palette is applied during conversion instead.
    if (indexed && w->colormap != 0 && palette_differs(*w, request.palette)) store_colours(*c, *w, request.palette);
    const int32_t bytes = indexed ? 1 : 4;
    SourcePixels source;
    source.pixels = static_cast<const uint8_t*>(request.pixels) +
                    (static_cast<std::ptrdiff_t>(y0 - request.y) * request.pitch + (x0 - request.x)) * bytes;
    source.pitch = request.pitch;
    source.width = x1 - x0;
    source.height = y1 - y0;
    source.palette = indexed ? request.palette : nullptr;
    XImage& image = *w->image.image;
    ImageTarget target;
    target.stride = static_cast<std::size_t>(image.bytes_per_line);
    target.row0 = reinterpret_cast<uint8_t*>(image.data) + static_cast<std::size_t>(y0) * target.stride +
                  static_cast<std::size_t>(x0) * static_cast<std::size_t>(image.bits_per_pixel / 8);
    convert_pixels(source, c->format, c->packer, &w->matcher, target);
    // Only the converted rectangle goes to the server.
    put_image(*c, *w, x0, y0, source.width, source.height);
    if (w->colour_key.enabled) {
        size_colour_key(w->colour_key, width, height);
        // This reads the image, so it comes after the conversion, as record_shown_pixels needs on
        // an indexed desktop.
        record_shown_pixels(*c, *w, source, x0, y0);
        update_shape(*c, *w);
        c->flush();
    }
    // Requests only fail asynchronously, so success is judged by the connection still being alive.
    return !connection_lost();
}

bool present_native(NativeWindow window, const NativePresentRequest& request) {
    Session session;
    Connection* c = session.live();
    WindowData* w = c != nullptr ? c->find(window) : nullptr;
    // Here the pixels are already in the image's pixel format, and the pitch counts bytes.
    if (w == nullptr || request.pixels == nullptr || request.width <= 0 || request.height <= 0) return false;
    const int32_t width = client_width(w->client), height = client_height(w->client);
    const int32_t x0 = std::max(request.x, 0), y0 = std::max(request.y, 0);
    const int32_t x1 = std::min(request.x + request.width, width), y1 = std::min(request.y + request.height, height);
    if (x0 >= x1 || y0 >= y1) return true;
    // Stored before either path, so the shown indices map to the new palette.
    if (request.palette != nullptr && w->colormap != 0 && palette_differs(*w, request.palette))
        store_colours(*c, *w, request.palette);
    if (SharedPixels* shared = shared_pixels_of(*c, request.token)) {
        // The surface is a shared image already: the server reads it where it is.
        XImage& from = *shared->image.image;
        // The surface's position inside its shared image follows from its byte offset: with 2560
        // bytes per row and 4 bytes per pixel, an offset of 3 * 2560 + 40 is row 3, column 10,
        // plus the clipping shift.
        const std::ptrdiff_t offset = reinterpret_cast<const char*>(request.pixels) - from.data;
        const int32_t from_bytes = from.bits_per_pixel / 8;
        const auto from_y = static_cast<int32_t>(offset / from.bytes_per_line) + (y0 - request.y);
        const auto from_x = static_cast<int32_t>(offset % from.bytes_per_line) / from_bytes + (x0 - request.x);
        c->x->XShmPutImage(c->display, w->id, c->gc, &from, from_x, from_y, x0, y0, static_cast<unsigned>(x1 - x0),
                           static_cast<unsigned>(y1 - y0), False);
        // The next conversion writes into the same memory: the server must be done with it.
        c->x->XSync(c->display, False);
        return !connection_lost();
    }
    // Surfaces that are not shared are copied into the window's own image and sent from there.
    if (!ensure_image(*c, *w, width, height)) return false;
    XImage& image = *w->image.image;
    const int32_t bytes = image.bits_per_pixel / 8;
    const std::size_t stride = static_cast<std::size_t>(image.bytes_per_line);
    const std::size_t row_bytes = static_cast<std::size_t>(x1 - x0) * static_cast<std::size_t>(bytes);
    // Surface memory holds each pixel least significant byte first; it is copied as it is unless
    // the image wants the most significant byte first.
    const bool as_is = !c->format.msb_first || bytes == 1;
    for (int32_t y = y0; y < y1; ++y) {
        const uint8_t* in = request.pixels + static_cast<std::ptrdiff_t>(y - request.y) * request.pitch +
                            static_cast<std::ptrdiff_t>(x0 - request.x) * bytes;
        uint8_t* out = reinterpret_cast<uint8_t*>(image.data) + static_cast<std::size_t>(y) * stride +
                       static_cast<std::size_t>(x0) * static_cast<std::size_t>(bytes);
        if (as_is) {
            std::memcpy(out, in, row_bytes);
            continue;
        }
        // A server of the other byte order: each pixel turned round.
        for (int32_t x = 0; x < x1 - x0; ++x) {
            uint32_t value = 0;
            // Example with 2 bytes: 34 12 reads as 0x1234 and is stored as 12 34.
            for (int32_t b = 0; b < bytes; ++b) value |= uint32_t{in[x * bytes + b]} << (8 * b);
            store_pixel(out + static_cast<std::ptrdiff_t>(x) * bytes, value, bytes, true);
        }
    }
    put_image(*c, *w, x0, y0, x1 - x0, y1 - y0);
    return !connection_lost();
}

void* create_native_pixels(int32_t width, int32_t height, int32_t* pitch, uintptr_t* token) {
    Session session;
    Connection* c = session.live();
    // Only a connection that can share memory hands out native pixels.
    if (c == nullptr || !c->shared_memory || width <= 0 || height <= 0 || pitch == nullptr || token == nullptr)
        return nullptr;
    // Owned through the token until destroy_native_pixels.
    auto* pixels = new SharedPixels;
    if (!create_shared_image(*c, pixels->image, width, height)) {
        delete pixels;
        return nullptr;
    }
    // Set only after success, since shared_pixels_of and destroy_native_pixels compare it with
    // their connection's display.
    pixels->display = c->display;
    *pitch = pixels->image.image->bytes_per_line;
    *token = reinterpret_cast<uintptr_t>(pixels);
    // The core writes here directly; the pitch given back is in bytes, including Xlib's row
    // padding.
    return pixels->image.image->data;
}

void destroy_native_pixels(uintptr_t token) {
    auto* pixels = reinterpret_cast<SharedPixels*>(token);
    if (pixels == nullptr) return;
    {
        Session session;
        Connection* c = session.any();
        // Same connection: the normal free, which also detaches on the server while it lives.
        if (c != nullptr && c->display == pixels->display) {
            free_image(*c, pixels->image);
        } else {
            // Its connection is gone, and the segment's attachment with it.
            shmdt(pixels->image.segment.shmaddr);
            // The data pointer is cleared so that XDestroyImage does not free shared memory.
            pixels->image.image->data = nullptr;
            XDestroyImage(pixels->image.image);
        }
    }
    delete pixels;
}

void flash_window(NativeWindow window, DWORD flags, UINT) {
    Session session;
    Connection* c = session.live();
    WindowData* w = c != nullptr ? c->find(window) : nullptr;
    if (w == nullptr) return;
    // The window manager shows the urgency its own way, until it is cleared.
    set_wm_hints(*c, *w, w->minimized, flags != FLASHW_STOP);
    c->flush();
}

void release_all_windows(Connection& c) {
    // X windows are not destroyed here; only each window's image and colormap are freed, the
    // colormap only while the connection lives, and then every record goes.
    for (auto& [id, w] : c.windows) free_window_resources(c, *w);
    c.windows.clear();
}

}  // namespace platform::x11
