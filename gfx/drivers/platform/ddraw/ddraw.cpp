// The "ddraw.dll" module: DirectDraw objects over the backend's desktop.
//
// Every surface is system memory in the desktop's format; what reaches the
// primary goes to a window through the backend's present_native slot, with
// no conversion on the way. The backend-independent parts (formats, modes,
// loss and restore) are here; the backends only put pixels into windows.
#include "gfx/drivers/platform/ddraw.h"

#include <time.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "gfx/drivers/platform/backend.h"
#include "gfx/drivers/platform/core.h"
#include "gfx/drivers/platform/ddraw/objects.h"

namespace platform {

namespace {

using directx::RefCounted;

//----------------------------------------------------------------------------
// Formats and modes

struct SurfaceFormat {
    int32_t bits = 32;  // 8, 15, 16, 24 or 32
    uint32_t red_mask = 0, green_mask = 0, blue_mask = 0;
    int32_t bytes() const { return bits <= 8 ? 1 : bits <= 16 ? 2 : bits == 24 ? 3 : 4; }
    bool operator==(const SurfaceFormat&) const = default;
};

// What a display mode is made of, for telling whether it changed.
struct ModeKey {
    int32_t width = 0, height = 0, bits = 0;
    bool operator==(const ModeKey&) const = default;
};

// The mode's depth and its three channel masks, as the desktop reports them now.
SurfaceFormat format_of(const DesktopInfo& desktop) {
    return {desktop.bits_per_pixel, desktop.red_mask, desktop.green_mask, desktop.blue_mask};
}

// Reads the desktop afresh on each call; surfaces compare this against the key taken when they
// were made or last restored.
ModeKey current_mode_key() {
    DesktopInfo desktop = detail::desktop_info();
    return {desktop.width, desktop.height, desktop.bits_per_pixel};
}

// The masks a mode of `bits` has: the desktop's own when it is at that depth
// now, else the usual red-high layout.
SurfaceFormat format_for_bits(int32_t bits) {
    // Enumerated modes at the desktop's current depth report its real masks, so a 16-bit desktop
    // laid out as 5-6-5 or 5-5-5 is described exactly; other depths fall back to the fixed layouts
    // below.
    DesktopInfo desktop = detail::desktop_info();
    if (desktop.bits_per_pixel == bits) return format_of(desktop);
    switch (bits) {
        case 15: return {15, 0x7C00, 0x03E0, 0x001F};
        case 16: return {16, 0xF800, 0x07E0, 0x001F};
        case 24:
        case 32: return {bits, 0xFF0000, 0x00FF00, 0x0000FF};
        // An 8-bit mode has no RGB masks; its colours come from a palette.
        default: return {bits, 0, 0, 0};
    }
}

// Fills a caller's DDPIXELFORMAT from scratch, so fields not set here read as zero.
void describe_format(const SurfaceFormat& format, DDPIXELFORMAT* out) {
    *out = DDPIXELFORMAT{};
    out->dwSize = sizeof(DDPIXELFORMAT);
    // Every format is reported as RGB; 8-bit ones are flagged palette-indexed as well.
    out->dwFlags = DDPF_RGB | (format.bits == 8 ? DDPF_PALETTEINDEXED8 : 0);
    // A 15-bit format is stored in 16-bit words; the masks tell them apart.
    out->dwRGBBitCount = static_cast<DWORD>(format.bits == 15 ? 16 : format.bits);
    out->dwRBitMask = format.red_mask;
    out->dwGBitMask = format.green_mask;
    out->dwBBitMask = format.blue_mask;
}

// Accepts either the structure size the DirectDraw headers publish or this build's own sizeof, so
// callers compiled against either layout pass the dwSize check.
bool good_size(DWORD size, DWORD published, std::size_t native) { return size == published || size == native; }

// DirectDraw is only offered when a backend is installed and it has the present_native slot, since
// showing the primary goes nowhere else.
bool backend_serves_directdraw() {
    const Backend* serving = detail::backend();
    return serving != nullptr && serving->present_native != nullptr;
}

//----------------------------------------------------------------------------
// State shared by a DirectDraw object and its surfaces (surfaces may outlive it)

struct DrawState {
    // Guards the fields below; surfaces take it only briefly, inside their own lock, so the order
    // is surface first, then this.
    std::mutex mutex;
    // The window given to SetCooperativeLevel; a primary shows in it when its clipper names no
    // window.
    HWND cooperative_window = nullptr;
    // Read by each surface once, when it is made, to decide whether focus loss makes it lost.
    bool exclusive = false;
    bool mode_set = false;  // SetDisplayMode changed the mode; RestoreDisplayMode undoes it
};

//----------------------------------------------------------------------------
// Clipper and palette

class Clipper final : public RefCounted<IDirectDrawClipper> {
public:
    // Flags are ignored; a null window clears the clipper, and the primary then falls back to the
    // cooperative window.
    HRESULT SetHWnd(DWORD /*flags*/, HWND window) override {
        std::lock_guard lock(mutex_);
        window_ = window;
        return DD_OK;
    }
    HRESULT GetHWnd(HWND* window) override {
        if (window == nullptr) return DDERR_INVALIDPARAMS;
        std::lock_guard lock(mutex_);
        *window = window_;
        return DD_OK;
    }
    // Lets a surface read the window under the clipper's own mutex, without going through the COM
    // method.
    HWND window() {
        std::lock_guard lock(mutex_);
        return window_;
    }

private:
    std::mutex mutex_;
    HWND window_ = nullptr;
};

class Palette final : public RefCounted<IDirectDrawPalette> {
public:
    // Reads all 256 entries from the caller's array at once.
    explicit Palette(const PALETTEENTRY* entries) { SetEntries(0, 0, 256, entries); }

