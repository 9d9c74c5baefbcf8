#include "runtime/context.h"

#include <cstdlib>

#include "runtime/runtime.h"

namespace rt {

void* context_get(int index, std::size_t size) {
    if (index < 0 || index >= kContextSlotCount) return nullptr;
    void*& block = globals().contexts.slot[index];
    if (block == nullptr) block = std::calloc(1, size);
    return block;
}

void context_free(int index) {
    if (index < 0 || index >= kContextSlotCount) return;
    void*& block = globals().contexts.slot[index];
    std::free(block);
    block = nullptr;
}

namespace {

ErrorState& error_state() {
    auto* state = static_cast<ErrorState*>(context_get(kErrorSlot, sizeof(ErrorState)));
    if (state == nullptr) {
        // Without memory for the error block, codes still have to be kept
        // somewhere; a static fallback keeps set_error/get_error consistent.
        static ErrorState fallback;
        return fallback;
    }
    return *state;
}

}  // namespace

int32_t set_error(int32_t code) {
    error_state().last_error = code;
    return code;
}

int32_t get_error() { return error_state().last_error; }

}  // namespace rt
