// The X libraries, opened with dlopen at first use.
//
// The program has no link-time dependency on any X library: it starts, and
// runs headless, on a machine without them. The X development headers are
// used for types, constants and the macros that only read the Display record
// (DefaultScreen, RootWindow...), never for a symbol the linker would resolve.
//
// libX11.so.6 is required: without it, or without one of its required
// functions, there is no table and the x11 backend reports itself
// unavailable. libXext.so.6 (MIT-SHM, SHAPE) and libXrandr.so.2 are optional:
// each group of their functions is there only when all of it resolved, which
// the `has_*` flags say. Libraries stay loaded for the life of the process.
#pragma once

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/shape.h>

namespace platform::x11 {

// The functions of libX11 the backend cannot do without.
#define RIZOR_XLIB_REQUIRED(X)    \
    X(XOpenDisplay)               \
    X(XCloseDisplay)              \
    X(XSetErrorHandler)           \
    X(XSetIOErrorHandler)         \
    X(XFlush)                     \
    X(XSync)                      \
    X(XPending)                   \
    X(XNextEvent)                 \
    X(XPeekEvent)                 \
    X(XEventsQueued)              \
    X(XInternAtom)                \
    X(XCreateWindow)              \
    X(XDestroyWindow)             \
    X(XMapWindow)                 \
    X(XMapRaised)                 \
    X(XUnmapWindow)               \
    X(XWithdrawWindow)            \
    X(XIconifyWindow)             \
    X(XMoveResizeWindow)          \
    X(XRaiseWindow)               \
    X(XLowerWindow)               \
    X(XChangeWindowAttributes)    \
    X(XSelectInput)               \
    X(XGetWindowAttributes)       \
    X(XChangeProperty)            \
    X(XDeleteProperty)            \
    X(XGetWindowProperty)         \
    X(XFree)                      \
    X(XSetWMProtocols)            \
    X(XAllocSizeHints)            \
    X(XSetWMNormalHints)          \
    X(XAllocWMHints)              \
    X(XSetWMHints)                \
    X(XAllocClassHint)            \
    X(XSetClassHint)              \
    X(XSendEvent)                 \
    X(XSetInputFocus)             \
    X(XQueryPointer)              \
    X(XQueryKeymap)               \
    X(XWarpPointer)               \
    X(XGrabPointer)               \
    X(XUngrabPointer)             \
    X(XDefineCursor)              \
    X(XCreateFontCursor)          \
    X(XCreatePixmapCursor)        \
    X(XCreateBitmapFromData)      \
    X(XFreePixmap)                \
    X(XFreeCursor)                \
    X(XTranslateCoordinates)      \
    X(XCreateColormap)            \
    X(XFreeColormap)              \
    X(XStoreColors)               \
    X(XInstallColormap)           \
    X(XCreateGC)                  \
    X(XFreeGC)                    \
    X(XCreateImage)               \
    X(XPutImage)                  \
    X(XGetImage)                  \
    X(XListPixmapFormats)         \
    X(XLookupString)              \
    X(XLookupKeysym)              \
    X(XRefreshKeyboardMapping)    \
    X(XkbSetDetectableAutoRepeat) \
    X(XkbKeycodeToKeysym)         \
    X(XDisplayKeycodes)           \
    X(XGetSelectionOwner)         \
    X(XGetErrorText)

// libX11 functions that older versions lack (XSetIOErrorExitHandler came with 1.7).
#define RIZOR_XLIB_OPTIONAL(X) X(XSetIOErrorExitHandler)

// MIT-SHM, from libXext.
#define RIZOR_XSHM(X)     \
    X(XShmQueryExtension) \
    X(XShmCreateImage)    \
    X(XShmAttach)         \
    X(XShmDetach)         \
    X(XShmPutImage)

// SHAPE, from libXext.
#define RIZOR_XSHAPE(X)        \
    X(XShapeQueryExtension)    \
    X(XShapeCombineRectangles) \
    X(XShapeCombineMask)

// RandR's screen configuration calls, from libXrandr.
#define RIZOR_XRANDR(X)              \
    X(XRRQueryExtension)             \
    X(XRRSelectInput)                \
    X(XRRUpdateConfiguration)        \
    X(XRRGetScreenInfo)              \
    X(XRRFreeScreenConfigInfo)       \
    X(XRRConfigSizes)                \
    X(XRRConfigRates)                \
    X(XRRConfigCurrentConfiguration) \
    X(XRRConfigCurrentRate)          \
    X(XRRSetScreenConfigAndRate)

// One pointer per function, typed from the header's own declaration (decltype
// does not make the linker look for the symbol).
struct Xlib {
#define RIZOR_XLIB_MEMBER(name) decltype(&::name) name = nullptr;
    RIZOR_XLIB_REQUIRED(RIZOR_XLIB_MEMBER)
    RIZOR_XLIB_OPTIONAL(RIZOR_XLIB_MEMBER)
    RIZOR_XSHM(RIZOR_XLIB_MEMBER)
    RIZOR_XSHAPE(RIZOR_XLIB_MEMBER)
    RIZOR_XRANDR(RIZOR_XLIB_MEMBER)
#undef RIZOR_XLIB_MEMBER

    bool has_shm = false;    // every MIT-SHM function resolved
    bool has_shape = false;  // every SHAPE function resolved
    bool has_randr = false;  // every RandR function resolved
};

// The library names the process loads.
struct XlibNames {
    const char* x11 = "libX11.so.6";
    const char* xext = "libXext.so.6";
    const char* xrandr = "libXrandr.so.2";
};

// Opens the libraries by these names and resolves the table; false (and the
// table left empty) when libX11 or one of its required functions is missing.
// Tests call it with names that do not exist.
//
// XInitThreads is not called: one lock of the backend's own serialises every
// call on its display, so Xlib's locking (on by default since libX11 1.8)
// adds nothing; and on a broken connection that locking misbehaves (the
// call that meets the loss releases a lock it does not hold), which is why
// no call is made on a lost display again.
bool load_xlib(const XlibNames& names, Xlib* table);

// The process's table, loaded on the first call (thread-safe); null when the
// machine has no usable libX11.
const Xlib* xlib();

}  // namespace platform::x11