    HRESULT SetEntries(DWORD /*flags*/, DWORD start, DWORD count, const PALETTEENTRY* entries) override {
        // Written as count > 256 - start so start + count cannot overflow: start 250 with count 6
        // passes, count 7 is refused.
        if (entries == nullptr || start >= 256 || count > 256 - start) return DDERR_INVALIDPARAMS;
        std::lock_guard lock(mutex_);
        for (DWORD i = 0; i < count; ++i) {
            const PALETTEENTRY& entry = entries[i];
            // Stored packed as 0x00RRGGBB, the form handed to the backend with an 8-bit present;
            // peFlags is dropped.
            colours_[start + i] = uint32_t{entry.peRed} << 16 | uint32_t{entry.peGreen} << 8 | entry.peBlue;
        }
        return DD_OK;
    }
    HRESULT GetEntries(DWORD /*flags*/, DWORD start, DWORD count, PALETTEENTRY* entries) override {
        if (entries == nullptr || start >= 256 || count > 256 - start) return DDERR_INVALIDPARAMS;
        std::lock_guard lock(mutex_);
        for (DWORD i = 0; i < count; ++i) {
            const uint32_t colour = colours_[start + i];
            // Unpacks the stored word; peFlags always comes back as zero since it was never kept.
            entries[i] = PALETTEENTRY{static_cast<BYTE>(colour >> 16), static_cast<BYTE>(colour >> 8),
                                      static_cast<BYTE>(colour), 0};
        }
        return DD_OK;
    }
    // Returns a copy, so a caller can use the colours after the mutex is released.
    std::array<uint32_t, 256> colours() {
        std::lock_guard lock(mutex_);
        return colours_;
    }

private:
    std::mutex mutex_;
    // All entries start black until SetEntries writes them.
    std::array<uint32_t, 256> colours_{};
};

//----------------------------------------------------------------------------
// Surfaces

class Surface final : public RefCounted<IDirectDrawSurface> {
public:
    // The owner is shared so the surface keeps its cooperative window after the DirectDraw object
    // is released.
    Surface(std::shared_ptr<DrawState> owner, bool primary, int32_t width, int32_t height, SurfaceFormat format)
        : owner_(std::move(owner)), primary_(primary), width_(width), height_(height), format_(format) {
        // Only the owner's lock is taken here; the surface's own mutex is not needed while it is
        // still being built.
        std::lock_guard lock(owner_->mutex);
        exclusive_ = owner_->exclusive;
        // Snapshots the mode and the display and focus counters; any later change to them marks
        // this surface lost.
        mode_ = current_mode_key();
        mark_restored();
    }
    ~Surface() override {
        // A nonzero token means the backend made the memory and must free it; otherwise it came
        // from calloc, or is null for a windowed primary, which free accepts.
        if (token_ != 0) {
            pixels_backend_->destroy_native_pixels(token_);
        } else {
            std::free(memory_);
        }
        // Drops the references SetClipper and SetPalette took.
        if (clipper_) clipper_->Release();
        if (palette_) palette_->Release();
    }

    // False when the memory could not be had. Memory the display server
    // reads itself where the backend has it, so that showing the surface
    // copies nothing; plain memory otherwise.
    bool allocate() {
        const Backend* serving = detail::backend();
        if (serving != nullptr && serving->create_native_pixels != nullptr &&
            serving->destroy_native_pixels != nullptr) {
            // The backend chooses the pitch and hands back a token that identifies the memory to
            // it again at present and destroy time.
            memory_ = static_cast<uint8_t*>(serving->create_native_pixels(width_, height_, &pitch_, &token_));
            if (memory_ != nullptr) {
                pixels_backend_ = serving;
                return true;
            }
            // The backend may have written a token before failing; clearing it keeps the
            // destructor from handing plain memory to the backend.
            token_ = 0;
        }
        // Rows rounded up to four bytes: a width of 10 at 3 bytes per pixel is 30 bytes, padded to
        // 32.
        pitch_ = (width_ * format_.bytes() + 3) & ~3;
        // calloc leaves a new surface black and fails cleanly if pitch times height cannot be had.
        memory_ =
            static_cast<uint8_t*>(std::calloc(static_cast<std::size_t>(pitch_), static_cast<std::size_t>(height_)));
        return memory_ != nullptr;
    }

