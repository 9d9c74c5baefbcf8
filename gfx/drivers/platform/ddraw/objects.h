// What the "ddraw.dll" and "dinput.dll" objects share: reference counting in
// the COM manner, and each module's table of exports.
#pragma once

#include <atomic>

#include "gfx/drivers/platform/ddraw.h"

namespace platform::directx {

// An object of `Interface` that lives while it is referenced: made with one
// reference, deleted by the Release that drops the last. QueryInterface
// answers only for the object's own interface unless the object says more.
template <typename Interface>
class RefCounted : public Interface {
public:
    RefCounted() = default;
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;
    virtual ~RefCounted() = default;

    HRESULT QueryInterface(REFIID /*iid*/, void** object) override {
        if (object != nullptr) *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

private:
    std::atomic<ULONG> references_{1};
};

const ModuleExport* ddraw_exports();
const ModuleExport* dinput_exports();

}  // namespace platform::directx
