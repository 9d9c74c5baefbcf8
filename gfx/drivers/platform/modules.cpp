// Modules: the program itself, "user32.dll" with the functions that callers
// look up by name, and whatever the drivers register ("ddraw.dll"...).
//
// A registered module is "installed": LoadLibraryA loads it (counting
// loads), GetModuleHandleA finds it only while loaded, FreeLibrary counts
// down. "user32.dll" is always loaded, as in every Windows program with a
// window. Names compare without regard to case, without a folder, and with
// ".dll" added when they have no extension.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "gfx/drivers/platform/core.h"

namespace platform {

using namespace detail;

namespace {

// Already in normalised form, so it serves both as a key in the table and for comparison in
// is_loaded.
constexpr const char* kUser32 = "user32.dll";

// Ends with a null name, which GetProcAddress uses to stop its search.
const ModuleExport kUser32Exports[] = {
    {"TrackMouseEvent", reinterpret_cast<FARPROC>(&TrackMouseEvent)},
    {"MonitorFromPoint", reinterpret_cast<FARPROC>(&MonitorFromPoint)},
    {"MonitorFromWindow", reinterpret_cast<FARPROC>(&MonitorFromWindow)},
    {"FlashWindowEx", reinterpret_cast<FARPROC>(&FlashWindowEx)},
    {"SetLayeredWindowAttributes", reinterpret_cast<FARPROC>(&SetLayeredWindowAttributes)},
    {nullptr, nullptr},
};

// An id of 0 means none assigned yet; register_module assigns one. `loads` counts LoadLibraryA
// calls minus FreeLibrary calls.
struct Module {
    uintptr_t id = 0;
    const ModuleExport* exports = nullptr;
    int loads = 0;
};

struct ModuleTable {
    std::mutex mutex;
    std::map<std::string, Module> modules;  // by normalised name
    // The program's own handle id is distinct from every module's id. It answers
    // GetModuleHandleA(nullptr) and exports nothing.
    uintptr_t program = new_handle_id();
    ModuleTable() { modules.emplace(kUser32, Module{new_handle_id(), kUser32Exports, 0}); }
};

ModuleTable& module_table() {
    // Never destroyed, so module lookups still work during static destruction.
    static ModuleTable& table = *new ModuleTable;
    return table;
}

// Examples: "C:\\Sys\\DDRAW" becomes "ddraw.dll", and "sound.drv" stays "sound.drv". A dot
// anywhere in the remaining name prevents ".dll" from being added.
std::string normalised(std::string_view name) {
    size_t folder = name.find_last_of("/\\");
    if (folder != std::string_view::npos) name.remove_prefix(folder + 1);
    std::string lowered = lower_case(name);
    if (lowered.find('.') == std::string::npos) lowered += ".dll";
    return lowered;
}

bool is_loaded(const std::string& name, const Module& module) { return module.loads > 0 || name == kUser32; }

// The module of a handle, with its name; null when the handle names none.
Module* find_by_handle_locked(ModuleTable& table, HMODULE handle, const std::string** name) {
    // A linear scan: the table is keyed by name, not by id.
    for (auto& [key, module] : table.modules) {
        if (module.id == id_of(handle)) {
            *name = &key;
            return &module;
        }
    }
    return nullptr;
}

// A name that fits is copied with its terminator, and its length without the terminator is
// returned. A name that does not fit is truncated and terminated, returning `size` with an error.
// With "ddraw.dll" (9 characters): size 10 returns 9; size 5 gives "ddra" and returns 5.
DWORD copy_name(const std::string& name, LPSTR buffer, DWORD size) {
    if (buffer == nullptr || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (name.size() < size) {
        std::memcpy(buffer, name.c_str(), name.size() + 1);
        return static_cast<DWORD>(name.size());
    }
    std::memcpy(buffer, name.data(), size - 1);
    buffer[size - 1] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
}

std::string program_path() {
    char path[4096];
    // readlink adds no terminator, so the length is kept. On failure the name falls back to
    // "program".
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string("program");
}

}  // namespace

HMODULE GetModuleHandleA(LPCSTR name) {
    ModuleTable& table = module_table();
    // A null name returns the program's handle without taking the lock.
    if (name == nullptr) return handle_of<HMODULE>(table.program);
    if (!is_text(name)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard lock(table.mutex);
    std::string key = normalised(name);
    auto found = table.modules.find(key);
    if (found == table.modules.end() || !is_loaded(key, found->second)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return handle_of<HMODULE>(found->second.id);
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR name, DWORD size) {
    ModuleTable& table = module_table();
    // A null handle or the program's handle gives the path of the running executable.
    if (module == nullptr || id_of(module) == table.program) return copy_name(program_path(), name, size);
    std::string found_name;
    {
        std::lock_guard lock(table.mutex);
        const std::string* key = nullptr;
        if (find_by_handle_locked(table, module, &key) == nullptr) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return 0;
        }
        found_name = *key;
    }
    return copy_name(found_name, name, size);
}

HMODULE LoadLibraryA(LPCSTR name) {
    if (!is_text(name)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The backend registers the modules it serves once it is chosen.
    backend();
    ModuleTable& table = module_table();
    std::lock_guard lock(table.mutex);
    auto found = table.modules.find(normalised(name));
    if (found == table.modules.end()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // Each call adds one load, so every LoadLibraryA needs its own FreeLibrary before
    // GetModuleHandleA stops finding the module.
    ++found->second.loads;
    return handle_of<HMODULE>(found->second.id);
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
    ModuleTable& table = module_table();
    std::lock_guard lock(table.mutex);
    const std::string* key = nullptr;
    // For the program's handle `found` stays null, so the search is skipped and the call ends in
    // ERROR_PROC_NOT_FOUND.
    Module* found = id_of(module) == table.program ? nullptr : find_by_handle_locked(table, module, &key);
    if (id_of(module) != table.program && (found == nullptr || !is_loaded(*key, *found))) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // Lookup by ordinal (a number in place of the name) is not offered.
    if (found != nullptr && is_text(name)) {
        for (const ModuleExport* entry = found->exports; entry->name != nullptr; ++entry) {
            if (std::strcmp(entry->name, name) == 0) return entry->address;
        }
    }
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
}

BOOL FreeLibrary(HMODULE module) {
    ModuleTable& table = module_table();
    // The program's handle is never counted, so freeing it always succeeds.
    if (id_of(module) == table.program) return TRUE;
    std::lock_guard lock(table.mutex);
    const std::string* key = nullptr;
    Module* found = find_by_handle_locked(table, module, &key);
    if (found == nullptr || !is_loaded(*key, *found)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Clamped at 0: "user32.dll" counts as loaded even with 0 loads, so it can be freed without
    // the count going negative.
    found->loads = std::max(found->loads - 1, 0);
    return TRUE;
}

void register_module(const char* name, const ModuleExport* exports) {
    if (!is_text(name) || exports == nullptr) return;
    ModuleTable& table = module_table();
    std::lock_guard lock(table.mutex);
    // Registering again keeps the id and the load count, so handles already given out stay valid.
    // Only the export table changes, and it is kept as a pointer, so the caller's table must
    // outlive the registration.
    Module& module = table.modules[normalised(name)];
    if (module.id == 0) module.id = new_handle_id();
    module.exports = exports;
}

void unregister_module(const char* name) {
    if (!is_text(name)) return;
    ModuleTable& table = module_table();
    std::lock_guard lock(table.mutex);
    // After removal, handles of this module name nothing and LoadLibraryA fails for its name.
    table.modules.erase(normalised(name));
}

namespace detail {

const ModuleExport* user32_exports() { return kUser32Exports; }

}  // namespace detail

}  // namespace platform
