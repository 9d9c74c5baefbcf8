#include "gfx/drivers/platform/x11/xlib.h"

#include <dlfcn.h>

#include <mutex>

namespace platform::x11 {

namespace {

// Local: the X libraries' symbols must not take the place of anything the
// program defines; lazy binding is pointless since every symbol is looked up.
void* open_library(const char* name) { return name != nullptr ? dlopen(name, RTLD_NOW | RTLD_LOCAL) : nullptr; }

template <typename Function>
bool resolve(void* library, const char* name, Function* slot) {
    *slot = library != nullptr ? reinterpret_cast<Function>(dlsym(library, name)) : nullptr;
    return *slot != nullptr;
}

#define RIZOR_RESOLVE_ALL(name) all = resolve(library, #name, &t->name) && all;
#define RIZOR_CLEAR(name) t->name = nullptr;

// Resolves one group of functions from `library`. A group is usable only
// whole: a partial one is cleared so that no caller can reach half of an
// extension.
#define RIZOR_DEFINE_GROUP(function, LIST)  \
    bool function(void* library, Xlib* t) { \
        bool all = true;                    \
        LIST(RIZOR_RESOLVE_ALL)             \
        if (!all) {                         \
            LIST(RIZOR_CLEAR)               \
        }                                   \
        return all;                         \
    }

RIZOR_DEFINE_GROUP(resolve_required, RIZOR_XLIB_REQUIRED)
RIZOR_DEFINE_GROUP(resolve_shm, RIZOR_XSHM)
RIZOR_DEFINE_GROUP(resolve_shape, RIZOR_XSHAPE)
RIZOR_DEFINE_GROUP(resolve_randr, RIZOR_XRANDR)

// Each optional function stands alone.
void resolve_optional(void* library, Xlib* t) {
#define RIZOR_RESOLVE_ONE(name) resolve(library, #name, &t->name);
    RIZOR_XLIB_OPTIONAL(RIZOR_RESOLVE_ONE)
#undef RIZOR_RESOLVE_ONE
}

#undef RIZOR_DEFINE_GROUP
#undef RIZOR_CLEAR
#undef RIZOR_RESOLVE_ALL

}  // namespace

bool load_xlib(const XlibNames& names, Xlib* table) {
    *table = Xlib{};
    void* x11 = open_library(names.x11);
    Xlib loaded;
    if (x11 == nullptr || !resolve_required(x11, &loaded)) {
        // A library whose required functions are missing is of no use; the
        // optional ones are not looked at then. It stays open if it opened:
        // closing a library that may have run constructors is not worth it.
        return false;
    }
    resolve_optional(x11, &loaded);
    void* xext = open_library(names.xext);
    loaded.has_shm = resolve_shm(xext, &loaded);
    loaded.has_shape = resolve_shape(xext, &loaded);
    loaded.has_randr = resolve_randr(open_library(names.xrandr), &loaded);
    *table = loaded;
    return true;
}

const Xlib* xlib() {
    static Xlib table;
    static bool loaded = false;
    static std::once_flag once;
    std::call_once(once, [] { loaded = load_xlib(XlibNames{}, &table); });
    return loaded ? &table : nullptr;
}

}  // namespace platform::x11
