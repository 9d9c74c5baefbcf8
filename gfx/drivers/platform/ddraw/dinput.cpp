// The "dinput.dll" module: DirectInput with the system keyboard.
//
// The keyboard's state comes from the backend's key map when it has one
// (the keys held down on the real keyboard), else from the key events the
// backend reported to the core. The device counts as lost once the keyboard
// focus has left the program's windows since it was acquired: keys pressed
// meanwhile went to someone else.
#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <vector>

#include "gfx/drivers/platform/backend.h"
#include "gfx/drivers/platform/core.h"
#include "gfx/drivers/platform/ddraw.h"
#include "gfx/drivers/platform/ddraw/objects.h"

namespace platform {

namespace {

using directx::RefCounted;

// DirectInputCreateA accepts only versions in 0x0300..0x0700: anything lower gets
// DIERR_OLDDIRECTINPUTVERSION and anything higher gets DIERR_BETADIRECTINPUTVERSION.
constexpr DWORD kLowestVersion = 0x0300;
constexpr DWORD kHighestVersion = 0x0700;
// This caps both a format's dwDataSize and its dwNumObjs, so the state buffer callers must pass
// and the slot list stay bounded.
constexpr DWORD kMaxDataSize = 4096;

// Where one key's byte goes in the caller's state buffer.
struct KeySlot {
    DWORD offset;
    uint8_t scan;  // DirectInput scan code: set-1 code, 0x80 for the 0xE0 prefix
};

// The backend's key map wins when the backend has one, and its result is passed on. Otherwise the
// core's record of reported key events fills the array and the read always succeeds. A false
// result makes GetDeviceState answer DIERR_INPUTLOST.
bool read_keys(std::array<BYTE, 256>& keys) {
    const Backend* serving = detail::backend();
    if (serving != nullptr && serving->read_keymap != nullptr) return serving->read_keymap(keys.data());
    core::scan_key_state(keys.data());
    return true;
}

class Keyboard final : public RefCounted<IDirectInputDeviceA> {
public:
    // Every object must be a key (a null guid or GUID_Key), a button, have an instance of 0xFF or
    // less so it can index the 256-byte key array, and have an offset inside dwDataSize. One
    // failing object rejects the whole format unless it is DIDFT_OPTIONAL, in which case it is
    // dropped. For example, with dwDataSize 256 an object at offset 300 is rejected. Slots are
    // built before locking, and the current format is replaced only on full success.
    HRESULT SetDataFormat(const DIDATAFORMAT* format) override {
        if (format == nullptr || !valid_header(*format)) return DIERR_INVALIDPARAM;
        std::vector<KeySlot> slots;
        for (DWORD i = 0; i < format->dwNumObjs; ++i) {
            const DIOBJECTDATAFORMAT& object = format->rgodf[i];
            const DWORD instance = DIDFT_GETINSTANCE(object.dwType);
            const bool is_key = object.pguid == nullptr || *object.pguid == GUID_Key;
            if (!is_key || !(object.dwType & DIDFT_BUTTON) || instance > 0xFF || object.dwOfs >= format->dwDataSize) {
                if (object.dwType & DIDFT_OPTIONAL) continue;
                return DIERR_INVALIDPARAM;
            }
            slots.push_back({object.dwOfs, static_cast<uint8_t>(instance)});
        }
        std::lock_guard lock(mutex_);
        // The format cannot change while the device is acquired; Unacquire must come first.
        if (acquired_) return DIERR_ACQUIRED;
        slots_ = std::move(slots);
        data_size_ = format->dwDataSize;
        has_format_ = true;
        return DI_OK;
    }

    HRESULT Acquire() override {
        std::lock_guard lock(mutex_);
        if (!has_format_) return DIERR_INVALIDPARAM;
        if (acquired_) return DI_NOEFFECT;
        acquired_ = true;
        // The focus-loss count at acquisition; GetDeviceState compares against it to notice that
        // focus left in between.
        focus_losses_ = core::focus_losses();
        return DI_OK;
    }

