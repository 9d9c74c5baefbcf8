#include "runtime/print.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <type_traits>

#include "runtime/console_backend.h"
#include "runtime/context.h"
#include "runtime/strings.h"

namespace rt {

namespace {

constexpr int32_t kZoneWidth = 14;

bool wants_line_break(int32_t mask) { return mask & (PRINT_NEWLINE | PRINT_NEWLINE_TOO); }

void write(FileHandle& handle, const char* bytes, std::size_t length, int32_t mask) {
    if (length == 0) return;
    handle.ops->write(handle, reinterpret_cast<const uint8_t*>(bytes), static_cast<int32_t>(length), mask);
}

void zone_step(FileHandle& handle) {
    const FileHandle* last = &handle;
    while (last->next) last = last->next;
    uint32_t column = static_cast<uint32_t>(last->column), width = static_cast<uint32_t>(last->width);
    uint32_t next = (column + kZoneWidth) / kZoneWidth * kZoneWidth + 1;
    if (width != 0 && next > width - kZoneWidth) next = 1;  // compared as unsigned numbers
    if (next <= column + 1) {
        write(handle, "\r\n", 2, 0);
        return;
    }
    char blanks[kZoneWidth + 1];
    std::memset(blanks, ' ', sizeof blanks);
    write(handle, blanks, next - (column + 1), 0);
}

void apply_mask(FileHandle& handle, int32_t mask) {
    if (wants_line_break(mask)) {
        write(handle, "\r\n", 2, 0);
    } else if (mask & PRINT_ZONE) {
        zone_step(handle);
    }
}

// An item's bytes, then what the mask asks for. A line break goes out in the
// same write as a short item: the output is the same as from two writes, and
// text on a graphics screen costs a setup per write.
void write_item(FileHandle& handle, const char* bytes, std::size_t length, int32_t mask) {
    constexpr std::size_t kJoinedLimit = 256;
    if (length == 0 || length > kJoinedLimit - 2 || !wants_line_break(mask)) {
        write(handle, bytes, length, mask);
        apply_mask(handle, mask);
        return;
    }
    char joined[kJoinedLimit];
    std::memcpy(joined, bytes, length);
    std::memcpy(joined + length, "\r\n", 2);
    write(handle, joined, length + 2, mask);
}

// A number's digits and the line break its mask asks for, formatted without
// printf: numbers are printed often (every frame of a program that shows a
// counter), and the C library's formatter costs more than the drawing.
class NumberText {
public:
    // Signed numbers have a sign position: a blank before non-negative ones,
    // '-' before negative ones.
    template <typename Integer>
    NumberText(Integer value, int32_t mask) {
        if constexpr (std::is_signed_v<Integer>) {
            if (value >= 0) *end_++ = ' ';
        }
        end_ = std::to_chars(end_, text_ + kNumberRoom, value).ptr;
        if (wants_line_break(mask)) end_ = std::copy_n("\r\n", 2, end_);
    }
    const char* data() const { return text_; }
    std::size_t size() const { return static_cast<std::size_t>(end_ - text_); }

private:
    static constexpr std::ptrdiff_t kNumberRoom = 11;  // a sign and ten digits
    char text_[kNumberRoom + 2];
    char* end_ = text_;
};

int32_t print_number(int32_t file_number, const NumberText& text, int32_t mask) {
    FileHandle* handle = file_handle(file_number);
    if (handle == nullptr) return set_error(1);
    write(*handle, text.data(), text.size(), mask);
    if (mask & PRINT_ZONE) zone_step(*handle);
    return set_error(0);
}

}  // namespace

FileHandle* file_handle(int32_t file_number) {
    RuntimeGlobals& g = globals();
    FileHandle* handle = nullptr;
    if (file_number == 0) {
        console_backend().ensure_output_initialised();
        handle = &g.console_output;
    } else if (file_number == -1) {
        handle = &g.special_file;
    } else if (file_number >= 1 && file_number <= kFileCount) {
        handle = &g.files[file_number - 1];
    }
    return handle && handle->ops ? handle : nullptr;
}

int32_t print_string(int32_t file_number, StringDescriptor* text, int32_t mask) {
    FileHandle* handle = file_handle(file_number);
    if (handle == nullptr) {
        str_temp_release(text);
        return set_error(1);
    }
    const bool has_bytes = text && text->data && (text->length & STR_LENGTH_MASK) != 0;
    write_item(*handle, has_bytes ? text->data : nullptr, has_bytes ? text->length & STR_LENGTH_MASK : 0, mask);
    str_temp_release(text);
    return set_error(0);
}

int32_t print_int(int32_t file_number, int32_t value, int32_t mask) {
    return print_number(file_number, NumberText(value, mask), mask);
}

int32_t print_uint(int32_t file_number, uint32_t value, int32_t mask) {
    return print_number(file_number, NumberText(value, mask), mask);
}

int32_t print_cstr(int32_t file_number, const char* text, int32_t mask) {
    FileHandle* handle = file_handle(file_number);
    if (handle == nullptr) return set_error(1);
    write_item(*handle, text, text ? std::strlen(text) : 0, mask);
    return set_error(0);
}

int32_t print_end(int32_t file_number, int32_t mask) {
    FileHandle* handle = file_handle(file_number);
    if (handle == nullptr) return set_error(1);
    apply_mask(*handle, mask);
    return set_error(0);
}

int32_t print_zone(int32_t file_number) {
    FileHandle* handle = file_handle(file_number);
    if (handle == nullptr) return set_error(1);
    zone_step(*handle);
    return set_error(0);
}

}  // namespace rt
