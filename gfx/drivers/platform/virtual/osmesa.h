// "opengl32.dll" of the virtual desktop, over OSMesa.
#pragma once

namespace platform {

// Registers the module when libOSMesa can be loaded; otherwise unregisters
// any "opengl32.dll" (a desktop without OpenGL). True when registered.
bool register_osmesa_module();

}  // namespace platform
