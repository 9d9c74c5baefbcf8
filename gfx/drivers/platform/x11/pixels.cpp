#include "gfx/drivers/platform/x11/pixels.h"

#include <bit>
#include <cstring>
#include <memory>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace platform::x11 {

namespace {

// The value of an 8-bit channel in a mask: its top bits, shifted to the
// mask's lowest bit. A mask wider than 8 bits repeats the top bits so that
// full intensity stays full.
uint32_t place_channel(uint32_t value8, uint32_t mask) {
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const int bits = std::popcount(mask);
    uint64_t wide = 0;
    for (int filled = 0; filled < bits; filled += 8) wide = (wide << 8) | value8;
    const int filled_bits = ((bits + 7) / 8) * 8;
    wide >>= filled_bits - bits;
    return static_cast<uint32_t>((wide << shift) & mask);
}

int32_t distance_squared(uint32_t a, uint32_t b) {
    const int32_t dr = static_cast<int32_t>((a >> 16) & 0xFF) - static_cast<int32_t>((b >> 16) & 0xFF);
    const int32_t dg = static_cast<int32_t>((a >> 8) & 0xFF) - static_cast<int32_t>((b >> 8) & 0xFF);
    const int32_t db = static_cast<int32_t>(a & 0xFF) - static_cast<int32_t>(b & 0xFF);
    return dr * dr + dg * dg + db * db;
}

uint8_t nearest_entry(const std::array<uint32_t, 256>& colours, uint32_t rgb) {
    int32_t best = distance_squared(colours[0], rgb);
    uint8_t best_index = 0;
    for (int i = 1; i < 256 && best != 0; ++i) {
        const int32_t d = distance_squared(colours[static_cast<std::size_t>(i)], rgb);
        if (d < best) {
            best = d;
            best_index = static_cast<uint8_t>(i);
        }
    }
    return best_index;
}

// A 5-bit channel index back to the middle of the 8-bit range it stands for.
uint32_t expand5(uint32_t v) { return (v << 3) | 4; }

uint32_t source_colour(const SourcePixels& source, int32_t x, int32_t y) {
    const std::size_t at =
        static_cast<std::size_t>(y) * static_cast<std::size_t>(source.pitch) + static_cast<std::size_t>(x);
    if (source.palette != nullptr) return source.palette[static_cast<const uint8_t*>(source.pixels)[at]] & 0xFFFFFF;
    return static_cast<const uint32_t*>(source.pixels)[at] & 0xFFFFFF;
}

void copy_indices(const SourcePixels& source, const ImageTarget& target) {
    const auto* in = static_cast<const uint8_t*>(source.pixels);
    for (int32_t y = 0; y < source.height; ++y) {
        std::memcpy(target.row0 + static_cast<std::size_t>(y) * target.stride,
                    in + static_cast<std::size_t>(y) * static_cast<std::size_t>(source.pitch),
                    static_cast<std::size_t>(source.width));
    }
}

void match_colours(const SourcePixels& source, ColormapMatcher& matcher, const ImageTarget& target) {
    for (int32_t y = 0; y < source.height; ++y) {
        uint8_t* out = target.row0 + static_cast<std::size_t>(y) * target.stride;
        for (int32_t x = 0; x < source.width; ++x) out[x] = matcher.nearest(source_colour(source, x, y));
    }
}

// The common desktop: 32-bit pixels in this machine's byte order with the
// channels where 0x00RRGGBB has them, so a source row is an image row once
// its top bytes are cleared.
bool stores_rgb_as_is(const ImageFormat& format) {
    return format.bits_per_pixel == 32 && format.msb_first == (std::endian::native == std::endian::big) &&
           format.red_mask == 0xFF0000 && format.green_mask == 0xFF00 && format.blue_mask == 0xFF;
}

const uint8_t* source_row(const SourcePixels& source, int32_t y, std::size_t bytes_per_pixel) {
    return static_cast<const uint8_t*>(source.pixels) +
           static_cast<std::size_t>(y) * static_cast<std::size_t>(source.pitch) * bytes_per_pixel;
}

// One row of pixel values to the image, stored `bytes` bytes at a time.
template <typename PixelOf>
void store_row(uint8_t* out, int32_t width, int32_t bytes, bool msb_first, PixelOf pixel_of) {
    if (bytes == 4 && msb_first == (std::endian::native == std::endian::big)) {
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t value = pixel_of(x);
            std::memcpy(out + static_cast<std::size_t>(x) * 4, &value, 4);
        }
        return;
    }
    for (int32_t x = 0; x < width; ++x) {
        store_pixel(out + static_cast<std::size_t>(x) * static_cast<std::size_t>(bytes), pixel_of(x), bytes, msb_first);
    }
}