    HRESULT Unacquire() override {
        std::lock_guard lock(mutex_);
        if (!acquired_) return DI_NOEFFECT;
        acquired_ = false;
        return DI_OK;
    }

    HRESULT GetDeviceState(DWORD size, LPVOID data) override {
        std::lock_guard lock(mutex_);
        if (!acquired_) return DIERR_NOTACQUIRED;
        // Any focus loss since Acquire drops the acquisition, so every later read fails until the
        // caller acquires again, which takes a fresh count.
        if (core::focus_losses() != focus_losses_) {
            acquired_ = false;
            return DIERR_INPUTLOST;
        }
        // The size must equal the format's dwDataSize exactly; a smaller or larger buffer is
        // refused.
        if (data == nullptr || size != data_size_) return DIERR_INVALIDPARAM;
        std::array<BYTE, 256> keys{};
        if (!read_keys(keys)) return DIERR_INPUTLOST;
        auto* out = static_cast<BYTE*>(data);
        // Zeroing first makes bytes that no slot names read as released. Each slot keeps only the
        // key's top bit (0x80 when held). When two slots share an offset, the later one wins.
        std::memset(out, 0, size);
        for (const KeySlot& slot : slots_) out[slot.offset] = keys[slot.scan] & 0x80;
        return DI_OK;
    }

private:
    // Either the known structure sizes or this build's own sizes are accepted. dwDataSize must be
    // a positive multiple of 4 no larger than 4096, and a non-zero object count needs an object
    // array.
    static bool valid_header(const DIDATAFORMAT& format) {
        const bool sizes =
            (format.dwSize == kDiDataFormatSize || format.dwSize == sizeof(DIDATAFORMAT)) &&
            (format.dwObjSize == kDiObjectDataFormatSize || format.dwObjSize == sizeof(DIOBJECTDATAFORMAT));
        return sizes && format.dwDataSize > 0 && format.dwDataSize <= kMaxDataSize && format.dwDataSize % 4 == 0 &&
               format.dwNumObjs <= kMaxDataSize && (format.dwNumObjs == 0 || format.rgodf != nullptr);
    }

    // Guards every field below; each public method holds it for its whole body.
    std::mutex mutex_;
    std::vector<KeySlot> slots_;
    DWORD data_size_ = 0;
    bool has_format_ = false;
    bool acquired_ = false;
    // The core's focus-loss count taken at the last Acquire.
    uint32_t focus_losses_ = 0;
};

class DirectInput final : public RefCounted<IDirectInputA> {
public:
    // Only the system keyboard is served, and aggregation is refused. *created is cleared before
    // any check, so every failure leaves it null.
    HRESULT CreateDevice(REFGUID device, IDirectInputDeviceA** created, IUnknown* outer) override {
        if (created == nullptr) return DIERR_INVALIDPARAM;
        *created = nullptr;
        if (outer != nullptr) return DIERR_INVALIDPARAM;
        // Any other device GUID gets DIERR_DEVICENOTREG.
        if (!(device == GUID_SysKeyboard)) return DIERR_DEVICENOTREG;
        *created = new Keyboard;
        return DI_OK;
    }
};

// The instance handle is ignored; the object is cleared first so failures leave it null.
HRESULT DirectInputCreateA(HINSTANCE /*instance*/, DWORD version, IDirectInputA** object, IUnknown* outer) {
    if (object == nullptr) return DIERR_INVALIDPARAM;
    *object = nullptr;
    if (outer != nullptr) return DIERR_INVALIDPARAM;
    if (version < kLowestVersion) return DIERR_OLDDIRECTINPUTVERSION;
    if (version > kHighestVersion) return DIERR_BETADIRECTINPUTVERSION;
    *object = new DirectInput;
    return DI_OK;
}

// The null pair ends the table.
const ModuleExport kDinputExports[] = {
    {"DirectInputCreateA", reinterpret_cast<FARPROC>(&DirectInputCreateA)},
    {nullptr, nullptr},
};

}  // namespace

namespace directx {

const ModuleExport* dinput_exports() { return kDinputExports; }

}  // namespace directx

}  // namespace platform
