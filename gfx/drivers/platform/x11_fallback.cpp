// Builds without the x11 backend's sources: no X11 desktop to serve.
#include "gfx/drivers/platform/backend.h"

namespace platform {

const Backend* x11_backend() { return nullptr; }

}  // namespace platform