#if defined(__x86_64__)
// 64 palette indices at a time with byte permutes: the 256 pixel values are
// held as four planes of their bytes in sixteen registers, each index picks
// its byte of every plane (the low seven bits choose among 128 entries, the
// top bit between the two halves), and unpacking the planes gives the pixels.
// Unpacking works inside 128-bit lanes, so the indices are shuffled first so
// that the unpacked words come out in pixel order.
class PaletteExpander64 {
public:
    [[gnu::target("avx512f,avx512bw,avx512vbmi")]] explicit PaletteExpander64(const std::array<uint32_t, 256>& pixels) {
        alignas(64) uint8_t planes[4][256];
        for (int entry = 0; entry < 256; ++entry) {
            for (int b = 0; b < 4; ++b) planes[b][entry] = static_cast<uint8_t>(pixels[entry] >> (8 * b));
        }
        for (int b = 0; b < 4; ++b) {
            for (int quarter = 0; quarter < 4; ++quarter) {
                std::memcpy(&planes_[b][quarter], planes[b] + 64 * quarter, 64);
            }
        }
        // Position k * 16 + m * 4 + j of the shuffled indices unpacks into
        // output register m, lane k, word j: pixel m * 16 + k * 4 + j.
        alignas(64) uint8_t order[64];
        for (int k = 0; k < 4; ++k) {
            for (int m = 0; m < 4; ++m) {
                for (int j = 0; j < 4; ++j) order[k * 16 + m * 4 + j] = static_cast<uint8_t>(m * 16 + k * 4 + j);
            }
        }
        std::memcpy(&order_, order, 64);
    }

    // Pixels for the first width - width % 64 indices; returns how many.
    [[gnu::target("avx512f,avx512bw,avx512vbmi")]] int32_t expand(const uint8_t* in, uint8_t* out,
                                                                  int32_t width) const {
        int32_t x = 0;
        for (; x + 64 <= width; x += 64) {
            const __m512i indices = _mm512_maskz_permutexvar_epi8(~__mmask64{0}, order_, _mm512_loadu_si512(in + x));
            const __mmask64 upper = _mm512_movepi8_mask(indices);
            __m512i plane[4];
            for (int b = 0; b < 4; ++b) {
                const __m512i low = _mm512_permutex2var_epi8(planes_[b][0], indices, planes_[b][1]);
                const __m512i high = _mm512_permutex2var_epi8(planes_[b][2], indices, planes_[b][3]);
                plane[b] = _mm512_mask_blend_epi8(upper, low, high);
            }
            const __m512i low01 = _mm512_unpacklo_epi8(plane[0], plane[1]);
            const __m512i high01 = _mm512_unpackhi_epi8(plane[0], plane[1]);
            const __m512i low23 = _mm512_unpacklo_epi8(plane[2], plane[3]);
            const __m512i high23 = _mm512_unpackhi_epi8(plane[2], plane[3]);
            uint8_t* to = out + static_cast<std::size_t>(x) * 4;
            _mm512_storeu_si512(to, _mm512_unpacklo_epi16(low01, low23));
            _mm512_storeu_si512(to + 64, _mm512_unpackhi_epi16(low01, low23));
            _mm512_storeu_si512(to + 128, _mm512_unpacklo_epi16(high01, high23));
            _mm512_storeu_si512(to + 192, _mm512_unpackhi_epi16(high01, high23));
        }
        return x;
    }

    static bool available() {
        static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                                __builtin_cpu_supports("avx512vbmi");
        return has;
    }

private:
    __m512i planes_[4][4];
    __m512i order_;
};
#endif

#if defined(__x86_64__)
// The expander for these pixel values, made again only when they change (a
// palette change), on each thread that presents.
const PaletteExpander64* expander_for(const std::array<uint32_t, 256>& palette_pixels) {
    static thread_local std::array<uint32_t, 256> made_for{};
    static thread_local std::unique_ptr<PaletteExpander64> expander;
    if (!expander || made_for != palette_pixels) {
        expander = std::make_unique<PaletteExpander64>(palette_pixels);
        made_for = palette_pixels;
    }
    return expander.get();
}
#endif

