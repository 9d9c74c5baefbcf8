// DirectDraw and DirectInput as the platform layer serves them: the modules
// "ddraw.dll" (DirectDrawCreate, DirectDrawEnumerateExA) and "dinput.dll"
// (DirectInputCreateA), found with LoadLibraryA and GetProcAddress, and the
// COM-style objects they hand out, called as `object->Method(...)` with the
// names, argument order, structures and result codes of the published
// interfaces (version 3 of DirectInput, IDirectDraw2 of DirectDraw).
//
// What is served:
//   - One display device, the desktop, in its own pixel format (8 bits with
//     a palette, 15, 16, 24 or 32 bits in either channel order). Surfaces are
//     system memory in that format: the primary stands for the display (in a
//     window, the client area of the clipper's window; in exclusive full
//     screen, the whole screen shown in the cooperative window), off-screen
//     plain surfaces are the caller's canvases.
//   - Blt copies between surfaces of one format without stretching (a
//     destination of another size gets the part both share) or fills with a
//     colour; a Blt or Unlock that reaches the primary shows the pixels.
//   - Surfaces are lost when the display mode changes, and in exclusive
//     full screen also when the cooperative window loses the focus. Restore
//     gives them back while the mode is the one they were made for, and
//     DDERR_WRONGMODE once it is not. Their memory stays valid until Release,
//     so a caller that holds a lock while they are lost never writes into
//     freed memory.
//   - The system keyboard, read as the 256-byte state by DirectInput scan
//     code (PC set 1, 0x80 added for keys with the 0xE0 prefix). The device
//     is lost (DIERR_INPUTLOST, then DIERR_NOTACQUIRED until acquired again)
//     when the keyboard focus leaves the program's windows.
//
// Structure sizes: the dwSize fields hold the sizes these structures have on
// the 32-bit ABI the interfaces were published for (DDSURFACEDESC 108,
// DDBLTFX 100, DIDATAFORMAT 24, DIOBJECTDATAFORMAT 16), and the objects accept
// those values as well as the sizes of the structures here, which are larger
// on 64 bits wherever a pointer sits inside. DDPIXELFORMAT has no pointer and
// is 32 bytes on both.
//
// Threads: every object may be used from any thread, one call at a time per
// object (as the driver does, under its screen lock); WaitForVerticalBlank
// may run on another thread than the rest.
#pragma once

#include <cstdint>

#include "gfx/drivers/platform/platform.h"

namespace platform {

using HRESULT = int32_t;
using ULONG = uint32_t;
using LPRECT = RECT*;

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
using REFIID = const GUID&;
using REFGUID = const GUID&;

inline bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i) {
        if (a.Data4[i] != b.Data4[i]) return false;
    }
    return true;
}

