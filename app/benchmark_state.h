// Program-wide state of the collision benchmark that the library-side parts
// of the program read.
#pragma once

#include <cstdint>

namespace app {

inline constexpr int kColourCount = 26;

// Non-zero: frames round the sprites and round their intersection are drawn.
extern int32_t border_enabled;
// The style of the frames: 0x5555 and 0xAAAA in turn, one per tick.
extern int32_t line_style;
// Every colour the program draws with; filled with 0..25 at start.
extern int32_t colour_table[kColourCount];

}  // namespace app