void expand_palette_rows(const SourcePixels& source, const ImageFormat& format,
                         const std::array<uint32_t, 256>& palette_pixels, const ImageTarget& target) {
    const int32_t bytes = format.bits_per_pixel / 8;
#if defined(__x86_64__)
    const bool native_words = bytes == 4 && format.msb_first == (std::endian::native == std::endian::big);
    const PaletteExpander64* expander =
        native_words && PaletteExpander64::available() ? expander_for(palette_pixels) : nullptr;
#endif
    for (int32_t y = 0; y < source.height; ++y) {
        const uint8_t* in = source_row(source, y, 1);
        uint8_t* out = target.row0 + static_cast<std::size_t>(y) * target.stride;
        int32_t done = 0;
#if defined(__x86_64__)
        if (expander != nullptr) done = expander->expand(in, out, source.width);
#endif
        store_row(out + static_cast<std::size_t>(done) * static_cast<std::size_t>(bytes), source.width - done, bytes,
                  format.msb_first, [&](int32_t x) { return palette_pixels[in[done + x]]; });
    }
}

void pack_rows(const SourcePixels& source, const ImageFormat& format, const ChannelPacker& packer,
               const ImageTarget& target) {
    const int32_t bytes = format.bits_per_pixel / 8;
    const auto width = static_cast<std::size_t>(source.width);
    if (source.palette != nullptr) {
        std::array<uint32_t, 256> palette_pixels{};
        for (std::size_t i = 0; i < 256; ++i) palette_pixels[i] = packer.pack(source.palette[i]);
        expand_palette_rows(source, format, palette_pixels, target);
        return;
    }
    for (int32_t y = 0; y < source.height; ++y) {
        const uint8_t* in = source_row(source, y, 4);
        uint8_t* out = target.row0 + static_cast<std::size_t>(y) * target.stride;
        if (stores_rgb_as_is(format)) {
            // The top byte may hold anything; the image's unused bits stay 0.
            for (std::size_t x = 0; x < width; ++x) {
                uint32_t rgb;
                std::memcpy(&rgb, in + x * 4, 4);
                rgb &= 0x00FFFFFF;
                std::memcpy(out + x * 4, &rgb, 4);
            }
            continue;
        }
        store_row(out, source.width, bytes, format.msb_first, [&](int32_t x) {
            uint32_t rgb;
            std::memcpy(&rgb, in + static_cast<std::size_t>(x) * 4, 4);
            return packer.pack(rgb);
        });
    }
}

}  // namespace

ChannelPacker::ChannelPacker(const ImageFormat& format) {
    for (uint32_t v = 0; v < 256; ++v) {
        red_[v] = place_channel(v, format.red_mask);
        green_[v] = place_channel(v, format.green_mask);
        blue_[v] = place_channel(v, format.blue_mask);
    }
}

void ColormapMatcher::set_colours(const uint32_t* colours) {
    bool changed = false;
    for (std::size_t i = 0; i < colours_.size(); ++i) {
        const uint32_t colour = colours[i] & 0xFFFFFF;
        changed = changed || colours_[i] != colour;
        colours_[i] = colour;
    }
    if (changed) lookup_.clear();
}

uint8_t ColormapMatcher::nearest(uint32_t rgb) {
    if (lookup_.empty()) {
        lookup_.resize(32768);
        for (uint32_t i = 0; i < 32768; ++i) {
            const uint32_t colour = expand5(i >> 10) << 16 | expand5((i >> 5) & 31) << 8 | expand5(i & 31);
            lookup_[i] = nearest_entry(colours_, colour);
        }
    }
    return lookup_[((rgb >> 9) & 0x7C00) | ((rgb >> 6) & 0x03E0) | ((rgb >> 3) & 0x001F)];
}

void store_pixel(uint8_t* out, uint32_t value, int32_t bytes, bool msb_first) {
    if (bytes == 4 && !msb_first && std::endian::native == std::endian::little) {
        std::memcpy(out, &value, 4);  // the common desktop: one store
        return;
    }
    for (int32_t i = 0; i < bytes; ++i) {
        const int32_t shift = 8 * (msb_first ? bytes - 1 - i : i);
        out[i] = static_cast<uint8_t>(value >> shift);
    }
}

void convert_pixels(const SourcePixels& source, const ImageFormat& format, const ChannelPacker& packer,
                    ColormapMatcher* matcher, const ImageTarget& target) {
    if (source.width <= 0 || source.height <= 0) return;
    if (!format.indexed) {
        pack_rows(source, format, packer, target);
    } else if (source.palette != nullptr) {
        copy_indices(source, target);
    } else if (matcher != nullptr) {
        match_colours(source, *matcher, target);
    }
}

}  // namespace platform::x11