inline constexpr GUID IID_IDirectDraw = {0x6C14DB80, 0xA733, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
inline constexpr GUID IID_IDirectDraw2 = {0xB3A6F3E0, 0x2B43, 0x11CF, {0xA2, 0xDE, 0x00, 0xAA, 0x00, 0xB9, 0x33, 0x56}};
inline constexpr GUID GUID_SysKeyboard = {0x6F1D2B61, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
inline constexpr GUID GUID_Key = {0x55728220, 0xD33C, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
// The GUID of the desktop's display device, as DirectDrawEnumerateExA lists
// it beside the default (null) device.
inline constexpr GUID GUID_RizorDesktopDisplay = {
    0x52495A4F, 0x4444, 0x0001, {0x64, 0x65, 0x73, 0x6B, 0x74, 0x6F, 0x70, 0x00}};

//----------------------------------------------------------------------------
// Result codes

inline constexpr HRESULT DD_OK = 0;
inline constexpr HRESULT DI_OK = 0;
inline constexpr HRESULT DI_NOEFFECT = 1;  // S_FALSE: already in that state
constexpr HRESULT make_ddhresult(uint32_t code) { return static_cast<HRESULT>(0x88760000u | code); }
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT DDERR_GENERIC = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT DDERR_INVALIDPARAMS = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT DDERR_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT DDERR_UNSUPPORTED = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT DDERR_INVALIDMODE = make_ddhresult(150);
inline constexpr HRESULT DDERR_INVALIDOBJECT = make_ddhresult(130);
inline constexpr HRESULT DDERR_NOCLIPLIST = make_ddhresult(205);
inline constexpr HRESULT DDERR_NOEXCLUSIVEMODE = make_ddhresult(225);
inline constexpr HRESULT DDERR_NOTLOCKED = make_ddhresult(584);
inline constexpr HRESULT DDERR_SURFACEBUSY = make_ddhresult(430);
inline constexpr HRESULT DDERR_SURFACELOST = make_ddhresult(450);  // 0x887601C2
inline constexpr HRESULT DDERR_WRONGMODE = make_ddhresult(587);    // 0x8876024B
inline constexpr HRESULT DDERR_NODIRECTDRAWHW = make_ddhresult(520);
inline constexpr HRESULT DDERR_INVALIDDIRECTDRAWGUID = make_ddhresult(561);
inline constexpr HRESULT DDERR_NOPALETTEATTACHED = make_ddhresult(572);
inline constexpr HRESULT DIERR_INPUTLOST = static_cast<HRESULT>(0x8007001Eu);
inline constexpr HRESULT DIERR_NOTACQUIRED = static_cast<HRESULT>(0x8007000Cu);
inline constexpr HRESULT DIERR_INVALIDPARAM = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT DIERR_DEVICENOTREG = static_cast<HRESULT>(0x80040154u);
inline constexpr HRESULT DIERR_OLDDIRECTINPUTVERSION = static_cast<HRESULT>(0x8007047Eu);
inline constexpr HRESULT DIERR_BETADIRECTINPUTVERSION = static_cast<HRESULT>(0x80070481u);
inline constexpr HRESULT DIERR_ACQUIRED = static_cast<HRESULT>(0x800700AAu);
inline constexpr HRESULT DIERR_OTHERAPPHASPRIO = static_cast<HRESULT>(0x80070005u);
static_assert(DDERR_SURFACELOST == static_cast<HRESULT>(0x887601C2u));
static_assert(DDERR_WRONGMODE == static_cast<HRESULT>(0x8876024Bu));

//----------------------------------------------------------------------------
// Flags

// SetCooperativeLevel
inline constexpr DWORD DDSCL_FULLSCREEN = 0x00000001;
inline constexpr DWORD DDSCL_ALLOWREBOOT = 0x00000002;
inline constexpr DWORD DDSCL_NORMAL = 0x00000008;
inline constexpr DWORD DDSCL_EXCLUSIVE = 0x00000010;
// SetDisplayMode (IDirectDraw2)
inline constexpr DWORD DDSDM_STANDARDVGAMODE = 0x00000001;
// EnumDisplayModes
inline constexpr DWORD DDEDM_REFRESHRATES = 0x00000001;
inline constexpr DWORD DDEDM_STANDARDVGAMODES = 0x00000002;
inline constexpr HRESULT DDENUMRET_CANCEL = 0;
inline constexpr HRESULT DDENUMRET_OK = 1;
// DirectDrawEnumerateExA
inline constexpr DWORD DDENUM_ATTACHEDSECONDARYDEVICES = 0x00000001;
inline constexpr DWORD DDENUM_DETACHEDSECONDARYDEVICES = 0x00000002;
// WaitForVerticalBlank
inline constexpr DWORD DDWAITVB_BLOCKBEGIN = 0x00000001;
inline constexpr DWORD DDWAITVB_BLOCKBEGINEVENT = 0x00000002;
inline constexpr DWORD DDWAITVB_BLOCKEND = 0x00000004;
// DDSURFACEDESC::dwFlags
inline constexpr DWORD DDSD_CAPS = 0x00000001;
inline constexpr DWORD DDSD_HEIGHT = 0x00000002;
inline constexpr DWORD DDSD_WIDTH = 0x00000004;
inline constexpr DWORD DDSD_PITCH = 0x00000008;
inline constexpr DWORD DDSD_PIXELFORMAT = 0x00001000;
inline constexpr DWORD DDSD_LPSURFACE = 0x00000800;
// DDSCAPS::dwCaps
inline constexpr DWORD DDSCAPS_OFFSCREENPLAIN = 0x00000040;
inline constexpr DWORD DDSCAPS_PRIMARYSURFACE = 0x00000200;
inline constexpr DWORD DDSCAPS_SYSTEMMEMORY = 0x00004000;
// DDPIXELFORMAT::dwFlags
inline constexpr DWORD DDPF_PALETTEINDEXED8 = 0x00000020;
inline constexpr DWORD DDPF_RGB = 0x00000040;
// Lock
inline constexpr DWORD DDLOCK_WAIT = 0x00000001;
inline constexpr DWORD DDLOCK_READONLY = 0x00000010;
inline constexpr DWORD DDLOCK_WRITEONLY = 0x00000020;
// Blt
inline constexpr DWORD DDBLT_COLORFILL = 0x00000400;
inline constexpr DWORD DDBLT_WAIT = 0x01000000;
// CreatePalette
inline constexpr DWORD DDPCAPS_8BIT = 0x00000004;
inline constexpr DWORD DDPCAPS_ALLOW256 = 0x00000040;

// DIDATAFORMAT::dwFlags and DIOBJECTDATAFORMAT::dwType
inline constexpr DWORD DIDF_ABSAXIS = 0x00000001;
inline constexpr DWORD DIDF_RELAXIS = 0x00000002;
inline constexpr DWORD DIDFT_PSHBUTTON = 0x00000004;
inline constexpr DWORD DIDFT_TGLBUTTON = 0x00000008;
inline constexpr DWORD DIDFT_BUTTON = DIDFT_PSHBUTTON | DIDFT_TGLBUTTON;
inline constexpr DWORD DIDFT_OPTIONAL = 0x80000000;
constexpr DWORD DIDFT_MAKEINSTANCE(DWORD instance) { return (instance & 0xFFFF) << 8; }
constexpr DWORD DIDFT_GETINSTANCE(DWORD type) { return (type >> 8) & 0xFFFF; }
inline constexpr DWORD DIRECTINPUT_VERSION_3 = 0x0300;

//----------------------------------------------------------------------------
// Structures

struct DDCOLORKEY {
    DWORD dwColorSpaceLowValue;
    DWORD dwColorSpaceHighValue;
};

struct DDSCAPS {
    DWORD dwCaps;
};

struct DDPIXELFORMAT {
    DWORD dwSize;  // 32
    DWORD dwFlags;
    DWORD dwFourCC;
    DWORD dwRGBBitCount;
    DWORD dwRBitMask;
    DWORD dwGBitMask;
    DWORD dwBBitMask;
    DWORD dwRGBAlphaBitMask;
};
static_assert(sizeof(DDPIXELFORMAT) == 32);

struct DDSURFACEDESC {
    DWORD dwSize;  // kDdSurfaceDescSize (108), or sizeof
    DWORD dwFlags;
    DWORD dwHeight;
    DWORD dwWidth;
    LONG lPitch;
    DWORD dwBackBufferCount;
    DWORD dwRefreshRate;
    DWORD dwAlphaBitDepth;
    DWORD dwReserved;
    LPVOID lpSurface;
    DDCOLORKEY ddckCKDestOverlay;
    DDCOLORKEY ddckCKDestBlt;
    DDCOLORKEY ddckCKSrcOverlay;
    DDCOLORKEY ddckCKSrcBlt;
    DDPIXELFORMAT ddpfPixelFormat;
    DDSCAPS ddsCaps;
};
inline constexpr DWORD kDdSurfaceDescSize = 108;

struct DDBLTFX {
    DWORD dwSize;  // kDdBltFxSize (100), or sizeof
    DWORD dwDDFX;
    DWORD dwROP;
    DWORD dwDDROP;
    DWORD dwRotationAngle;
    DWORD dwZBufferOpCode;
    DWORD dwZBufferLow;
    DWORD dwZBufferHigh;
    DWORD dwZBufferBaseDest;
    DWORD dwZDestConstBitDepth;
    LPVOID lpDDSZBufferDest;
    DWORD dwZSrcConstBitDepth;
    LPVOID lpDDSZBufferSrc;
    DWORD dwAlphaEdgeBlendBitDepth;
    DWORD dwAlphaEdgeBlend;
    DWORD dwReserved;
    DWORD dwAlphaDestConstBitDepth;
    LPVOID lpDDSAlphaDest;
    DWORD dwAlphaSrcConstBitDepth;
    LPVOID lpDDSAlphaSrc;
    DWORD dwFillColor;  // the pixel value, in the destination's format
    DDCOLORKEY ddckDestColorkey;
    DDCOLORKEY ddckSrcColorkey;
};
inline constexpr DWORD kDdBltFxSize = 100;

struct DIOBJECTDATAFORMAT {
    const GUID* pguid;
    DWORD dwOfs;
    DWORD dwType;
    DWORD dwFlags;
};
inline constexpr DWORD kDiObjectDataFormatSize = 16;

struct DIDATAFORMAT {
    DWORD dwSize;     // kDiDataFormatSize (24), or sizeof
    DWORD dwObjSize;  // kDiObjectDataFormatSize (16), or sizeof(DIOBJECTDATAFORMAT)
    DWORD dwFlags;
    DWORD dwDataSize;
    DWORD dwNumObjs;
    DIOBJECTDATAFORMAT* rgodf;  // dwNumObjs entries, in this layout whatever dwObjSize says
};
inline constexpr DWORD kDiDataFormatSize = 24;

//----------------------------------------------------------------------------
// Interfaces

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

struct IDirectDrawClipper : IUnknown {
    virtual HRESULT SetHWnd(DWORD flags, HWND window) = 0;
    virtual HRESULT GetHWnd(HWND* window) = 0;

protected:
    ~IDirectDrawClipper() = default;
};

struct IDirectDrawPalette : IUnknown {
    virtual HRESULT SetEntries(DWORD flags, DWORD start, DWORD count, const PALETTEENTRY* entries) = 0;
    virtual HRESULT GetEntries(DWORD flags, DWORD start, DWORD count, PALETTEENTRY* entries) = 0;

protected:
    ~IDirectDrawPalette() = default;
};

struct IDirectDrawSurface : IUnknown {
    virtual HRESULT Lock(LPRECT rect, DDSURFACEDESC* description, DWORD flags, HANDLE event) = 0;
    virtual HRESULT Unlock(LPVOID memory) = 0;
    virtual HRESULT Blt(LPRECT destination, IDirectDrawSurface* source_surface, LPRECT source, DWORD flags,
                        DDBLTFX* effects) = 0;
    virtual HRESULT GetPixelFormat(DDPIXELFORMAT* format) = 0;
    virtual HRESULT GetSurfaceDesc(DDSURFACEDESC* description) = 0;
    virtual HRESULT IsLost() = 0;
    virtual HRESULT Restore() = 0;
    virtual HRESULT SetClipper(IDirectDrawClipper* clipper) = 0;
    virtual HRESULT SetPalette(IDirectDrawPalette* palette) = 0;

protected:
    ~IDirectDrawSurface() = default;
};

using LPDDENUMMODESCALLBACK = HRESULT (*)(DDSURFACEDESC* mode, LPVOID context);

// The first interface; QueryInterface gives the second.
struct IDirectDraw : IUnknown {
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
    virtual HRESULT RestoreDisplayMode() = 0;

protected:
    ~IDirectDraw() = default;
};

struct IDirectDraw2 : IDirectDraw {
    virtual HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bits_per_pixel, DWORD refresh_rate,
                                   DWORD flags) = 0;
    virtual HRESULT CreateSurface(DDSURFACEDESC* description, IDirectDrawSurface** surface, IUnknown* outer) = 0;
    virtual HRESULT CreateClipper(DWORD flags, IDirectDrawClipper** clipper, IUnknown* outer) = 0;
    virtual HRESULT CreatePalette(DWORD flags, PALETTEENTRY* entries, IDirectDrawPalette** palette,
                                  IUnknown* outer) = 0;
    virtual HRESULT EnumDisplayModes(DWORD flags, DDSURFACEDESC* filter, LPVOID context,
                                     LPDDENUMMODESCALLBACK callback) = 0;
    virtual HRESULT GetDisplayMode(DDSURFACEDESC* description) = 0;
    virtual HRESULT GetMonitorFrequency(DWORD* hertz) = 0;
    virtual HRESULT WaitForVerticalBlank(DWORD flags, HANDLE event) = 0;

protected:
    ~IDirectDraw2() = default;
};

struct IDirectInputDeviceA : IUnknown {
    virtual HRESULT SetDataFormat(const DIDATAFORMAT* format) = 0;
    virtual HRESULT Acquire() = 0;
    virtual HRESULT Unacquire() = 0;
    virtual HRESULT GetDeviceState(DWORD size, LPVOID data) = 0;

protected:
    ~IDirectInputDeviceA() = default;
};

struct IDirectInputA : IUnknown {
    virtual HRESULT CreateDevice(REFGUID device, IDirectInputDeviceA** created, IUnknown* outer) = 0;

protected:
    ~IDirectInputA() = default;
};

//----------------------------------------------------------------------------
// Entry points of the modules (looked up by name; these are their types)

using LPDDENUMCALLBACKEXA = BOOL (*)(GUID* guid, LPSTR description, LPSTR name, LPVOID context, HMONITOR monitor);
using DirectDrawCreateFn = HRESULT (*)(GUID* device, IDirectDraw** object, IUnknown* outer);
using DirectDrawEnumerateExAFn = HRESULT (*)(LPDDENUMCALLBACKEXA callback, LPVOID context, DWORD flags);
using DirectInputCreateAFn = HRESULT (*)(HINSTANCE instance, DWORD version, IDirectInputA** object, IUnknown* outer);

// Registers "ddraw.dll" and "dinput.dll" (a backend's register_modules does,
// when its desktop can serve them) and takes them back.
void register_directx_modules();
void unregister_directx_modules();

}  // namespace platform