    // Only one lock at a time per surface; the mutex is held just for this call, and locked_ alone
    // stops a second Lock until Unlock.
    HRESULT Lock(LPRECT rect, DDSURFACEDESC* description, DWORD /*flags*/, HANDLE /*event*/) override {
        if (description == nullptr || !good_size(description->dwSize, kDdSurfaceDescSize, sizeof(DDSURFACEDESC)))
            return DDERR_INVALIDPARAMS;
        std::lock_guard lock(mutex_);
        if (memory_ == nullptr) return DDERR_UNSUPPORTED;  // a windowed primary: Blt to it instead
        // Loss is checked before busy, so a surface lost while locked reports lost rather than
        // busy.
        if (lost_locked()) return DDERR_SURFACELOST;
        if (locked_) return DDERR_SURFACEBUSY;
        RECT whole{0, 0, width_, height_};
        RECT area = rect ? *rect : whole;
        // The rectangle must lie wholly inside the surface and be non-empty; unlike Blt, nothing
        // is clipped here.
        if (area.left < 0 || area.top < 0 || area.right > width_ || area.bottom > height_ || area.left >= area.right ||
            area.top >= area.bottom) {
            return DDERR_INVALIDPARAMS;
        }
        describe_locked(description);
        // Points at the rectangle's top-left pixel; the caller steps rows by lPitch, which stays
        // the whole surface's pitch.
        description->lpSurface = memory_ + static_cast<std::ptrdiff_t>(area.top) * pitch_ + area.left * format_.bytes();
        locked_ = true;
        return DD_OK;
    }

    // The pointer argument is ignored; the surface has only the one lock to end.
    HRESULT Unlock(LPVOID /*memory*/) override {
        std::lock_guard lock(mutex_);
        if (!locked_) return DDERR_NOTLOCKED;
        // Cleared before the loss check so a lost surface can still be unlocked and then restored.
        locked_ = false;
        if (lost_locked()) return DDERR_SURFACELOST;
        // Whatever was drawn into the exclusive primary reaches the window on every unlock, in
        // full.
        if (primary_) show_whole_screen_locked();
        return DD_OK;
    }

    HRESULT Blt(LPRECT destination, IDirectDrawSurface* source_surface, LPRECT source, DWORD flags,
                DDBLTFX* effects) override {
        // A colour fill takes its colour from the DDBLTFX and needs no source surface.
        if (flags & DDBLT_COLORFILL) {
            if (effects == nullptr || !good_size(effects->dwSize, kDdBltFxSize, sizeof(DDBLTFX)))
                return DDERR_INVALIDPARAMS;
            return colour_fill(destination, effects->dwFillColor);
        }
        // The source must be a surface made by this module; blitting a surface onto itself is
        // refused, which also keeps copy_from from taking the same mutex twice.
        auto* from = static_cast<Surface*>(source_surface);
        if (from == nullptr || from == this) return DDERR_INVALIDPARAMS;
        return copy_from(destination, *from, source);
    }

    HRESULT GetPixelFormat(DDPIXELFORMAT* format) override {
        if (format == nullptr) return DDERR_INVALIDPARAMS;
        // The format never changes after construction, so no lock is taken.
        describe_format(format_, format);
        return DD_OK;
    }

    HRESULT GetSurfaceDesc(DDSURFACEDESC* description) override {
        if (description == nullptr || !good_size(description->dwSize, kDdSurfaceDescSize, sizeof(DDSURFACEDESC)))
            return DDERR_INVALIDPARAMS;
        std::lock_guard lock(mutex_);
        describe_locked(description);
        return DD_OK;
    }

    // Evaluating loss here may latch it, so a surface once reported lost stays lost until Restore.
    HRESULT IsLost() override {
        std::lock_guard lock(mutex_);
        return lost_locked() ? DDERR_SURFACELOST : DD_OK;
    }

    HRESULT Restore() override {
        std::lock_guard lock(mutex_);
        if (!lost_locked()) return DD_OK;
        // A surface can only come back in the mode it was made in; after a change of size or depth
        // the caller must make new surfaces.
        if (!(current_mode_key() == mode_)) return DDERR_WRONGMODE;
        lost_ = false;
        // Takes fresh counters so the change that caused the loss no longer counts; the pixels are
        // not cleared.
        mark_restored();
        return DD_OK;
    }

    HRESULT SetClipper(IDirectDrawClipper* clipper) override {
        // The new clipper is referenced before the old one is released, and a null clipper just
        // drops the current one.
        if (clipper) clipper->AddRef();
        std::lock_guard lock(mutex_);
        if (clipper_) clipper_->Release();
        // The cast holds only for clippers made by CreateClipper here.
        clipper_ = static_cast<Clipper*>(clipper);
        return DD_OK;
    }

    HRESULT SetPalette(IDirectDrawPalette* palette) override {
        // Only an 8-bit surface takes a palette; it is read at each present of that surface.
        if (format_.bits != 8) return DDERR_UNSUPPORTED;
        if (palette) palette->AddRef();
        std::lock_guard lock(mutex_);
        if (palette_) palette_->Release();
        palette_ = static_cast<Palette*>(palette);
        return DD_OK;
    }

private:
    void mark_restored() {
        // Baselines for lost_locked: loss is any later difference from these counts.
        display_changes_ = core::display_changes();
        focus_losses_ = core::focus_losses();
    }

    // Lost for good once seen lost, until Restore.
    bool lost_locked() {
        if (!lost_) {
            lost_ =
                core::display_changes() != display_changes_ || (exclusive_ && core::focus_losses() != focus_losses_);
        }
        return lost_;
    }

