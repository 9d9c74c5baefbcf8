// Code page conversion through glibc's iconv, by way of UTF-16 like the
// platform calls it stands in for: invalid input becomes U+FFFD on the way
// in, characters the target lacks become "?" on the way out.
#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <string>
#include <vector>

#include "runtime/memory.h"
#include "runtime/strings.h"

namespace rt {

namespace {

constexpr int32_t kCodePageSystem = 0;
constexpr int32_t kCodePageUtf8 = 65001;

std::string iconv_name(int32_t code_page) {
    if (code_page == kCodePageSystem) {
        const char* codeset = nl_langinfo(CODESET);
        return codeset && *codeset ? codeset : "UTF-8";
    }
    if (code_page == kCodePageUtf8) return "UTF-8";
    return "CP" + std::to_string(code_page);
}

class Converter {
public:
    Converter(const std::string& to, const std::string& from) : handle_(iconv_open(to.c_str(), from.c_str())) {}
    ~Converter() {
        if (ok()) iconv_close(handle_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

    // Converts all of `in`; on an invalid or unconvertible sequence writes
    // `replacement` and skips `skip(in, left)` bytes.
    template <typename Skip>
    std::vector<char> run(const char* in, std::size_t left, const std::vector<char>& replacement, Skip skip) {
        std::vector<char> out;
        char buffer[256];
        iconv(handle_, nullptr, nullptr, nullptr, nullptr);
        while (left > 0) {
            char* to = buffer;
            std::size_t room = sizeof buffer;
            std::size_t result = iconv(handle_, const_cast<char**>(&in), &left, &to, &room);
            out.insert(out.end(), buffer, to);
            if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
                out.insert(out.end(), replacement.begin(), replacement.end());
                std::size_t step = skip(in, left);
                in += step;
                left -= step;
            }
        }
        return out;
    }

private:
    iconv_t handle_;
};

std::size_t one_byte(const char*, std::size_t) { return 1; }

// One UTF-16 unit, or a surrogate pair taken whole.
std::size_t one_character(const char* in, std::size_t left) {
    if (left < 2) return left;
    auto high = static_cast<unsigned char>(in[1]);
    return left >= 4 && high >= 0xD8 && high <= 0xDB ? 4 : 2;
}

StringDescriptor* temporary_with(const std::vector<char>& bytes) {
    StringDescriptor* result = str_alloc_temp(nullptr, static_cast<uint32_t>(bytes.size()));
    if (result == nullptr) return str_empty();
    if (!bytes.empty()) std::copy(bytes.begin(), bytes.end(), result->data);
    result->data[bytes.size()] = '\0';
    return result;
}

}  // namespace

StringDescriptor* str_convert_codepage(StringDescriptor* descriptor, int32_t source_code_page,
                                       int32_t target_code_page) {
    std::vector<char> wide;
    if (descriptor && descriptor->data) {
        Converter decode("UTF-16LE", iconv_name(source_code_page));
        if (decode.ok()) {
            wide = decode.run(descriptor->data, descriptor->length & STR_LENGTH_MASK, {'\xFD', '\xFF'}, one_byte);
        }
    }
    str_temp_release(descriptor);
    Converter encode(iconv_name(target_code_page), "UTF-16LE");
    if (!encode.ok()) return str_empty();
    return temporary_with(encode.run(wide.data(), wide.size(), {'?'}, one_character));
}

}  // namespace rt
