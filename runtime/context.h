// Context slots and the error state.
//
// Five lazily created, zero-filled blocks shared by the runtime and the
// graphics library: slot 0 holds the ErrorState, slot 4 the drawing context.
// Nothing frees them during a run; they live until the process ends.
//
// Result convention of the whole runtime: operations that report a result end
// with `return set_error(code)`: 0 success, 1 invalid argument or an operation
// that the current output cannot perform (3 and 4 from the file layer).
#pragma once

#include <cstddef>
#include <cstdint>

namespace rt {

inline constexpr int kContextSlotCount = 5;
inline constexpr int kErrorSlot = 0;
inline constexpr int kDrawContextSlot = 4;

struct ContextSlots {
    void* slot[kContextSlotCount];
};

struct ErrorState {
    int32_t reserved0;
    int32_t last_error;
    int32_t reserved[5];
};
static_assert(sizeof(ErrorState) == 7 * 4);

// The block of slot `index`, allocated zero-filled with `size` bytes on the
// first request. Null for an index outside 0..4 or when memory runs out.
void* context_get(int index, std::size_t size);
// Frees one slot and nulls it.
void context_free(int index);

// Stores `code` as the last error and returns it.
int32_t set_error(int32_t code);
// The last stored error code (0 before any).
int32_t get_error();

}  // namespace rt
