// Code pages 1252 (the ANSI code page), 437 (the OEM code page of the US
// console) and 65001 (UTF-8), to and from UTF-16.
//
// The two single-byte tables are here rather than borrowed from iconv, as
// the runtime's code-page conversion does, for two reasons: the results must
// match Windows, whose 1252 maps the five bytes that the standard leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) to the C1 controls of the same
// number, where glibc refuses them; and a window converts every typed
// character, which should not depend on which gconv modules a machine has.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "gfx/drivers/platform/core.h"

namespace platform {

using namespace detail;

namespace {

constexpr UINT kOemCodePage = 1;                // CP_OEMCP
constexpr DWORD kWideErrorInvalidChars = 0x80;  // WC_ERR_INVALID_CHARS
constexpr char16_t kReplacement = 0xFFFD;

// Code page 1252, bytes 0x80 to 0x9F; the rest is Latin-1.
// clang-format off
constexpr char16_t kAnsiHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
};
// clang-format on

// Code page 437, bytes 0x80 to 0xFF; the rest is ASCII (controls included).
// clang-format off
constexpr char16_t kOemHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};
// clang-format on

enum class Page { kAnsi, kOem, kUtf8, kUnknown };

Page page_of(UINT code_page) {
    switch (code_page) {
        case CP_ACP:
        case kAnsiCodePage: return Page::kAnsi;
        case kOemCodePage:
        case 437: return Page::kOem;
        case CP_UTF8: return Page::kUtf8;
        default: return Page::kUnknown;
    }
}

char16_t decode_byte(Page page, unsigned char byte) {
    if (page == Page::kAnsi) return byte >= 0x80 && byte < 0xA0 ? kAnsiHigh[byte - 0x80] : byte;
    return byte >= 0x80 ? kOemHigh[byte - 0x80] : byte;
}

// UTF-16 to byte, sorted for lookup; built once per code page.
using ReverseTable = std::vector<std::pair<char16_t, unsigned char>>;

ReverseTable build_reverse(Page page) {
    ReverseTable table;
    for (int byte = 0; byte < 256; ++byte)
        table.emplace_back(decode_byte(page, static_cast<unsigned char>(byte)), byte);
    std::sort(table.begin(), table.end());
    return table;
}

// The byte of a UTF-16 unit in a single-byte code page, or -1.
int encode_unit(Page page, char16_t unit) {
    static const ReverseTable ansi = build_reverse(Page::kAnsi);
    static const ReverseTable oem = build_reverse(Page::kOem);
    const ReverseTable& table = page == Page::kAnsi ? ansi : oem;
    auto found = std::lower_bound(table.begin(), table.end(), std::make_pair(unit, static_cast<unsigned char>(0)));
    return found != table.end() && found->first == unit ? found->second : -1;
}

// One UTF-8 sequence at `text` (at most `left` bytes): the code point and
// the bytes it takes. Invalid input gives -1 and the length of its longest
// start that could have begun a valid sequence (at least 1 byte), so that
// each such piece becomes one U+FFFD, as Unicode recommends and Windows does.
std::pair<int32_t, size_t> decode_utf8(const unsigned char* text, size_t left) {
    unsigned char lead = text[0];
    if (lead < 0x80) return {lead, 1};
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
        return {-1, 1};
    }
    int32_t value = lead & (0x7F >> length);
    for (size_t index = 1; index < length; ++index) {
        unsigned char byte = index < left ? text[index] : 0;
        bool fits = index == 1 ? byte >= low && byte <= high : (byte & 0xC0) == 0x80;
        if (index >= left || !fits) return {-1, index};
        value = value << 6 | (byte & 0x3F);
    }
    return {value, length};
}

void append_utf16(std::u16string& out, int32_t value) {
    if (value < 0x10000) {
        out.push_back(static_cast<char16_t>(value));
        return;
    }
    value -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (value >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (value & 0x3FF)));
}