    void describe_locked(DDSURFACEDESC* description) const {
        // The caller's dwSize is kept while everything else is zeroed, so either accepted
        // structure size survives the reset.
        const DWORD size = description->dwSize;
        *description = DDSURFACEDESC{};
        description->dwSize = size;
        description->dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
        description->dwWidth = static_cast<DWORD>(width_);
        description->dwHeight = static_cast<DWORD>(height_);
        description->lPitch = pitch_;
        // An offscreen surface is reported as system memory, even when its memory came from the
        // backend.
        description->ddsCaps.dwCaps =
            primary_ ? DDSCAPS_PRIMARYSURFACE : (DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY);
        describe_format(format_, &description->ddpfPixelFormat);
    }

    // The window the primary shows in: the clipper's, else the cooperative one.
    HWND target_window_locked() {
        // The clipper's lock is taken inside the surface's, then the owner's: a fixed order of
        // surface, clipper, owner.
        if (clipper_ != nullptr) {
            if (HWND window = clipper_->window()) return window;
        }
        std::lock_guard lock(owner_->mutex);
        return owner_->cooperative_window;
    }

    // An 8-bit surface with no palette presents all black entries.
    std::array<uint32_t, 256> palette_colours_locked() {
        if (palette_ != nullptr) return palette_->colours();
        return {};
    }

    // Puts `width` x `height` pixels of `pixels` (pitch bytes per row) at
    // client point (x, y) of the window, clipped to its client area.
    bool show_locked(HWND window, int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t* pixels,
                     int32_t pitch, uintptr_t token) {
        // Fails, with nothing drawn, when there is no backend with present_native, the window has
        // no native handle, or its client area cannot be read.
        const Backend* serving = detail::backend();
        NativeWindow native = core::native_window_of(window);
        RECT client{};
        if (serving == nullptr || serving->present_native == nullptr || native == 0 || !GetClientRect(window, &client))
            return false;
        // Clips to the client rectangle: x of -5 with width 20 in a client 10 wide gives x0 0 and
        // x1 10, and the pixels start 5 pixels into the row.
        const int32_t x0 = std::max(x, 0), y0 = std::max(y, 0);
        const int32_t x1 = std::min(x + width, client.right), y1 = std::min(y + height, client.bottom);
        // Nothing visible is not a failure; the call reports success without presenting.
        if (x0 >= x1 || y0 >= y1) return true;
        NativePresentRequest request;
        request.x = x0;
        request.y = y0;
        request.width = x1 - x0;
        request.height = y1 - y0;
        request.pixels = pixels + static_cast<std::ptrdiff_t>(y0 - y) * pitch + (x0 - x) * format_.bytes();
        request.pitch = pitch;
        request.token = token;
        // The colours are copied to this local array so the pointer stays valid for the whole
        // present_native call.
        std::array<uint32_t, 256> colours{};
        if (format_.bits == 8 && palette_ != nullptr) {
            colours = palette_colours_locked();
            request.palette = colours.data();
        }
        // Pixels go through unconverted; the backend gets the token so it can recognise memory it
        // made.
        return serving->present_native(native, request);
    }

    // The exclusive primary covers the screen from the window's corner.
    void show_whole_screen_locked() {
        // With no window known yet, the update is dropped without error.
        HWND window = target_window_locked();
        if (window != nullptr) show_locked(window, 0, 0, width_, height_, memory_, pitch_, token_);
    }

    // A windowed primary has no memory to fill, so it is refused, but only after the loss check.
    HRESULT colour_fill(LPRECT destination, DWORD colour) {
        std::lock_guard lock(mutex_);
        if (lost_locked()) return DDERR_SURFACELOST;
        if (memory_ == nullptr) return DDERR_UNSUPPORTED;
        // The rectangle is clamped to the surface; one that is empty or inverted after clamping
        // fills nothing.
        RECT area = destination ? *destination : RECT{0, 0, width_, height_};
        area.left = std::max<LONG>(area.left, 0);
        area.top = std::max<LONG>(area.top, 0);
        area.right = std::min<LONG>(area.right, width_);
        area.bottom = std::min<LONG>(area.bottom, height_);
        const int32_t bytes = format_.bytes();
        for (LONG y = area.top; y < area.bottom; ++y) {
            uint8_t* row = memory_ + static_cast<std::ptrdiff_t>(y) * pitch_;
            for (LONG x = area.left; x < area.right; ++x) {
                // The colour's low bytes are written lowest first: a 16-bit fill of 0x12345678
                // stores 0x78 then 0x56, and the upper bytes are ignored.
                for (int32_t b = 0; b < bytes; ++b) row[x * bytes + b] = static_cast<uint8_t>(colour >> (8 * b));
            }
        }
        // The whole primary is shown, not just the filled rectangle, and only when something was
        // filled.
        if (primary_ && area.left < area.right && area.top < area.bottom) show_whole_screen_locked();
        return DD_OK;
    }

