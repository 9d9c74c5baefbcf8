// Random drawing calls on random targets. Before the calls a view is set on a
// small screen; every call may change only the view of the work page it draws
// on: no pixel outside the view, and no pixel of another page. Images are drawn on too (AddressSanitizer watches their
// bounds), and put between targets of mixed depths.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gfx/core/draw_context.h"
#include "gfx/core/image.h"
#include "gfx/draw/circles.h"
#include "gfx/draw/flood_fill.h"
#include "gfx/draw/images.h"
#include "gfx/draw/lines.h"
#include "gfx/draw/pipeline.h"
#include "gfx/draw/points.h"
#include "gfx/draw/put_image.h"
#include "gfx/screen/screen.h"
#include "runtime/strings.h"

namespace {

class Input {
public:
    // Every read goes through byte(), so once the data runs out every value reads as zero and a
    // call can still take all of its arguments.
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return position_ >= size_; }
    uint32_t u32() {
        uint32_t value = 0;
        // Bytes are read most significant first: 01 02 03 04 gives 0x01020304. Near the end the
        // missing low bytes are zero.
        for (int i = 0; i < 4; ++i) value = value << 8 | byte();
        return value;
    }
    uint8_t byte() { return position_ < size_ ? data_[position_++] : 0; }
    // The result lies in [0, range), so range must be positive. For example, small(3) on byte 200
    // gives 2. A range above 256 could never reach its upper values.
    int32_t small(int32_t range) { return static_cast<int32_t>(byte() % range); }
    // Mostly coordinates near the screen, sometimes anything a float can be.
    float coordinate() {
        // Case 0 reinterprets four bytes as a float, so NaN, infinities and denormals can occur.
        // Case 1 is any int32 value converted to float. The other six of the eight cases give
        // halves from -40 to 87.5 around the 48×40 screen: byte 0xF0 is -16 as int8, and -16 / 2 +
        // 24 = 16.
        switch (byte() % 8) {
            case 0: {
                uint32_t bits = u32();
                float f;
                std::memcpy(&f, &bits, sizeof f);
                return f;
            }
            case 1: return static_cast<float>(static_cast<int32_t>(u32()));
            default: return static_cast<float>(static_cast<int8_t>(byte())) / 2.0f + 24.0f;
        }
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
};

constexpr int32_t kWidth = 48, kHeight = 40;

// Every byte of every page, to compare before and after a call.
std::vector<uint8_t> all_pages(const gfx::ScreenState& screen) {
    // Pages are laid end to end, each height * pitch bytes, so page p starts at p * height *
    // pitch. changed_only_the_view indexes with the same layout.
    std::vector<uint8_t> bytes;
    for (int32_t page = 0; page < screen.page_count; ++page) {
        bytes.insert(bytes.end(), screen.pages[page], screen.pages[page] + screen.height * screen.pitch);
    }
    return bytes;
}

// A call may change only the view of the page it draws on: the work page.
// Returns false when any other byte of any page differs.
bool changed_only_the_view(const gfx::ScreenState& screen, const gfx::ViewRect& view, int32_t work_page,
                           const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) {
    const size_t page_bytes = static_cast<size_t>(screen.height) * static_cast<size_t>(screen.pitch);
    for (int32_t page = 0; page < screen.page_count; ++page) {
        for (int32_t y = 0; y < screen.height; ++y) {
            for (int32_t x = 0; x < screen.width; ++x) {
                // Only columns below width are checked, so any bytes between width *
                // bytes_per_pixel and pitch are not compared.
                bool inside = page == work_page && x >= view.x && x < view.x + view.width && y >= view.y &&
                              y < view.y + view.height;
                if (inside) continue;
                // For pitch P at two bytes per pixel, pixel (3, 2) of page 1 starts at page_bytes
                // + 2P + 6.
                size_t offset = static_cast<size_t>(page) * page_bytes +
                                static_cast<size_t>(y * screen.pitch + x * screen.bytes_per_pixel);
                if (std::memcmp(&before[offset], &after[offset], static_cast<size_t>(screen.bytes_per_pixel)) != 0) {
                    return false;
                }
            }
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The static lambda runs once per process, setting the environment variable before the first
    // screen_res of any input.
    static bool ready = [] {
        setenv("RIZOR", "null", 1);
        return true;
    }();
    (void)ready;
    Input in(data, size);
    static const int32_t depths[] = {8, 16, 32};
    int32_t depth = depths[in.small(3)];
    // The fourth argument is 1 or 2. The fifth adds SCREEN_WITH_ALPHA on an odd byte.
    gfx::screen_res(kWidth, kHeight, depth, 1 + in.small(2), in.byte() & 1 ? gfx::SCREEN_WITH_ALPHA : 0, 0);
    gfx::ScreenState* screen = gfx::current_screen();
    // Aborting makes the fuzzer report a missing screen as a crash.
    if (screen == nullptr) std::abort();

    // The far corner can reach 94 across or 78 down, beyond the screen.
    int32_t vx = in.small(kWidth), vy = in.small(kHeight);
    gfx::set_view(vx, vy, vx + in.small(kWidth), vy + in.small(kHeight), in.u32(), in.u32(),
                  in.byte() & 1 ? gfx::VIEW_SCREEN : 0);
    // The view is read back after set_view, so the check uses whatever rectangle set_view stored,
    // not the requested corners.
    gfx::ViewRect view = gfx::get_draw_context().view;

    std::vector<gfx::ImageHeader*> images;
    for (int i = 0; i < 2; ++i) {
        gfx::ImageHeader* image =
            gfx::image_create(1 + in.small(40), 1 + in.small(40), in.u32(), in.byte() & 1 ? depths[in.small(3)] : 0,
                              in.byte() & 1 ? gfx::IMAGE_NO_COLOUR : 0);
        // Failed creations are skipped, so images can be empty. The target choice and case 4 both
        // test for that.
        if (image) images.push_back(image);
    }
    // Each pass snapshots every page, makes one call and compares. A call that runs past the end
    // of the data still runs, with zeros.
    while (!in.empty()) {
        const std::vector<uint8_t> before = all_pages(*screen);
        // This is read before the call because page_select in the default case can move the work
        // page. The check uses the page that was current when the call began.
        const int32_t work_page = gfx::get_draw_context().work_page;
        gfx::ImageHeader* target = nullptr;
        // About one byte in three picks an image as the target. Otherwise the target is null and
        // the call draws on the screen.
        if (!images.empty() && in.byte() % 3 == 0) target = images[in.small(static_cast<int32_t>(images.size()))];
        // Only the low three bits and the top bit survive: 0xFFFFFFFF becomes 0x80000007, which is
        // negative as int32.
        int32_t flags = static_cast<int32_t>(in.u32() & 0x80000007u);
        switch (in.small(6)) {
            case 0:
                // C++ leaves the order of argument evaluation unspecified, so which input bytes
                // feed which argument depends on the compiler. A given build stays reproducible.
                gfx::draw_line(target, in.coordinate(), in.coordinate(), in.coordinate(), in.coordinate(), in.u32(),
                               in.small(3), static_cast<int32_t>(in.u32()), flags);
                break;
            case 1:
                gfx::draw_circle(target, in.coordinate(), in.coordinate(), in.coordinate(), in.u32(),
                                 in.coordinate() / 16.0f, in.byte() & 1 ? 0.0f : in.coordinate() / 8.0f,
                                 in.byte() & 1 ? gfx::CIRCLE_FULL_END : in.coordinate() / 8.0f, in.byte() & 1, flags);
                break;
            case 2: gfx::draw_point(target, in.coordinate(), in.coordinate(), in.u32(), flags, in.byte() & 1); break;
            case 3: {
                static const char tile[] = "0123456789abcdefghijklmnopqrstuvwxyz";
                // An odd byte makes a pattern of the first 0 to 35 characters of tile. Otherwise
                // the pattern is null.
                rt::StringDescriptor* pattern = in.byte() & 1 ? rt::str_from_bytes(tile, in.small(36)) : nullptr;
                gfx::flood_fill(target, in.coordinate(), in.coordinate(), in.u32(), in.u32(), pattern, in.small(3),
                                static_cast<int32_t>(in.u32() & 0xC0000007u));
                break;
            }
            case 4:
                if (!images.empty()) {
                    const gfx::ImageHeader* source = images[in.small(static_cast<int32_t>(images.size()))];
                    static const gfx::Blender blenders[] = {gfx::blend_copy, gfx::blend_transparent,
                                                            gfx::blend_alpha_channel};
                    int32_t sx1 = in.byte() & 1 ? gfx::PUT_REGION_NONE : static_cast<int32_t>(in.u32());
                    gfx::put_image(
                        target, in.coordinate(), in.coordinate(), source, sx1, static_cast<int32_t>(in.u32()),
                        static_cast<int32_t>(in.u32()), static_cast<int32_t>(in.u32()), in.small(4),
                        in.byte() & 1 ? gfx::BLEND_ALPHA : in.small(2), blenders[in.small(3)], -1, nullptr, 0);
                }
                break;
            // The first argument is -1, 0 or 1.
            default: gfx::page_select(in.small(3) - 1, -1); break;
        }
        // A call on an image must leave every screen page unchanged, and a call on the screen may
        // touch only the view of the work page. Any other difference aborts.
        if (!changed_only_the_view(*screen, view, work_page, before, all_pages(*screen))) std::abort();
    }
    for (gfx::ImageHeader* image : images) gfx::image_destroy(image);
    return 0;
}
