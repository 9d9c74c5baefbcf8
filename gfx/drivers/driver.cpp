#include "gfx/drivers/driver.h"

#include "gfx/drivers/dx/dx_driver.h"
#include "gfx/drivers/gdi/gdi_driver.h"
#include "gfx/drivers/gl/gl_driver.h"

namespace gfx {

namespace {

// The null driver's lock guards nothing: without a display thread there is no
// one to share the framebuffer with.
void null_lock() {}
void null_unlock() {}

}  // namespace

const DisplayDriver null_driver{
    "Null",  nullptr, nullptr, null_lock, null_unlock, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr,   nullptr,     nullptr, nullptr,
};

const DisplayDriver* const driver_list[] = {&dx_driver, &gdi_driver, &gl_driver, nullptr};

}  // namespace gfx
