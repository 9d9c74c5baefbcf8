// The console backend: the text console's side of the hook table.
//
// The runtime knows no console of its own. A console registers a backend
// record (its versions of the hooked operations and the few services the
// runtime needs of it), and every dispatcher of the runtime goes through
// `dispatch_hook`: the hook when a graphics screen has set it, else the
// console's version, else the runtime's own fallback, else nothing.
//
// Until a console registers, the default backend stands in: no console
// versions, and services that do nothing. File number 0 then has no handle
// (printing to it fails with error 1), no keys arrive but those the program
// pushes into the console key ring, and the dispatchers without a fallback do
// nothing and return 0.
//
// The installed backend is held outside the block that runtime_start zeroes
// and is constant-initialised, so a console may register from any static
// initializer, before or after the runtime's start. The console's own state
// is zero at load, so a console that registers after the first start has
// missed no reset.
#pragma once

#include "runtime/hooks.h"

namespace rt {

struct ConsoleBackend {
    // The console's versions of the hooked operations, in the hook table's
    // layout: the dispatchers call one when the graphics library has not set
    // its slot. A null slot means the console has no version of it; the
    // runtime's fallback runs, if it has one.
    RuntimeHooks operations;
    // Called by runtime_start at the outermost start: forgets what the console
    // remembers (output set-up, grid size, cursor). Required.
    void (*reset_state)();
    // Called before file number 0 is handed out and before the text operations
    // that move its column: sets up the runtime's console output handle
    // (globals().console_output) the first time. Required.
    void (*ensure_output_initialised)();
    // Called by the runtime's key ring before it looks for keys (key_text,
    // key_wait, key_waiting, the sleep that ends on a key): reads waiting input
    // without blocking and pushes its keys with console_key_push. Required.
    void (*poll_input)();
};

// The installed backend; the default one until a console registers.
const ConsoleBackend& console_backend();

// Installs `backend` (null: the default backend again) and returns the one it
// replaces. The record must outlive its use; a console's is static.
const ConsoleBackend* use_console_backend(const ConsoleBackend* backend);

// The result type of the hook slot `Slot` (a pointer to a RuntimeHooks member).
template <typename SlotPointer>
struct HookSlotResult;
template <typename Result, typename... Parameters>
struct HookSlotResult<Result (*RuntimeHooks::*)(Parameters...)> {
    using Type = Result;
};
template <auto Slot>
using HookResult = typename HookSlotResult<decltype(Slot)>::Type;

// Calls the operation of slot `Slot` with `args`: the hook when set, else the
// installed console's version, else `fallback` (the runtime's own version,
// called with the same arguments). The result is the one of whichever ran.
template <auto Slot, typename Fallback, typename... Args>
HookResult<Slot> dispatch_hook_or(Fallback fallback, Args... args) {
    if (auto handler = hooks().*Slot) return handler(args...);
    if (auto console_version = console_backend().operations.*Slot) return console_version(args...);
    return fallback(args...);
}

// As dispatch_hook_or for slots where the runtime has no version of its own:
// with neither hook nor console version nothing happens and the result is 0.
template <auto Slot, typename... Args>
HookResult<Slot> dispatch_hook(Args... args) {
    return dispatch_hook_or<Slot>([](Args...) { return HookResult<Slot>(); }, args...);
}

}  // namespace rt
