/*
 * Implements the string descriptors: a lazily allocated pool of 256 temporaries, buffer growth,
 * assignment and comparison. Operations read each pointer-and-size operand through bytes_of and
 * then pass it to release_operand, so a temporary descriptor given to them is released there.
 * Assignment to a descriptor either moves a temporary's buffer or copies into the target's own
 * buffer, sized by str_resize or str_alloc_exact. Assignment to a fixed buffer copies with
 * truncation. Pool entries move between a free stack and an in-use list in str_temp_acquire and
 * str_temp_release.
 */
#include "runtime/strings.h"

#include <cstdlib>
#include <cstring>

#include "runtime/memory.h"
#include "runtime/runtime.h"

namespace rt {

namespace {

//----------------------------------------------------------------------------
// The pool of temporaries

// Free entries form a stack through `next`; entries in use form a doubly
// linked list, newest first.
struct PoolEntry {
    PoolEntry* previous;
    PoolEntry* next;
    StringDescriptor descriptor;
    bool in_use;  // a second release of the same entry must not push it on the free stack again
};

struct TempStringPool {
    PoolEntry entries[kTempStringPoolSize];
    // Top of the free stack, linked through next; null when all 256 entries are in use.
    PoolEntry* free_top;
    PoolEntry* in_use;
    int32_t in_use_count;
};

TempStringPool* g_pool = nullptr;

TempStringPool* pool() {
    if (g_pool) return g_pool;
    // calloc zeroes every link and in_use flag. A failed allocation leaves g_pool null, and the
    // next call tries again.
    g_pool = static_cast<TempStringPool*>(std::calloc(1, sizeof(TempStringPool)));
    if (g_pool == nullptr) return nullptr;
    // Pushing from the last entry down leaves entries[0] on top, so the first acquire returns
    // entries[0].
    for (int i = kTempStringPoolSize - 1; i >= 0; --i) {
        g_pool->entries[i].next = g_pool->free_top;
        g_pool->free_top = &g_pool->entries[i];
    }
    return g_pool;
}

PoolEntry* entry_of(const StringDescriptor* descriptor) {
    if (g_pool == nullptr || descriptor == nullptr) return nullptr;
    auto address = reinterpret_cast<uintptr_t>(descriptor);
    auto first = reinterpret_cast<uintptr_t>(&g_pool->entries[0]);
    auto end = reinterpret_cast<uintptr_t>(&g_pool->entries[kTempStringPoolSize]);
    if (address < first || address >= end) return nullptr;
    PoolEntry* entry = &g_pool->entries[(address - first) / sizeof(PoolEntry)];
    // The exact-address check rejects pointers that fall inside an entry but not on its descriptor
    // member.
    return &entry->descriptor == descriptor ? entry : nullptr;
}

uint32_t length_of(const StringDescriptor& descriptor) { return descriptor.length & STR_LENGTH_MASK; }

// Rounds up to a multiple of 32: 40 gives 64, 32 stays 32, 0 stays 0.
uint32_t round_up_32(uint32_t length) { return (length + 31) & ~31u; }

//----------------------------------------------------------------------------
// Operands

struct Bytes {
    const char* data;
    uint32_t length;
};

// A source operand's bytes: a descriptor's data and length, or a
// zero-terminated text; null gives none.
Bytes bytes_of(const void* operand, int32_t size) {
    if (operand == nullptr) return {nullptr, 0};
    if (size == STRING_DESCRIPTOR) {
        auto* descriptor = static_cast<const StringDescriptor*>(operand);
        // A descriptor with null data reads as empty, whatever its length field holds.
        return {descriptor->data, descriptor->data ? length_of(*descriptor) : 0};
    }
    auto* text = static_cast<const char*>(operand);
    return {text, static_cast<uint32_t>(std::strlen(text))};
}

void release_operand(const void* operand, int32_t size) {
    // Zero-terminated operands are never released. A descriptor outside the pool still goes
    // through str_temp_release, which frees its buffer when the temporary bit is set.
    if (size == STRING_DESCRIPTOR)
        str_temp_release(const_cast<StringDescriptor*>(static_cast<const StringDescriptor*>(operand)));
}

void assign_to_buffer(char* buffer, int32_t size, Bytes source, bool fill) {
    if (size < 0) return;  // no buffer size can be negative
    uint32_t length = source.length;
    if (length > 0) {
        // Size 0 means the buffer's size is unknown, so the whole source and its terminator are
        // written.
        if (size == 0) {
            std::memmove(buffer, source.data, length);
            buffer[length] = '\0';
        } else if (static_cast<uint32_t>(size - 1) < length) {
            std::memmove(buffer, source.data, static_cast<std::size_t>(size - 1));
            buffer[size - 1] = '\0';
        } else {
            std::memmove(buffer, source.data, length);
            buffer[length] = '\0';
            // With fill, size 10 and a 3-byte source zero size - 1 - length = 6 bytes, indexes 3
            // to 8.
            if (fill && static_cast<int64_t>(size) - 2 >= length) {
                std::memset(buffer + length, 0, static_cast<std::size_t>(size - 1 - static_cast<int32_t>(length)));
            }
        }
        return;
    }
    // An empty source still writes a terminator, even into a buffer of unknown size.
    buffer[0] = '\0';
    if (fill && size > 0) std::memset(buffer, 0, static_cast<std::size_t>(size));
}

// Takes over a temporary's buffer.
void move_temporary(StringDescriptor& target, StringDescriptor& source, bool free_old) {
    if (free_old) mem_free(target.data);
    target.data = source.data;
    // The masked length drops the temporary bit, so the target owns the buffer as an ordinary
    // string.
    target.length = length_of(source);
    target.capacity = source.capacity;
    // The source is zeroed before its release, so str_temp_release neither frees the buffer the
    // target now owns nor sees the temporary bit.
    source = {};
    str_temp_release(&source);
}

// Copies the bytes into the target's own buffer.
void copy_into_descriptor(StringDescriptor& target, Bytes bytes, bool fresh) {
    // The source may lie inside the target's buffer, which resizing can free:
    // keep a copy of it until it has been written.
    char* kept = nullptr;
    auto buffer_start = reinterpret_cast<uintptr_t>(target.data);
    auto source_start = reinterpret_cast<uintptr_t>(bytes.data);
    // The range also covers buffer_start + capacity, the last possible terminator position.
    if (target.data && source_start >= buffer_start && source_start <= buffer_start + target.capacity) {
        kept = static_cast<char*>(std::malloc(bytes.length));
        // If the copy cannot be allocated, the target is left unchanged.
        if (kept == nullptr) return;
        std::memcpy(kept, bytes.data, bytes.length);
        bytes.data = kept;
    }
    bool ready;
    if (fresh) {
        ready = str_alloc_exact(&target, bytes.length);
    } else if (bytes.length != length_of(target) || target.data == nullptr) {
        ready = str_resize(&target, bytes.length, false);
    } else {
        ready = true;
    }
    // A buffer that could not be had leaves the target empty.
    if (ready && target.data) {
        std::memcpy(target.data, bytes.data, bytes.length);
        target.data[bytes.length] = '\0';
    }
    std::free(kept);
}

void assign_to_descriptor(StringDescriptor& target, const void* source, int32_t source_size, bool fresh) {
    Bytes bytes = bytes_of(source, source_size);
    if (bytes.length == 0) {
        if (fresh) {
            // A fresh target is only zeroed; its data is not freed.
            target = {};
        } else {
            str_destroy(&target);
        }
    } else if (source_size == STRING_DESCRIPTOR && source != &target &&
               (static_cast<const StringDescriptor*>(source)->length & STR_TEMPORARY)) {
        // A temporary source hands over its buffer. A source that is the target itself takes the
        // copy path instead.
        move_temporary(target, *const_cast<StringDescriptor*>(static_cast<const StringDescriptor*>(source)), !fresh);
        return;  // the source is back in the pool
    } else {
        copy_into_descriptor(target, bytes, fresh);
    }
    release_operand(source, source_size);
}

void* assign(void* target, int32_t target_size, const void* source, int32_t source_size, int32_t fill, bool fresh) {
    if (target == nullptr) {
        // A null target still releases a temporary source.
        release_operand(source, source_size);
    } else if (target_size == STRING_DESCRIPTOR) {
        assign_to_descriptor(*static_cast<StringDescriptor*>(target), source, source_size, fresh);
    } else {
        assign_to_buffer(static_cast<char*>(target), target_size, bytes_of(source, source_size), fill != 0);
        release_operand(source, source_size);
    }
    return target;
}

}  // namespace

//----------------------------------------------------------------------------
// Pool

StringDescriptor* str_temp_acquire() {
    TempStringPool* p = pool();
    if (p == nullptr || p->free_top == nullptr) return nullptr;
    PoolEntry* entry = p->free_top;
    p->free_top = entry->next;
    entry->previous = nullptr;
    // The entry moves from the free stack to the head of the in-use list.
    entry->next = p->in_use;
    if (p->in_use) p->in_use->previous = entry;
    p->in_use = entry;
    ++p->in_use_count;
    entry->in_use = true;
    entry->descriptor = {};
    return &entry->descriptor;
}

void str_destroy(StringDescriptor* descriptor) {
    if (descriptor == nullptr || descriptor->data == nullptr) return;
    mem_free(descriptor->data);
    *descriptor = {};
}

int32_t str_temp_release(StringDescriptor* descriptor) {
    if (descriptor == nullptr) return -1;
    PoolEntry* entry = entry_of(descriptor);
    // A pool entry that is already free returns -1 before anything is freed, so a second release
    // neither frees a buffer nor pushes the entry twice.
    if (entry && !entry->in_use) return -1;
    // Only descriptors flagged temporary lose their buffer. A str_from_bytes descriptor lacks the
    // flag, so it returns to the pool without freeing the bytes it wraps.
    if (descriptor->length & STR_TEMPORARY) str_destroy(descriptor);
    if (entry == nullptr) return -1;
    if (entry->previous) {
        entry->previous->next = entry->next;
    } else {
        g_pool->in_use = entry->next;
    }
    if (entry->next) entry->next->previous = entry->previous;
    --g_pool->in_use_count;
    entry->in_use = false;
    entry->descriptor = {};
    entry->previous = nullptr;
    entry->next = g_pool->free_top;
    g_pool->free_top = entry;
    return 0;
}

int32_t str_temp_in_use() { return g_pool ? g_pool->in_use_count : 0; }

StringDescriptor* str_empty() { return &globals().empty_string; }

StringDescriptor* str_from_bytes(const char* bytes, uint32_t length) {
    StringDescriptor* descriptor = str_temp_acquire();
    if (descriptor == nullptr) return str_empty();
    descriptor->data = const_cast<char*>(bytes);
    // No temporary bit is set, so releasing this descriptor never frees the wrapped bytes.
    descriptor->length = length & STR_LENGTH_MASK;
    descriptor->capacity = length & STR_LENGTH_MASK;
    return descriptor;
}

StringDescriptor* str_from_cstr(const char* text) {
    return str_from_bytes(text, text ? static_cast<uint32_t>(std::strlen(text)) : 0);
}

StringDescriptor* str_from_buffer(const char* bytes, int32_t size) {
    // A positive size counts the terminator, so size 10 gives 9 bytes. Zero or negative sizes fall
    // back to strlen.
    if (size > 0) return str_from_bytes(bytes, static_cast<uint32_t>(size - 1));
    return str_from_cstr(bytes);
}

//----------------------------------------------------------------------------
// Growth

bool str_resize(StringDescriptor* descriptor, uint32_t length, bool keep_contents) {
    if (descriptor == nullptr) return false;
    length &= STR_LENGTH_MASK;
    uint32_t rounded = round_up_32(length);
    // Example: length 40 rounds to 64, so wanted is 64 + 8 = 72. A buffer of capacity 80 is kept
    // (80 - 10 = 70 <= 72), one of 100 is replaced (100 - 12 = 88 > 72), and one of 30 is too
    // small.
    uint32_t wanted = rounded + rounded / 8;
    uint32_t capacity = descriptor->capacity;
    // The temporary bit is carried over onto the new length.
    uint32_t temporary = descriptor->length & STR_TEMPORARY;
    bool keep_buffer = descriptor->data && capacity >= length && capacity - capacity / 8 <= wanted;
    if (!keep_buffer) {
        if (keep_contents) {
            char* grown = static_cast<char*>(mem_realloc(descriptor->data, std::size_t{wanted} + 1));
            uint32_t grown_capacity = wanted;
            if (grown == nullptr) {
                // If the padded size fails, a second try asks for exactly length + 1 bytes.
                grown = static_cast<char*>(mem_realloc(descriptor->data, std::size_t{length} + 1));
                grown_capacity = length;
            }
            if (grown == nullptr) return false;
            descriptor->data = grown;
            descriptor->capacity = grown_capacity;
        } else {
            // Without keeping, the old buffer is freed before the new allocation, so its contents
            // are gone even when the allocation fails.
            mem_free(descriptor->data);
            descriptor->data = static_cast<char*>(mem_alloc(std::size_t{wanted} + 1));
            descriptor->capacity = wanted;
            if (descriptor->data == nullptr) {
                descriptor->data = static_cast<char*>(mem_alloc(std::size_t{length} + 1));
                descriptor->capacity = length;
            }
            if (descriptor->data == nullptr) {
                *descriptor = {};
                return false;
            }
        }
    }
    descriptor->length = length | temporary;
    descriptor->data[length] = '\0';
    return true;
}

bool str_alloc_exact(StringDescriptor* descriptor, uint32_t length) {
    if (descriptor == nullptr) return false;
    length &= STR_LENGTH_MASK;
    uint32_t rounded = round_up_32(length);
    // The old data pointer is overwritten without being freed, so the descriptor must hold
    // nothing. Length 40 gets capacity 64 with no extra eighth, and the result is not flagged
    // temporary.
    descriptor->data = static_cast<char*>(mem_alloc(std::size_t{rounded} + 1));
    descriptor->capacity = rounded;
    if (descriptor->data == nullptr) {
        descriptor->data = static_cast<char*>(mem_alloc(std::size_t{length} + 1));
        descriptor->capacity = length;
    }
    if (descriptor->data == nullptr) {
        *descriptor = {};
        return false;
    }
    descriptor->length = length;
    descriptor->data[length] = '\0';
    return true;
}

StringDescriptor* str_alloc_temp(StringDescriptor* descriptor, uint32_t length) {
    bool acquired = descriptor == nullptr;
    if (acquired) descriptor = str_temp_acquire();
    if (descriptor == nullptr) return nullptr;
    // A failed resize empties the descriptor. One acquired here goes back to the pool; one passed
    // in stays with the caller, now empty.
    if (!str_resize(descriptor, length, false)) {
        if (acquired) str_temp_release(descriptor);
        return nullptr;
    }
    descriptor->length |= STR_TEMPORARY;
    return descriptor;
}

//----------------------------------------------------------------------------
// Assignment and comparison

void* str_assign(void* target, int32_t target_size, const void* source, int32_t source_size, int32_t fill) {
    return assign(target, target_size, source, source_size, fill, false);
}

void* str_assign_new(void* target, int32_t target_size, const void* source, int32_t source_size, int32_t fill) {
    return assign(target, target_size, source, source_size, fill, true);
}

int32_t str_compare(const void* left, int32_t left_size, const void* right, int32_t right_size) {
    Bytes a = bytes_of(left, left_size), b = bytes_of(right, right_size);
    int32_t result = 0;
    uint32_t common = a.length < b.length ? a.length : b.length;
    // memcmp orders unsigned bytes and is skipped when there are no common bytes, since data may
    // be null. "abd" against "abc" gives 1; "ab" against "abc" gives -1 by length.
    int difference = common ? std::memcmp(a.data, b.data, common) : 0;
    if (difference != 0) {
        result = difference > 0 ? 1 : -1;
    } else if (a.length != b.length) {
        result = a.length > b.length ? 1 : -1;
    }
    // The operands are released only after their bytes have been compared.
    release_operand(left, left_size);
    release_operand(right, right_size);
    return result;
}

}  // namespace rt