    HRESULT copy_from(LPRECT destination, Surface& from, LPRECT source) {
        // One surface's lock at a time: the source's memory is read under its
        // own lock, then shown or copied under ours.
        std::scoped_lock both(mutex_, from.mutex_);
        // The scoped_lock above takes both mutexes together, so two surfaces blitting into each
        // other from two threads cannot deadlock.
        if (lost_locked() || from.lost_locked()) return DDERR_SURFACELOST;
        // No conversion: both surfaces must share one format, which holds for all surfaces made
        // here since each takes the desktop's format; a windowed primary cannot be a source.
        if (!(from.format_ == format_) || from.memory_ == nullptr) return DDERR_UNSUPPORTED;
        RECT from_area = source ? *source : RECT{0, 0, from.width_, from.height_};
        from_area.left = std::max<LONG>(from_area.left, 0);
        from_area.top = std::max<LONG>(from_area.top, 0);
        from_area.right = std::min<LONG>(from_area.right, from.width_);
        from_area.bottom = std::min<LONG>(from_area.bottom, from.height_);
        // A source rectangle that clamps to nothing copies nothing and succeeds.
        if (from_area.left >= from_area.right || from_area.top >= from_area.bottom) return DD_OK;
        const uint8_t* pixels =
            from.memory_ + static_cast<std::ptrdiff_t>(from_area.top) * from.pitch_ + from_area.left * format_.bytes();
        // A windowed primary keeps no copy; the pixels go straight to the window from the source's
        // memory, along with the source's token.
        if (primary_ && memory_ == nullptr)
            return show_in_window_locked(destination, from_area, pixels, from.pitch_, from.token_);
        return copy_into_memory_locked(destination, from_area, pixels, from.pitch_);
    }

    // A windowed primary: the destination is in screen pixels; the part of
    // it over the target window's client area is shown there.
    HRESULT show_in_window_locked(LPRECT destination, const RECT& from_area, const uint8_t* pixels, int32_t pitch,
                                  uintptr_t token) {
        HWND window = target_window_locked();
        if (window == nullptr) return DDERR_NOCLIPLIST;
        // The client origin in screen coordinates, used to turn the screen-space destination into
        // client coordinates.
        POINT origin{0, 0};
        if (!ClientToScreen(window, &origin)) return DDERR_NOCLIPLIST;
        // With no destination, the source lands at the client area's top-left: window client at
        // screen (100, 50) and a 64 x 32 source give (100, 50, 164, 82).
        RECT to = destination ? *destination
                              : RECT{origin.x, origin.y, origin.x + from_area.right - from_area.left,
                                     origin.y + from_area.bottom - from_area.top};
        // No stretching: the part both rectangles share.
        const int32_t width = std::min(to.right - to.left, from_area.right - from_area.left);
        const int32_t height = std::min(to.bottom - to.top, from_area.bottom - from_area.top);
        if (width <= 0 || height <= 0) return DD_OK;
        // Drawing the part beyond the client area is left to show_locked's clipping.
        if (!show_locked(window, to.left - origin.x, to.top - origin.y, width, height, pixels, pitch, token))
            return DDERR_GENERIC;
        return DD_OK;
    }

    HRESULT copy_into_memory_locked(LPRECT destination, const RECT& from_area, const uint8_t* pixels, int32_t pitch) {
        // Without a destination, the copy lands at (0, 0) and is cut to the smaller of the two
        // sizes.
        RECT to = destination ? *destination : RECT{0, 0, width_, height_};
        int32_t width = std::min(to.right - to.left, from_area.right - from_area.left);
        int32_t height = std::min(to.bottom - to.top, from_area.bottom - from_area.top);
        // Clip to this surface, moving the source along.
        const int32_t skip_x = std::max<int32_t>(0, -to.left), skip_y = std::max<int32_t>(0, -to.top);
        // A destination left of 0 by 3 with width 10 skips 3 source columns and copies 7, then the
        // width is cut again so it ends at the surface's right edge.
        width = std::min(width - skip_x, width_ - std::max<int32_t>(to.left, 0));
        height = std::min(height - skip_y, height_ - std::max<int32_t>(to.top, 0));
        if (width <= 0 || height <= 0) return DD_OK;
        const int32_t bytes = format_.bytes();
        // Rows are copied one by one since the two surfaces' pitches can differ.
        for (int32_t y = 0; y < height; ++y) {
            std::memcpy(memory_ + static_cast<std::ptrdiff_t>(std::max<int32_t>(to.top, 0) + y) * pitch_ +
                            std::max<int32_t>(to.left, 0) * bytes,
                        pixels + static_cast<std::ptrdiff_t>(skip_y + y) * pitch + skip_x * bytes,
                        static_cast<std::size_t>(width) * static_cast<std::size_t>(bytes));
        }
        // An exclusive primary target is shown in full after each copy, as after Unlock.
        if (primary_) show_whole_screen_locked();
        return DD_OK;
    }

