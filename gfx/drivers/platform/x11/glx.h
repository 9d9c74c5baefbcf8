// "opengl32.dll" on X11, over GLX (glx.cpp tells what it maps).
#pragma once

namespace platform::x11 {

// Registers the module when libGL is there, and otherwise leaves no "opengl32.dll" registered.
void register_glx_module();

}  // namespace platform::x11
