#include "gfx/drivers/platform/x11/pixels.h"

#include <bit>
#include <cstring>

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

void pack_rows(const SourcePixels& source, const ImageFormat& format, const ChannelPacker& packer,
               const ImageTarget& target) {
    const int32_t bytes = format.bits_per_pixel / 8;
    std::array<uint32_t, 256> palette_pixels{};
    if (source.palette != nullptr) {
        for (std::size_t i = 0; i < 256; ++i) palette_pixels[i] = packer.pack(source.palette[i]);
    }
    for (int32_t y = 0; y < source.height; ++y) {
        uint8_t* out = target.row0 + static_cast<std::size_t>(y) * target.stride;
        const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(source.pitch);
        for (int32_t x = 0; x < source.width; ++x) {
            const uint32_t pixel =
                source.palette != nullptr
                    ? palette_pixels[static_cast<const uint8_t*>(source.pixels)[row + static_cast<std::size_t>(x)]]
                    : packer.pack(static_cast<const uint32_t*>(source.pixels)[row + static_cast<std::size_t>(x)]);
            store_pixel(out + static_cast<std::size_t>(x) * static_cast<std::size_t>(bytes), pixel, bytes,
                        format.msb_first);
        }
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
