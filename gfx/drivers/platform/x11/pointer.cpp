#include "gfx/drivers/platform/x11/pointer.h"

#include <algorithm>

namespace platform::x11 {

namespace {

constexpr unsigned kGrabEvents =
    ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask;

bool same_rect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

void destroy_clip_window(Connection& c) {
    if (c.pointer.clip_window == 0) return;
    c.x->XDestroyWindow(c.display, c.pointer.clip_window);
    c.pointer.clip_window = 0;
}

// X confines the pointer to a window, not to a rectangle. A rectangle that
// is no client area of ours gets an input-only window of its own, kept at
// the bottom of the stack so that it takes no input from other windows.
Window confinement_window(Connection& c) {
    PointerState& p = c.pointer;
    if (!p.clipped) return None;
    if (p.clip_owner != 0 && c.find(p.clip_owner) != nullptr) return p.clip_owner;
    const int width = std::max<LONG>(p.clip.right - p.clip.left, 1);
    const int height = std::max<LONG>(p.clip.bottom - p.clip.top, 1);
    if (p.clip_window == 0) {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        p.clip_window = c.x->XCreateWindow(c.display, c.root, p.clip.left, p.clip.top, static_cast<unsigned>(width),
                                           static_cast<unsigned>(height), 0, 0, InputOnly, CopyFromParent,
                                           CWOverrideRedirect, &attributes);
        c.x->XMapWindow(c.display, p.clip_window);
    } else {
        c.x->XMoveResizeWindow(c.display, p.clip_window, p.clip.left, p.clip.top, static_cast<unsigned>(width),
                               static_cast<unsigned>(height));
    }
    c.x->XLowerWindow(c.display, p.clip_window);
    // The grab needs the window viewable, which it is once the server has
    // done the requests above.
    c.x->XSync(c.display, False);
    return p.clip_window;
}

// One grab for what is asked: captured input goes to the capturing window
// alone; confinement alone leaves input going where it would.
void apply_grab(Connection& c) {
    PointerState& p = c.pointer;
    const Window confine_to = confinement_window(c);
    if (!p.clipped) destroy_clip_window(c);
    const Window grab_window = p.capture != 0 ? p.capture : confine_to;
    if (grab_window == None) {
        if (p.grab_active) c.x->XUngrabPointer(c.display, CurrentTime);
        p.grab_active = p.grab_wanted = false;
        c.flush();
        return;
    }
    const Bool owner_events = p.capture != 0 ? False : True;
    const int result = c.x->XGrabPointer(c.display, grab_window, owner_events, kGrabEvents, GrabModeAsync,
                                         GrabModeAsync, confine_to, None, CurrentTime);
    p.grab_active = result == GrabSuccess;
    p.grab_wanted = !p.grab_active;
    c.flush();
}

}  // namespace

bool get_cursor_pos(POINT* point) {
    Session session;
    Connection* c = session.live();
    if (c == nullptr || point == nullptr) return false;
    Window root = 0, child = 0;
    int root_x = 0, root_y = 0, x = 0, y = 0;
    unsigned mask = 0;
    if (c->x->XQueryPointer(c->display, c->root, &root, &child, &root_x, &root_y, &x, &y, &mask) == False) return false;
    *point = POINT{root_x, root_y};
    return true;
}

bool warp_cursor(POINT point) {
    Session session;
    Connection* c = session.live();
    if (c == nullptr) return false;
    c->x->XWarpPointer(c->display, None, c->root, 0, 0, 0, 0, point.x, point.y);
    c->flush();
    return true;
}

void clip_cursor(const RECT* rect, NativeWindow owner) {
    Session session;
    Connection* c = session.live();
    if (c == nullptr) return;
    PointerState& p = c->pointer;
    const bool unchanged =
        rect != nullptr ? (p.clipped && same_rect(p.clip, *rect) && p.clip_owner == owner) : !p.clipped;
    if (unchanged && !p.grab_wanted) return;
    p.clipped = rect != nullptr;
    p.clip = rect != nullptr ? *rect : RECT{};
    p.clip_owner = rect != nullptr ? static_cast<Window>(owner) : 0;
    apply_grab(*c);
}

void set_cursor_visible(NativeWindow window, bool visible) {
    Session session;
    Connection* c = session.live();
    WindowData* w = c != nullptr ? c->find(window) : nullptr;
    if (w == nullptr || w->cursor_hidden == !visible) return;
    w->cursor_hidden = !visible;
    c->x->XDefineCursor(c->display, w->id, visible ? c->arrow_cursor : c->invisible_cursor);
    c->flush();
}

void capture_pointer(NativeWindow window) {
    Session session;
    Connection* c = session.live();
    if (c == nullptr) return;
    const Window capture = c->find(window) != nullptr ? static_cast<Window>(window) : 0;
    if (capture == c->pointer.capture && !c->pointer.grab_wanted) return;
    c->pointer.capture = capture;
    apply_grab(*c);
}

bool window_at(POINT point, NativeWindow* ours) {
    Session session;
    Connection* c = session.live();
    if (c == nullptr) return false;
    if (ours != nullptr) *ours = 0;
    // Down the window tree from the root: a window manager puts our windows
    // inside frames of its own.
    Window parent = c->root, child = 0;
    int x = 0, y = 0;
    bool over_any = false;
    while (c->x->XTranslateCoordinates(c->display, c->root, parent, point.x, point.y, &x, &y, &child) != False &&
           child != None) {
        over_any = true;
        if (c->find(child) != nullptr) {
            if (ours != nullptr) *ours = child;
            return true;
        }
        parent = child;
    }
    return over_any;
}

void forget_window_in_pointer(Connection& c, Window window) {
    PointerState& p = c.pointer;
    if (p.capture != window && p.clip_owner != window) return;
    if (p.capture == window) p.capture = 0;
    if (p.clip_owner == window) p.clip_owner = 0;  // the rectangle stays confined, by a window of its own
    apply_grab(c);
}

void retry_pointer_grab(Connection& c) {
    if (c.pointer.grab_wanted) apply_grab(c);
}

}  // namespace platform::x11
