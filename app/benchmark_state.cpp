/*
 * Storage for the state that overlap.cpp shares; frames start enabled, and the style stays 0 until
 * start_up sets it.
 */
#include "app/benchmark_state.h"

namespace app {

int32_t border_enabled = 1;
int32_t line_style = 0;
int32_t colour_table[kColourCount] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                      13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25};

}  // namespace app
