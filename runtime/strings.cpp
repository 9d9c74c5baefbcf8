#include "runtime/strings.h"

#include <cstdlib>
#include <cstring>

#include "runtime/runtime.h"

namespace rt {

namespace {

// Free entries form a stack through `next`; entries in use form a doubly
// linked list, newest first.
struct PoolEntry {
    PoolEntry* previous;
    PoolEntry* next;
    StringDescriptor descriptor;
};

struct TempStringPool {
    PoolEntry entries[kTempStringPoolSize];
    PoolEntry* free_top;
    PoolEntry* in_use;
    int32_t in_use_count;
};

TempStringPool* g_pool = nullptr;

TempStringPool* pool() {
    if (g_pool) return g_pool;
    g_pool = static_cast<TempStringPool*>(std::calloc(1, sizeof(TempStringPool)));
    if (g_pool == nullptr) return nullptr;
    for (int i = kTempStringPoolSize - 1; i >= 0; --i) {
        g_pool->entries[i].next = g_pool->free_top;
        g_pool->free_top = &g_pool->entries[i];
    }
    return g_pool;
}

PoolEntry* entry_of(StringDescriptor* descriptor) {
    if (g_pool == nullptr || descriptor == nullptr) return nullptr;
    auto address = reinterpret_cast<uintptr_t>(descriptor);
    auto first = reinterpret_cast<uintptr_t>(&g_pool->entries[0]);
    auto end = reinterpret_cast<uintptr_t>(&g_pool->entries[kTempStringPoolSize]);
    if (address < first || address >= end) return nullptr;
    std::size_t index = (address - first) / sizeof(PoolEntry);
    PoolEntry* entry = &g_pool->entries[index];
    return &entry->descriptor == descriptor ? entry : nullptr;
}

}  // namespace

StringDescriptor* str_temp_acquire() {
    TempStringPool* p = pool();
    if (p == nullptr || p->free_top == nullptr) return nullptr;
    PoolEntry* entry = p->free_top;
    p->free_top = entry->next;
    entry->previous = nullptr;
    entry->next = p->in_use;
    if (p->in_use) p->in_use->previous = entry;
    p->in_use = entry;
    ++p->in_use_count;
    entry->descriptor = {};
    return &entry->descriptor;
}

void str_destroy(StringDescriptor* descriptor) {
    if (descriptor == nullptr || descriptor->data == nullptr) return;
    std::free(descriptor->data);
    *descriptor = {};
}

int32_t str_temp_release(StringDescriptor* descriptor) {
    if (descriptor == nullptr) return -1;
    if (descriptor->length & STR_TEMPORARY) str_destroy(descriptor);
    PoolEntry* entry = entry_of(descriptor);
    if (entry == nullptr) return -1;
    if (entry->previous) {
        entry->previous->next = entry->next;
    } else {
        g_pool->in_use = entry->next;
    }
    if (entry->next) entry->next->previous = entry->previous;
    --g_pool->in_use_count;
    entry->descriptor = {};
    entry->previous = nullptr;
    entry->next = g_pool->free_top;
    g_pool->free_top = entry;
    return 0;
}

StringDescriptor* str_from_bytes(const char* bytes, uint32_t length) {
    StringDescriptor* descriptor = str_temp_acquire();
    if (descriptor == nullptr) return &globals().empty_string;
    descriptor->data = const_cast<char*>(bytes);
    descriptor->length = length & STR_LENGTH_MASK;
    descriptor->capacity = length & STR_LENGTH_MASK;
    return descriptor;
}

StringDescriptor* str_from_cstr(const char* text) {
    return str_from_bytes(text, text ? static_cast<uint32_t>(std::strlen(text)) : 0);
}

int32_t str_temp_in_use() { return g_pool ? g_pool->in_use_count : 0; }

}  // namespace rt