    // Guards the mutable fields below; Lock, Unlock and the blits all take it.
    std::mutex mutex_;
    std::shared_ptr<DrawState> owner_;
    const bool primary_;
    const int32_t width_, height_;
    const SurfaceFormat format_;
    // Copied from DrawState at construction; a later SetCooperativeLevel does not change it.
    bool exclusive_ = false;
    ModeKey mode_;
    uint8_t* memory_ = nullptr;  // null for a windowed primary, which only shows what is blitted to it
    int32_t pitch_ = 0;
    uintptr_t token_ = 0;                      // memory made by the backend: its token
    const Backend* pixels_backend_ = nullptr;  // and the backend that made it
    // Set between Lock and Unlock; blits do not check it.
    bool locked_ = false;
    bool lost_ = false;
    uint32_t display_changes_ = 0, focus_losses_ = 0;
    Clipper* clipper_ = nullptr;
    Palette* palette_ = nullptr;
};

//----------------------------------------------------------------------------
// The DirectDraw object

// Sleeps until the start of the next refresh period of the display's rate,
// counted on the monotonic clock.
void wait_for_next_period(int32_t hertz) {
    // An unknown or zero rate counts as 60 Hz.
    if (hertz <= 0) hertz = 60;
    const int64_t period = 1000000000LL / hertz;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const int64_t at = static_cast<int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
    // Rounds up to the next multiple of the period on the monotonic clock: at 60 Hz the period is
    // 16666666 ns, and a time of 40000000 ns waits until 50000000 ns. This keeps a steady beat but
    // is not tied to the display's real retrace.
    const int64_t next = (at / period + 1) * period;
    timespec until{static_cast<time_t>(next / 1000000000LL), static_cast<long>(next % 1000000000LL)};
    // An absolute deadline lets the sleep be resumed after a signal without drifting; any nonzero
    // result retries.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) != 0) {}
}

class DirectDraw final : public RefCounted<IDirectDraw2> {
public:
    DirectDraw() : state_(std::make_shared<DrawState>()) {}
    // Releasing the object also undoes a mode it set.
    ~DirectDraw() override { RestoreDisplayMode(); }

    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        // The object answers to IDirectDraw and IDirectDraw2 with the same pointer; any other
        // interface is refused.
        if (iid == IID_IDirectDraw2 || iid == IID_IDirectDraw) {
            AddRef();
            *object = static_cast<IDirectDraw2*>(this);
            return DD_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }

    HRESULT SetCooperativeLevel(HWND window, DWORD flags) override {
        const bool exclusive = (flags & DDSCL_EXCLUSIVE) != 0;
        // Exclusive mode needs DDSCL_FULLSCREEN and a live window; without exclusive, DDSCL_NORMAL
        // must be given.
        if (exclusive && (!(flags & DDSCL_FULLSCREEN) || !IsWindow(window))) return DDERR_INVALIDPARAMS;
        if (!exclusive && !(flags & DDSCL_NORMAL)) return DDERR_INVALIDPARAMS;
        std::lock_guard lock(state_->mutex);
        // Surfaces already made keep the exclusive setting they were made with; only later ones
        // see this.
        state_->exclusive = exclusive;
        state_->cooperative_window = window;
        return DD_OK;
    }

    HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bits, DWORD refresh_rate, DWORD /*flags*/) override {
        HWND window = nullptr;
        {
            std::lock_guard lock(state_->mutex);
            // Modes can only be changed by an exclusive caller; the window is read under the lock,
            // which is then released before the slow mode change.
            if (!state_->exclusive) return DDERR_NOEXCLUSIVEMODE;
            window = state_->cooperative_window;
        }
        // Sizes are held to 1 through 16384 on each side.
        if (width == 0 || height == 0 || width > 16384 || height > 16384) return DDERR_INVALIDPARAMS;
        DEVMODEA mode{};
        mode.dmSize = sizeof(DEVMODEA);
        mode.dmPelsWidth = width;
        mode.dmPelsHeight = height;
        mode.dmBitsPerPel = bits;
        mode.dmDisplayFrequency = refresh_rate;
        // A refresh rate of 0 leaves the frequency out, so the display picks one.
        mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | (refresh_rate ? DM_DISPLAYFREQUENCY : 0);
        if (ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN) != DISP_CHANGE_SUCCESSFUL) return DDERR_INVALIDMODE;
        {
            std::lock_guard lock(state_->mutex);
            // Set only after the change succeeded, so RestoreDisplayMode and the destructor revert
            // only what was changed here.
            state_->mode_set = true;
        }
        // The exclusive window covers the new screen.
        SetWindowPos(window, nullptr, 0, 0, static_cast<int>(width), static_cast<int>(height),
                     SWP_NOZORDER | SWP_NOACTIVATE);
        return DD_OK;
    }

    // The flag is swapped under the lock, so the mode is put back once even if this is called
    // again or from the destructor.
    HRESULT RestoreDisplayMode() override {
        bool was_set = false;
        {
            std::lock_guard lock(state_->mutex);
            was_set = state_->mode_set;
            state_->mode_set = false;
        }
        // A null mode with no flags returns the display to its settings from the registry.
        if (was_set) ChangeDisplaySettingsA(nullptr, 0);
        return DD_OK;
    }

