/*
 * Turns framebuffer pixels into packed 8-bit RGB triplets and saves such triplets as a PNG through
 * libpng. pixels_to_rgb walks the source row by row by its pitch and converts each pixel with
 * to_rgb; screen_rgb applies it to the open screen. write_png streams rows through a PngSink,
 * whose write and flush callbacks record errno and raise png_error, which unwinds to the setjmp
 * point where the file is closed.
 */
#include "gfx/screen/snapshot.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "gfx/pixels/pixel_format.h"
#include "gfx/screen/screen.h"

namespace gfx {

namespace {

// A palette entry keeps red in its low byte, while true-colour pixels keep red in bits 16..23.
// Without a palette an index becomes grey: 0x80 * 0x010101 gives 0x808080. Widths other than 1 and
// 2 take the default branch.
void to_rgb(uint32_t pixel, int32_t bytes_per_pixel, const uint32_t* palette, uint8_t* out) {
    switch (bytes_per_pixel) {
        case 1: {
            uint32_t colour = palette ? palette[pixel & 0xFF] : (pixel & 0xFF) * 0x010101u;
            out[0] = colour & 0xFF;
            out[1] = colour >> 8 & 0xFF;
            out[2] = colour >> 16 & 0xFF;
            break;
        }
        case 2: {
            // The unpacked value is read as 0x00RRGGBB, the same layout as the default case.
            uint32_t rgb = Framebuffer565::unpack(pixel);
            out[0] = rgb >> 16 & 0xFF;
            out[1] = rgb >> 8 & 0xFF;
            out[2] = rgb & 0xFF;
            break;
        }
        default:
            out[0] = pixel >> 16 & 0xFF;
            out[1] = pixel >> 8 & 0xFF;
            out[2] = pixel & 0xFF;
            break;
    }
}

}  // namespace

std::vector<uint8_t> pixels_to_rgb(const uint8_t* pixels, int32_t pitch, int32_t bytes_per_pixel, int32_t width,
                                   int32_t height, const uint32_t* palette) {
    // Output rows are packed at width * 3 bytes whatever the source pitch; a width or height of 0
    // gives an empty vector.
    std::vector<uint8_t> rgb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    uint8_t* out = rgb.data();
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = pixels + static_cast<std::ptrdiff_t>(y) * pitch;
        for (int32_t x = 0; x < width; ++x, out += 3) {
            // Zeroing first keeps the unused high bytes at 0 when fewer than 4 bytes are copied.
            uint32_t pixel = 0;
            std::memcpy(&pixel, row + static_cast<std::ptrdiff_t>(x) * bytes_per_pixel,
                        static_cast<std::size_t>(bytes_per_pixel));
            to_rgb(pixel, bytes_per_pixel, palette, out);
        }
    }
    return rgb;
}

std::vector<uint8_t> screen_rgb(const ScreenState& screen) {
    // Reads visible_buffer, so the picture is the page on show rather than the work page.
    return pixels_to_rgb(screen.visible_buffer, screen.pitch, screen.bytes_per_pixel, screen.width, screen.height,
                         screen.palette_rgb);
}

namespace {

// Where the PNG bytes go, and why writing them failed (an errno value).
struct PngSink {
    std::FILE* file;
    // Stays 0 unless a write, flush or close sets it, and reason() then gives the generic text.
    int error_number;
};

// png_error does not return here: on_png_error long-jumps back to the setjmp in write_png.
void write_to_sink(png_structp png, png_bytep data, png_size_t length) {
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    if (std::fwrite(data, 1, length, sink->file) != length) {
        sink->error_number = errno;
        png_error(png, "write failed");
    }
}

void flush_sink(png_structp png) {
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    if (std::fflush(sink->file) != 0) {
        sink->error_number = errno;
        png_error(png, "flush failed");
    }
}

// The reason goes to the caller, not to standard error.
void on_png_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void on_png_warning(png_structp, png_const_charp) {}

std::string reason(const PngSink& sink) {
    return sink.error_number ? std::strerror(sink.error_number) : "write failed";
}

}  // namespace

bool write_png(const std::string& path, int32_t width, int32_t height, const std::vector<uint8_t>& rgb,
               std::string* error) {
    auto fail = [error](const std::string& message) {
        if (error) *error = message;
        return false;
    };
    // The buffer must hold width * height triplets: a 2 x 1 picture needs at least 6 bytes; extra
    // bytes are ignored.
    if (width <= 0 || height <= 0 ||
        rgb.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3) {
        return fail("no picture to write");
    }
    PngSink sink{std::fopen(path.c_str(), "wb"), 0};
    if (sink.file == nullptr) return fail(std::strerror(errno));
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, on_png_error, on_png_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        std::fclose(sink.file);
        return fail("out of memory");
    }
    // Any later libpng failure lands here with png and info both created, so both are freed and
    // the file is closed once.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(sink.file);
        return fail(reason(sink));
    }
    png_set_write_fn(png, &sink, write_to_sink, flush_sink);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t y = 0; y < height; ++y) {
        png_write_row(png, rgb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 3);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing can still fail while flushing buffered bytes after libpng has finished, so its
    // result is checked as well.
    if (std::fclose(sink.file) != 0) {
        sink.error_number = errno;
        return fail(reason(sink));
    }
    return true;
}

}  // namespace gfx