void append_utf8(std::string& out, int32_t value) {
    if (value < 0x80) {
        out.push_back(static_cast<char>(value));
    } else if (value < 0x800) {
        out.push_back(static_cast<char>(0xC0 | value >> 6));
        out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
    } else if (value < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | value >> 12));
        out.push_back(static_cast<char>(0x80 | (value >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | value >> 18));
        out.push_back(static_cast<char>(0x80 | (value >> 12 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (value >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
    }
}

bool is_high_surrogate(char16_t unit) { return unit >= 0xD800 && unit < 0xDC00; }
bool is_low_surrogate(char16_t unit) { return unit >= 0xDC00 && unit < 0xE000; }

// Bytes to UTF-16; false when `strict` and the bytes are not valid.
bool decode(Page page, const unsigned char* text, size_t length, bool strict, std::u16string& out) {
    if (page != Page::kUtf8) {
        for (size_t index = 0; index < length; ++index) out.push_back(decode_byte(page, text[index]));
        return true;
    }
    for (size_t index = 0; index < length;) {
        auto [value, taken] = decode_utf8(text + index, length - index);
        if (value < 0 && strict) return false;
        append_utf16(out, value < 0 ? kReplacement : value);
        index += taken;
    }
    return true;
}

struct Encoded {
    std::string bytes;
    bool used_default = false;
    bool invalid = false;  // UTF-8: a lone surrogate
};

Encoded encode(Page page, const char16_t* wide, size_t length, char default_char) {
    Encoded result;
    for (size_t index = 0; index < length; ++index) {
        char16_t unit = wide[index];
        if (page != Page::kUtf8) {
            int byte = is_high_surrogate(unit) || is_low_surrogate(unit) ? -1 : encode_unit(page, unit);
            if (is_high_surrogate(unit) && index + 1 < length && is_low_surrogate(wide[index + 1]))
                ++index;  // one character
            result.used_default = result.used_default || byte < 0;
            result.bytes.push_back(byte < 0 ? default_char : static_cast<char>(byte));
            continue;
        }
        if (is_high_surrogate(unit) && index + 1 < length && is_low_surrogate(wide[index + 1])) {
            append_utf8(result.bytes, 0x10000 + ((unit - 0xD800) << 10) + (wide[index + 1] - 0xDC00));
            ++index;
        } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
            result.invalid = true;
            append_utf8(result.bytes, kReplacement);
        } else {
            append_utf8(result.bytes, unit);
        }
    }
    return result;
}

template <typename Unit>
int deliver(const Unit* data, size_t size, Unit* out, int out_length) {
    if (size > static_cast<size_t>(0x7FFFFFFF)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    if (out_length == 0) return static_cast<int>(size);
    if (static_cast<size_t>(out_length) < size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::copy(data, data + size, out);
    return static_cast<int>(size);
}

size_t wide_length_of(const WCHAR* wide) {
    size_t length = 0;
    while (wide[length] != 0) ++length;
    return length;
}

}  // namespace

int MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR text, int length, WCHAR* wide, int wide_length) {
    Page page = page_of(code_page);
    if (page == Page::kUnknown || text == nullptr || length == 0 || length < -1 || wide_length < 0 ||
        (wide == nullptr && wide_length > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (page == Page::kUtf8 && (flags & ~MB_ERR_INVALID_CHARS) != 0) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    size_t size = length < 0 ? std::strlen(text) + 1 : static_cast<size_t>(length);
    std::u16string converted;
    if (!decode(page, reinterpret_cast<const unsigned char*>(text), size, (flags & MB_ERR_INVALID_CHARS) != 0,
                converted)) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    return deliver(converted.data(), converted.size(), wide, wide_length);
}

int WideCharToMultiByte(UINT code_page, DWORD flags, const WCHAR* wide, int wide_length, LPSTR text, int length,
                        LPCSTR default_char, BOOL* used_default) {
    Page page = page_of(code_page);
    if (page == Page::kUnknown || wide == nullptr || wide_length == 0 || wide_length < -1 || length < 0 ||
        (text == nullptr && length > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (page == Page::kUtf8 && (default_char != nullptr || used_default != nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (page == Page::kUtf8 && (flags & ~kWideErrorInvalidChars) != 0) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    size_t size = wide_length < 0 ? wide_length_of(wide) + 1 : static_cast<size_t>(wide_length);
    Encoded encoded = encode(page, wide, size, default_char != nullptr ? *default_char : '?');
    if (encoded.invalid && (flags & kWideErrorInvalidChars) != 0) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    if (used_default != nullptr) *used_default = encoded.used_default ? TRUE : FALSE;
    return deliver(encoded.bytes.data(), encoded.bytes.size(), text, length);
}

namespace detail {

std::string utf8_from_ansi(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char byte : text) append_utf8(out, decode_byte(Page::kAnsi, static_cast<unsigned char>(byte)));
    return out;
}

}  // namespace detail

}  // namespace platform
