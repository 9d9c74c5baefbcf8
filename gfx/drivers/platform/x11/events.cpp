#include "gfx/drivers/platform/x11/events.h"

#include <array>
#include <atomic>
#include <memory>

#include <X11/keysym.h>

#include "gfx/drivers/platform/x11/connection.h"
#include "gfx/drivers/platform/x11/keys.h"
#include "gfx/drivers/platform/x11/layout.h"
#include "gfx/drivers/platform/x11/modes.h"
#include "gfx/drivers/platform/x11/pointer.h"
#include "gfx/drivers/platform/x11/windows.h"

namespace platform::x11 {

namespace {

// A pump returns after this many events even if more keep coming, so that a
// flood of motion cannot keep the caller's PeekMessageA from its queue.
constexpr int kMostEventsPerPump = 1024;

// X's wheel and extra buttons (5 is the wheel turned down).
constexpr unsigned kWheelUp = 4, kWheelLeft = 6, kWheelRight = 7;
constexpr unsigned kBack = 8, kForward = 9;

POINT root_point(int x, int y) { return POINT{x, y}; }

bool same_rect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

//----------------------------------------------------------------------------
// Keys

// The key state the core's translation (TranslateMessage, which knows the US
// layout only) will see for a key pressed with these X modifiers.
std::array<BYTE, 256> key_state_for(unsigned x_state, bool altgr) {
    std::array<BYTE, 256> keys{};
    auto press = [&keys](BYTE generic, BYTE sided) { keys[generic] = keys[sided] = 0x80; };
    if ((x_state & ShiftMask) != 0) press(VK_SHIFT, VK_LSHIFT);
    if ((x_state & ControlMask) != 0) press(VK_CONTROL, VK_LCONTROL);
    if ((x_state & Mod1Mask) != 0) press(VK_MENU, VK_LMENU);
    if (altgr) {
        press(VK_CONTROL, VK_LCONTROL);
        press(VK_MENU, VK_RMENU);
    }
    if ((x_state & LockMask) != 0) keys[VK_CAPITAL] = 0x01;
    return keys;
}

// Whether the core's translation makes a character of this key.
bool core_types_character(UINT virtual_key, ScanCode scan, const std::array<BYTE, 256>& keys) {
    const UINT key = virtual_key != 0 ? virtual_key : core::virtual_key_from_scan(scan.code, scan.extended);
    WORD character = 0;
    return key != 0 && ToAscii(key, scan.code, keys.data(), &character, 0) != 0;
}

struct KeyReport {
    HWND window = nullptr;
    UINT virtual_key = 0;
    ScanCode scan;
    bool down = false;
    int32_t character = -1;  // code page 1252, as the X keyboard mapping types it; -1: none
    unsigned x_state = 0;    // the modifiers X reported with the key
    bool altgr = false;      // AltGr was held
};

// The key message; then the character the X keyboard mapping types, when
// the core's translation will not make one (AltGr characters). Run outside
// the display lock: the core's services take a lock of their own.
void deliver_key(const KeyReport& key) {
    core::key_event(key.window, key.virtual_key, key.scan.code, key.scan.extended, key.down);
    if (key.character < 0) return;
    if (core_types_character(key.virtual_key, key.scan, key_state_for(key.x_state, key.altgr))) return;
    core::char_event(key.window, static_cast<BYTE>(key.character));
}

// The character of a key press by the X keyboard mapping; -1 for none. X
// leaves the symbol as it is under Ctrl, where Windows types a control
// character, which the core makes.
int32_t typed_character(const XKeyEvent& event, KeySym typed) {
    if ((event.state & ControlMask) != 0) return -1;
    const int32_t unicode = unicode_from_keysym(typed);
    return unicode >= 0 ? cp1252_from_unicode(unicode) : -1;
}

UINT virtual_key_of(const Connection& c, XKeyEvent& event, ScanCode scan, KeySym typed) {
    if (const UINT modifier = modifier_virtual_key(scan); modifier != 0) return modifier;
    const KeySym base = c.x->XLookupKeysym(&event, 0);
    // The keypad's keys change with Num Lock, which the typed symbol follows.
    return virtual_key_from_keysym(IsKeypadKey(base) ? typed : base);
}

// With X's plain auto-repeat a held key gives release-press pairs with one
// time stamp; the release is dropped so the press counts as a repeat.
bool is_repeat_release(const Connection& c, const XKeyEvent& release) {
    if (c.detectable_repeat || c.x->XEventsQueued(c.display, QueuedAfterReading) == 0) return false;
    XEvent next;
    c.x->XPeekEvent(c.display, &next);
    return next.type == KeyPress && next.xkey.keycode == release.keycode && next.xkey.time == release.time;
}

void translate_key(Session& session, Connection& c, const WindowData& w, XKeyEvent& event, bool down) {
    if (!down && is_repeat_release(c, event)) return;
    KeyReport key;
    key.window = w.handle;
    key.scan = scan_code_from_keycode(event.keycode);
    key.down = down;
    KeySym typed = NoSymbol;
    char text[16];
    c.x->XLookupString(&event, text, sizeof text, &typed, nullptr);
    key.virtual_key = virtual_key_of(c, event, key.scan, typed);
    // Windows reports AltGr as left Ctrl and right Alt together.
    const bool altgr = key.virtual_key == VK_RMENU && c.x->XLookupKeysym(&event, 0) == XK_ISO_Level3_Shift;
    if (altgr) c.altgr_down = down;
    if (down && !altgr) {
        key.character = typed_character(event, typed);
        key.x_state = event.state;
        key.altgr = c.altgr_down;
    }
    const KeyReport control{w.handle, VK_LCONTROL, {0x1D, false}, down};
    if (altgr && down) session.report([control] { deliver_key(control); });
    session.report([key] { deliver_key(key); });
    if (altgr && !down) session.report([control] { deliver_key(control); });
}

//----------------------------------------------------------------------------
// Pointer

void translate_button(Session& session, const WindowData& w, const XButtonEvent& event, bool down) {
    const HWND window = w.handle;
    const POINT at = root_point(event.x_root, event.y_root);
    if (event.button >= kWheelUp && event.button <= kWheelRight) {
        if (!down) return;  // a notch is one press; its release means nothing
        const bool horizontal = event.button >= kWheelLeft;
        const int delta = (event.button == kWheelUp || event.button == kWheelRight) ? WHEEL_DELTA : -WHEEL_DELTA;
        session.report([=] { core::mouse_wheel(window, delta, horizontal, at); });
        return;
    }
    MouseButton button;
    switch (event.button) {
        case Button1: button = MouseButton::kLeft; break;
        case Button2: button = MouseButton::kMiddle; break;
        case Button3: button = MouseButton::kRight; break;
        case kBack: button = MouseButton::kExtra1; break;
        case kForward: button = MouseButton::kExtra2; break;
        default: return;
    }
    session.report([=] { core::mouse_button(window, button, down, at); });
}

// Only the last of a run of motions is reported, as Windows coalesces
// WM_MOUSEMOVE.
bool more_motion_follows(const Connection& c, const XMotionEvent& motion) {
    if (c.x->XEventsQueued(c.display, QueuedAlready) == 0) return false;
    XEvent next;
    c.x->XPeekEvent(c.display, &next);
    return next.type == MotionNotify && next.xmotion.window == motion.window;
}

void translate_motion(Session& session, const Connection& c, const WindowData& w, const XMotionEvent& event) {
    if (more_motion_follows(c, event)) return;
    const HWND window = w.handle;
    const POINT at = root_point(event.x_root, event.y_root);
    session.report([=] { core::mouse_moved(window, at); });
}

// Crossings that a grab starting makes are not the pointer moving.
void translate_crossing(Session& session, const WindowData& w, const XCrossingEvent& event) {
    if (event.mode == NotifyGrab) return;
    const HWND window = w.handle;
    if (event.type == EnterNotify) {
        const POINT at = root_point(event.x_root, event.y_root);
        session.report([=] { core::mouse_moved(window, at); });
    } else if (event.detail != NotifyInferior) {
        session.report([=] { core::mouse_left(window); });
    }
}

//----------------------------------------------------------------------------
// Focus, structure, properties

// Focus moves that a keyboard grab makes (a window manager's Alt+Tab) and
// those that only concern the pointer's window are not focus changes.
bool is_real_focus_change(const XFocusChangeEvent& event) {
    return (event.mode == NotifyNormal || event.mode == NotifyWhileGrabbed) && event.detail != NotifyPointer &&
           event.detail != NotifyPointerRoot && event.detail != NotifyDetailNone;
}

void translate_focus(Session& session, Connection& c, WindowData& w, const XFocusChangeEvent& event) {
    if (!is_real_focus_change(event)) return;
    if (event.type == FocusIn) {
        c.focus_loss_pending = false;  // moving to this window says it all
        install_colormap(c, w);
        retry_pointer_grab(c);
        const HWND window = w.handle;
        session.report([window] { core::focus_changed(window); });
    } else if (event.detail != NotifyInferior) {
        c.altgr_down = false;  // its release goes elsewhere
        c.focus_loss_pending = true;
    }
}

// Tells the core where the client area is now: the position from the
// server (relative to the root, whatever frame the window manager put
// around it), the size from the event that announced it.
void report_client_area(Session& session, const Connection& c, WindowData& w, int width, int height) {
    int x = 0, y = 0;
    Window child = 0;
    if (c.x->XTranslateCoordinates(c.display, w.id, c.root, 0, 0, &x, &y, &child) == False) return;
    const RECT client{x, y, x + width, y + height};
    if (same_rect(client, w.client)) return;
    w.client = client;
    const bool by_user = !same_rect(client, w.requested);
    const HWND window = w.handle;
    session.report([=] { core::window_moved(window, client, by_user); });
}

// A window manager moves its frame, not the window inside, and the window
// hears nothing of it: the frame's own moves are watched too.
void watch_frame(Session& session, const Connection& c, WindowData& w, const XReparentEvent& event) {
    w.frame = event.parent != c.root ? event.parent : 0;
    if (w.frame != 0) {
        ErrorTrap trap(c);  // the frame may be gone already
        c.x->XSelectInput(c.display, w.frame, StructureNotifyMask);
        trap.failed();
    }
    report_client_area(session, c, w, w.client.right - w.client.left, w.client.bottom - w.client.top);
}

WindowData* window_in_frame(const Connection& c, Window frame) {
    for (const auto& [id, w] : c.windows) {
        if (w->frame == frame && frame != 0) return w.get();
    }
    return nullptr;
}

void translate_map(Connection& c, WindowData& w) {
    w.mapped = true;
    if (w.take_focus_when_mapped && !c.window_manager) take_focus(c, w);
    w.take_focus_when_mapped = false;
    install_colormap(c, w);
    retry_pointer_grab(c);
}

void translate_property(Session& session, const Connection& c, WindowData& w, const XPropertyEvent& event) {
    if (event.atom != c.atoms.wm_state) return;
    const std::vector<unsigned long> state = read_property(c, w.id, c.atoms.wm_state, c.atoms.wm_state);
    if (state.empty() || (state[0] != IconicState && state[0] != NormalState)) return;
    report_minimized(session, w, state[0] == IconicState);
}

void translate_client_message(Session& session, const Connection& c, const WindowData& w,
                              const XClientMessageEvent& event) {
    if (event.message_type != c.atoms.wm_protocols || event.format != 32) return;
    if (static_cast<Atom>(event.data.l[0]) != c.atoms.wm_delete_window) return;
    const HWND window = w.handle;
    session.report([window] { core::close_requested(window); });
}

void translate_expose(Session& session, const WindowData& w, const XExposeEvent& event) {
    const HWND window = w.handle;
    const RECT area{event.x, event.y, event.x + event.width, event.y + event.height};
    session.report([=] { core::invalidated(window, area); });
}

//----------------------------------------------------------------------------

// Events that are about the screen or the keyboard, not a window of ours.
bool translate_screen_event(Session& session, Connection& c, XEvent& event) {
    if (event.type == MappingNotify) {
        c.x->XRefreshKeyboardMapping(&event.xmapping);
        if (event.xmapping.request == MappingKeyboard) {
            auto layout = std::make_shared<const detail::KeyboardLayout>(read_keyboard_layout(c));
            session.report([layout] { core::set_keyboard_layout(layout.get()); });
        }
        return true;
    }
    if (c.randr && event.type == c.randr_event_base + RRScreenChangeNotify) {
        c.x->XRRUpdateConfiguration(&event);
        report_display_change(session, c, DisplayWidth(c.display, c.screen), DisplayHeight(c.display, c.screen));
        return true;
    }
    return false;
}

void translate_event(Session& session, Connection& c, XEvent& event) {
    if (translate_screen_event(session, c, event)) return;
    WindowData* w = c.find(event.xany.window);
    if (w == nullptr && event.type == ConfigureNotify) {
        if (WindowData* framed = window_in_frame(c, event.xconfigure.window)) {
            report_client_area(session, c, *framed, framed->client.right - framed->client.left,
                               framed->client.bottom - framed->client.top);
        }
        return;
    }
    if (w == nullptr) return;  // a window already destroyed, or the confinement window
    switch (event.type) {
        case KeyPress: translate_key(session, c, *w, event.xkey, true); break;
        case KeyRelease: translate_key(session, c, *w, event.xkey, false); break;
        case ButtonPress: translate_button(session, *w, event.xbutton, true); break;
        case ButtonRelease: translate_button(session, *w, event.xbutton, false); break;
        case MotionNotify: translate_motion(session, c, *w, event.xmotion); break;
        case EnterNotify:
        case LeaveNotify: translate_crossing(session, *w, event.xcrossing); break;
        case FocusIn:
        case FocusOut: translate_focus(session, c, *w, event.xfocus); break;
        case Expose: translate_expose(session, *w, event.xexpose); break;
        case ConfigureNotify:
            report_client_area(session, c, *w, event.xconfigure.width, event.xconfigure.height);
            break;
        case ReparentNotify: watch_frame(session, c, *w, event.xreparent); break;
        case MapNotify: translate_map(c, *w); break;
        case UnmapNotify: w->mapped = false; break;
        case PropertyNotify: translate_property(session, c, *w, event.xproperty); break;
        case ClientMessage: translate_client_message(session, c, *w, event.xclient); break;
        default: break;
    }
}

// A window manager that minimises a window takes the focus away before it
// marks the window iconic. The focus loss is told after the rest of what
// came with it, so that a minimised window hears of both at once, as the
// WM_ACTIVATE of Windows says (minimised in its high word).
void read_pending_events(Session& session, Connection& c) {
    for (int read = 0; read < kMostEventsPerPump && !connection_lost() && c.x->XPending(c.display) > 0; ++read) {
        XEvent event;
        c.x->XNextEvent(c.display, &event);
        translate_event(session, c, event);
    }
    if (c.focus_loss_pending) session.report([] { core::focus_changed(nullptr); });
    c.focus_loss_pending = false;
}

// A lost connection closes every window the way its close box would: the
// program decides what to do, as it does with WM_CLOSE.
void report_loss(Session& session) {
    Connection* c = session.any();
    if (c == nullptr || !connection_lost() || c->close_reported) return;
    c->close_reported = true;
    for (const auto& [id, w] : c->windows) {
        const HWND window = w->handle;
        session.report([window] { core::close_requested(window); });
    }
}

std::atomic<bool> g_pumping{false};

}  // namespace

void pump_events() {
    if (g_pumping.exchange(true)) return;
    {
        Session session;
        if (Connection* c = session.live()) read_pending_events(session, *c);
        report_loss(session);
    }  // the reports are delivered here, still as the only pump
    g_pumping.store(false);
}

}  // namespace platform::x11
