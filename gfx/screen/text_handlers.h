// The graphics handlers of the runtime's hook table.
//
// While a screen is open every slot holds one of these, so text, keys, the
// mouse and sleeping work on the graphics screen. Handlers reach the screen
// through current_screen() and do nothing harmful when none is open.
#pragma once

namespace gfx {

// Fills all 27 slots with the graphics handlers.
void install_graphics_hooks();

}  // namespace gfx