    HRESULT CreateSurface(DDSURFACEDESC* description, IDirectDrawSurface** surface, IUnknown* outer) override {
        if (surface == nullptr) return DDERR_INVALIDPARAMS;
        *surface = nullptr;
        // Aggregation is refused, and the caps field must be marked valid since it decides primary
        // or offscreen.
        if (description == nullptr || outer != nullptr ||
            !good_size(description->dwSize, kDdSurfaceDescSize, sizeof(DDSURFACEDESC)) ||
            !(description->dwFlags & DDSD_CAPS)) {
            return DDERR_INVALIDPARAMS;
        }
        DesktopInfo desktop = detail::desktop_info();
        // Every surface, primary or not, takes the desktop's current format; any format in the
        // description is ignored.
        const SurfaceFormat format = format_of(desktop);
        const DWORD caps = description->ddsCaps.dwCaps;
        Surface* made = nullptr;
        if (caps & DDSCAPS_PRIMARYSURFACE) {
            bool exclusive = false;
            {
                std::lock_guard lock(state_->mutex);
                exclusive = state_->exclusive;
            }
            // The primary is always the desktop's size, whatever the description says.
            made = new Surface(state_, true, desktop.width, desktop.height, format);
            // In a window the primary has no memory of its own: what is
            // blitted to it goes straight to the window.
            if (exclusive && !made->allocate()) {
                // Released rather than deleted so the object goes through its own reference count.
                made->Release();
                return DDERR_OUTOFMEMORY;
            }
        } else {
            const DWORD needed = DDSD_WIDTH | DDSD_HEIGHT;
            // Offscreen surfaces need an explicit width and height, each between 1 and 16384.
            if ((description->dwFlags & needed) != needed || description->dwWidth == 0 || description->dwHeight == 0 ||
                description->dwWidth > 16384 || description->dwHeight > 16384) {
                return DDERR_INVALIDPARAMS;
            }
            made = new Surface(state_, false, static_cast<int32_t>(description->dwWidth),
                               static_cast<int32_t>(description->dwHeight), format);
            if (!made->allocate()) {
                made->Release();
                return DDERR_OUTOFMEMORY;
            }
        }
        *surface = made;
        return DD_OK;
    }

    HRESULT CreateClipper(DWORD /*flags*/, IDirectDrawClipper** clipper, IUnknown* outer) override {
        // Unlike the other creators, *clipper is left untouched on failure.
        if (clipper == nullptr || outer != nullptr) return DDERR_INVALIDPARAMS;
        *clipper = new Clipper;
        return DD_OK;
    }

    HRESULT CreatePalette(DWORD flags, PALETTEENTRY* entries, IDirectDrawPalette** palette, IUnknown* outer) override {
        if (palette == nullptr) return DDERR_INVALIDPARAMS;
        *palette = nullptr;
        // Only 8-bit palettes are made, reading all 256 entries from the caller.
        if (entries == nullptr || outer != nullptr || !(flags & DDPCAPS_8BIT)) return DDERR_INVALIDPARAMS;
        *palette = new Palette(entries);
        return DD_OK;
    }

    HRESULT EnumDisplayModes(DWORD flags, DDSURFACEDESC* filter, LPVOID context,
                             LPDDENUMMODESCALLBACK callback) override {
        if (callback == nullptr) return DDERR_INVALIDPARAMS;
        // Modes are collected first so duplicates are dropped before the callback sees any.
        std::vector<DEVMODEA> listed;
        DEVMODEA mode{};
        mode.dmSize = sizeof(DEVMODEA);
        // Enumeration ends when EnumDisplaySettingsA fails for the next index.
        for (DWORD i = 0; EnumDisplaySettingsA(nullptr, i, &mode); ++i) {
            // Without DDEDM_REFRESHRATES a mode appears once whatever its rates.
            auto same = [&](const DEVMODEA& seen) {
                // Modes differing only in rate are merged unless the caller asked for rates.
                return seen.dmPelsWidth == mode.dmPelsWidth && seen.dmPelsHeight == mode.dmPelsHeight &&
                       seen.dmBitsPerPel == mode.dmBitsPerPel &&
                       (!(flags & DDEDM_REFRESHRATES) || seen.dmDisplayFrequency == mode.dmDisplayFrequency);
            };
            if (std::none_of(listed.begin(), listed.end(), same)) listed.push_back(mode);
        }
        for (const DEVMODEA& found : listed) {
            DDSURFACEDESC description{};
            description.dwSize = sizeof(DDSURFACEDESC);
            description.dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
            description.dwWidth = found.dmPelsWidth;
            description.dwHeight = found.dmPelsHeight;
            const SurfaceFormat format = format_for_bits(static_cast<int32_t>(found.dmBitsPerPel));
            // A nominal pitch of width times bytes per pixel, without the four-byte rounding
            // surfaces get.
            description.lPitch = static_cast<LONG>(found.dmPelsWidth) * format.bytes();
            description.dwRefreshRate = (flags & DDEDM_REFRESHRATES) ? found.dmDisplayFrequency : 0;
            describe_format(format, &description.ddpfPixelFormat);
            // The filter is applied to the described mode, so bit counts compare as reported, with
            // 15-bit modes reading 16.
            if (!passes_filter(description, filter)) continue;
            // Anything other than DDENUMRET_CANCEL carries on to the next mode.
            if (callback(&description, context) == DDENUMRET_CANCEL) break;
        }
        return DD_OK;
    }

    HRESULT GetDisplayMode(DDSURFACEDESC* description) override {
        if (description == nullptr || !good_size(description->dwSize, kDdSurfaceDescSize, sizeof(DDSURFACEDESC)))
            return DDERR_INVALIDPARAMS;
        DesktopInfo desktop = detail::desktop_info();
        const SurfaceFormat format = format_of(desktop);
        // As in describe_locked, only dwSize survives the reset.
        const DWORD size = description->dwSize;
        *description = DDSURFACEDESC{};
        description->dwSize = size;
        description->dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
        description->dwWidth = static_cast<DWORD>(desktop.width);
        description->dwHeight = static_cast<DWORD>(desktop.height);
        description->lPitch = desktop.width * format.bytes();
        description->dwRefreshRate = static_cast<DWORD>(desktop.refresh_hz);
        describe_format(format, &description->ddpfPixelFormat);
        return DD_OK;
    }

    HRESULT GetMonitorFrequency(DWORD* hertz) override {
        if (hertz == nullptr) return DDERR_INVALIDPARAMS;
        const int32_t rate = refresh_rate();
        // A rate the desktop does not report is unsupported rather than guessed.
        if (rate <= 0) return DDERR_UNSUPPORTED;
        *hertz = static_cast<DWORD>(rate);
        return DD_OK;
    }

    HRESULT WaitForVerticalBlank(DWORD flags, HANDLE /*event*/) override {
        // Waiting on an event is not offered; both blocking kinds wait for the same next period.
        if (flags & DDWAITVB_BLOCKBEGINEVENT) return DDERR_UNSUPPORTED;
        if (!(flags & (DDWAITVB_BLOCKBEGIN | DDWAITVB_BLOCKEND))) return DDERR_INVALIDPARAMS;
        wait_for_next_period(refresh_rate());
        return DD_OK;
    }

private:
    // The display's rate, read again only after a mode change: asking the
    // display can cost a round trip to its server, and the retrace wait
    // asks every frame.
    int32_t refresh_rate() {
        // The counter is read before the lock; a change landing in between is caught on the next
        // call.
        const uint32_t changes = core::display_changes();
        std::lock_guard lock(rate_mutex_);
        if (!rate_known_ || changes != rate_changes_) {
            // Also the first read, since rate_known_ starts false.
            rate_ = detail::desktop_info().refresh_hz;
            rate_changes_ = changes;
            rate_known_ = true;
        }
        return rate_;
    }

    static bool passes_filter(const DDSURFACEDESC& mode, const DDSURFACEDESC* filter) {
        // Only width, height and bit count are compared; other filter fields are ignored.
        if (filter == nullptr) return true;
        if ((filter->dwFlags & DDSD_WIDTH) && filter->dwWidth != mode.dwWidth) return false;
        if ((filter->dwFlags & DDSD_HEIGHT) && filter->dwHeight != mode.dwHeight) return false;
        if ((filter->dwFlags & DDSD_PIXELFORMAT) &&
            filter->ddpfPixelFormat.dwRGBBitCount != mode.ddpfPixelFormat.dwRGBBitCount)
            return false;
        return true;
    }

    // Shared with every surface made here, which may outlive this object.
    std::shared_ptr<DrawState> state_;
    // Separate from DrawState's mutex so the retrace wait never contends with cooperative-level
    // changes.
    std::mutex rate_mutex_;
    bool rate_known_ = false;
    uint32_t rate_changes_ = 0;
    int32_t rate_ = 0;
};

//----------------------------------------------------------------------------
// The module's entry points

HRESULT DirectDrawCreate(GUID* device, IDirectDraw** object, IUnknown* outer) {
    // The output is nulled before the other checks so every failure leaves it null.
    if (object == nullptr) return DDERR_INVALIDPARAMS;
    *object = nullptr;
    if (outer != nullptr) return DDERR_INVALIDPARAMS;
    // A null device means the primary display; any other GUID must be the desktop display's, as
    // listed by DirectDrawEnumerateExA.
    if (device != nullptr && !(*device == GUID_RizorDesktopDisplay)) return DDERR_INVALIDDIRECTDRAWGUID;
    // Refused when no backend can show a primary.
    if (!backend_serves_directdraw()) return DDERR_NODIRECTDRAWHW;
    *object = new DirectDraw;
    return DD_OK;
}

// Mutable arrays because the enumeration callback's string parameters are not const.
char kPrimaryDescription[] = "Primary Display Driver";
char kPrimaryName[] = "display";
char kDesktopDescription[] = "Desktop display";
char kDesktopName[] = "\\\\.\\DISPLAY1";

HRESULT DirectDrawEnumerateExA(LPDDENUMCALLBACKEXA callback, LPVOID context, DWORD flags) {
    if (callback == nullptr) return DDERR_INVALIDPARAMS;
    // The primary entry comes first with a null GUID; a FALSE return from the callback ends
    // enumeration there.
    if (!callback(nullptr, kPrimaryDescription, kPrimaryName, context, nullptr)) return DD_OK;
    // The desktop display, by its GUID and the primary monitor's handle, is listed only when
    // attached secondary devices are asked for; the callback's answer there is not needed since
    // nothing follows.
    if (flags & DDENUM_ATTACHEDSECONDARYDEVICES) {
        GUID device = GUID_RizorDesktopDisplay;
        callback(&device, kDesktopDescription, kDesktopName, context,
                 MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY));
    }
    return DD_OK;
}

// The null pair ends the table.
const ModuleExport kDdrawExports[] = {
    {"DirectDrawCreate", reinterpret_cast<FARPROC>(&DirectDrawCreate)},
    {"DirectDrawEnumerateExA", reinterpret_cast<FARPROC>(&DirectDrawEnumerateExA)},
    {nullptr, nullptr},
};

}  // namespace

namespace directx {

const ModuleExport* ddraw_exports() { return kDdrawExports; }

}  // namespace directx

void register_directx_modules() {
    // Both modules are registered together and unregistered together.
    register_module("ddraw.dll", directx::ddraw_exports());
    register_module("dinput.dll", directx::dinput_exports());
}

void unregister_directx_modules() {
    unregister_module("ddraw.dll");
    unregister_module("dinput.dll");
}

}  // namespace platform
