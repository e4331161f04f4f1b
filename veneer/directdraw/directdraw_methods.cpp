// The DirectDraw object's methods other than surfaces and the display-mode lifecycle:
// palettes, clippers, the adapter's modes, capabilities, the display mode, video memory and
// the device identity. The object reports one fixed, generous display driver.
#include <cstddef>
#include <new>

#include "common/api_lock.h"
#include "directdraw/clipper.h"
#include "directdraw/directdraw.h"
#include "directdraw/palette.h"
#include "directdraw/process_state.h"
#include "directdraw/settings.h"

namespace {

static_assert(sizeof(DDSURFACEDESC) == 108 && sizeof(DDSURFACEDESC2) == 124, "descriptor layout");
static_assert(sizeof(DDCAPS_DX7) == 380, "DirectX 7 caps layout");
static_assert(sizeof(DDDEVICEIDENTIFIER) == 1064 && sizeof(DDDEVICEIDENTIFIER2) == 1072,
              "identifier layout");

// The masks of a pixel format of each depth; anything but 8 and 16 bits is 32-bit X8R8G8B8.
struct RgbMasks {
    DWORD red, green, blue;
};

RgbMasks masksForDepth(DWORD bitsPerPixel)
{
    if (bitsPerPixel == 8)
        return {0xE0, 0x18, 0x07};
    if (bitsPerPixel == 16)
        return {0xF800, 0x07E0, 0x001F};
    return {0xFF0000, 0xFF00, 0xFF};
}

void fillRgbFormat(DDPIXELFORMAT &format, DWORD bitsPerPixel, DWORD flags)
{
    RgbMasks masks = masksForDepth(bitsPerPixel);
    format.dwSize = sizeof(DDPIXELFORMAT);
    format.dwFlags = flags;
    format.dwRGBBitCount = bitsPerPixel;
    format.dwRBitMask = masks.red;
    format.dwGBitMask = masks.green;
    format.dwBBitMask = masks.blue;
    format.dwRGBAlphaBitMask = 0;
}

constexpr DWORD displayModeFlags = DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_PIXELFORMAT;

DDCAPS_DX7 fixedCaps()
{
    DDCAPS_DX7 caps = {};
    caps.dwSize = sizeof(caps);
    caps.dwCaps = DDCAPS_3D | DDCAPS_BLT | DDCAPS_BLTSTRETCH | DDCAPS_PALETTE | DDCAPS_COLORKEY |
                  DDCAPS_BLTCOLORFILL | DDCAPS_BLTDEPTHFILL | DDCAPS_CANBLTSYSMEM;
    caps.dwCaps2 = DDCAPS2_CERTIFIED | DDCAPS2_PRIMARYGAMMA | DDCAPS2_CANRENDERWINDOWED;
    caps.dwCKeyCaps = DDCKEYCAPS_DESTBLT | DDCKEYCAPS_SRCBLT;
    caps.dwFXCaps = DDFXCAPS_BLTMIRRORLEFTRIGHT | DDFXCAPS_BLTMIRRORUPDOWN | DDFXCAPS_BLTSHRINKX |
                    DDFXCAPS_BLTSHRINKY | DDFXCAPS_BLTSTRETCHX | DDFXCAPS_BLTSTRETCHY;
    caps.dwPalCaps = DDPCAPS_8BIT | DDPCAPS_ALLOW256;
    caps.dwZBufferBitDepths = DDBD_16 | DDBD_24;
    caps.dwVidMemTotal = videoMemoryTotal;
    caps.dwVidMemFree = videoMemoryTotal;
    caps.ddsCaps.dwCaps = DDSCAPS_ALPHA | DDSCAPS_BACKBUFFER | DDSCAPS_COMPLEX | DDSCAPS_FLIP |
                          DDSCAPS_FRONTBUFFER | DDSCAPS_OFFSCREENPLAIN | DDSCAPS_PALETTE |
                          DDSCAPS_PRIMARYSURFACE | DDSCAPS_SYSTEMMEMORY | DDSCAPS_TEXTURE |
                          DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY | DDSCAPS_ZBUFFER |
                          DDSCAPS_MIPMAP | DDSCAPS_ALLOCONLOAD;
    caps.ddsCaps.dwCaps2 = DDSCAPS2_CUBEMAP;
    return caps;
}

// The published layouts of the caps: DirectX 1 (the fields before the blit caps between
// memory kinds), 3, 5, and 6 and 7 (one layout).
constexpr DWORD capsSizes[] = {offsetof(DDCAPS_DX3, dwSVBCaps), sizeof(DDCAPS_DX3), sizeof(DDCAPS_DX5),
                               sizeof(DDCAPS_DX6), sizeof(DDCAPS_DX7)};
static_assert(capsSizes[0] == 172 && capsSizes[1] == 316 && capsSizes[2] == 364 && capsSizes[4] == 380,
              "the published sizes of DDCAPS");

bool isCapsSize(DWORD size)
{
    for (DWORD published : capsSizes) {
        if (size == published)
            return true;
    }
    return false;
}

// Each caller's structure, of one of the published sizes, takes as much of the caps as its
// layout holds.
void writeCaps(DDCAPS *target, const DDCAPS_DX7 &caps)
{
    const DWORD size = target->dwSize;
    DDCAPS_DX7 copy = caps;
    copy.dwSize = size;
    memcpy(target, &copy, size);
}

// The published sizes of a surface descriptor. The filter fields EnumDisplayModes reads lie
// inside the first 108 bytes of both layouts.
bool isDescriptorSize(DWORD size)
{
    return size == sizeof(DDSURFACEDESC) || size == sizeof(DDSURFACEDESC2);
}

// What the game's filter asks of a mode; fields without their flag are not compared.
struct ModeFilter {
    DWORD flags = 0;
    DWORD width = 0;
    DWORD height = 0;
    DWORD bitsPerPixel = 0;
    DWORD refreshRate = 0;

    template <typename Descriptor>
    static ModeFilter from(const Descriptor *desc)
    {
        ModeFilter filter;
        if (!desc)
            return filter;
        filter.flags = desc->dwFlags;
        filter.width = desc->dwWidth;
        filter.height = desc->dwHeight;
        filter.bitsPerPixel = desc->ddpfPixelFormat.dwRGBBitCount;
        filter.refreshRate = desc->dwRefreshRate;
        return filter;
    }

    bool admits(const d9::D3DDISPLAYMODE &mode, DWORD depth) const
    {
        if ((flags & DDSD_WIDTH) && width != mode.Width)
            return false;
        if ((flags & DDSD_HEIGHT) && height != mode.Height)
            return false;
        if ((flags & DDSD_PIXELFORMAT) && bitsPerPixel != depth)
            return false;
        if ((flags & DDSD_REFRESHRATE) && refreshRate != mode.RefreshRate)
            return false;
        return true;
    }
};

// Old games look for the low-resolution modes that the adapter no longer lists; each is
// offered just before the mode of twice its size.
struct HalfSizeMode {
    DWORD width, height, halfWidth, halfHeight;
};
constexpr HalfSizeMode halfSizeModes[] = {
    {640, 480, 320, 240},
    {1024, 768, 512, 384},
};

constexpr DWORD enumeratedDepths[] = {8, 16, 32};

// The SDK version the library was made against; the runtime's answer depends on it.
constexpr UINT direct3DSdkVersion = 31;

// Both forms of EnumDisplayModes: Descriptor is DDSURFACEDESC or DDSURFACEDESC2. Runs with
// apiLock held, also around the callback, which may call the library again on this thread.
template <typename Descriptor, typename Callback>
HRESULT enumerateDisplayModes(DWORD flags, const Descriptor *filterDesc, void *context,
                              Callback callback)
{
    if (!callback)
        return E_INVALIDARG;
    ApiLockGuard lock;
    if (filterDesc && !isDescriptorSize(filterDesc->dwSize))
        return DDERR_INVALIDPARAMS;
    ModeFilter filter = ModeFilter::from(filterDesc);

    // The adapter is held by its own reference for the whole enumeration: a callback that
    // sets or restores the display mode may replace or release the process's IDirect3D9.
    d9::IDirect3D9 *adapter = deviceRecord.direct3D9;
    if (adapter)
        adapter->AddRef();
    else
        adapter = d9::Direct3DCreate9(direct3DSdkVersion);
    if (!adapter)
        return DD_OK;

    const bool byRefreshRate = (flags & DDEDM_REFRESHRATES) != 0;
    Descriptor desc = {};
    desc.dwSize = sizeof(Descriptor);
    d9::D3DDISPLAYMODE previous = {};
    UINT count = adapter->GetAdapterModeCount(0, d9::D3DFMT_X8R8G8B8);
    bool cancelled = false;
    for (UINT i = 0; i < count && !cancelled; i++) {
        d9::D3DDISPLAYMODE mode = {};
        if (FAILED(adapter->EnumAdapterModes(0, d9::D3DFMT_X8R8G8B8, i, &mode)))
            continue;
        // Only neighbouring duplicates are caught: the adapter's own order is kept.
        if (mode.Width == previous.Width && mode.Height == previous.Height &&
            (!byRefreshRate || mode.RefreshRate == previous.RefreshRate))
            continue;
        desc.dwFlags = displayModeFlags | DDSD_REFRESHRATE;
        desc.dwWidth = mode.Width;
        desc.dwHeight = mode.Height;
        desc.dwRefreshRate = byRefreshRate ? mode.RefreshRate : 0;
        desc.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
        for (DWORD depth : enumeratedDepths) {
            if (!filter.admits(mode, depth))
                continue;
            fillRgbFormat(desc.ddpfPixelFormat, depth,
                          depth == 8 ? DDPF_RGB | DDPF_PALETTEINDEXED8 : DDPF_RGB);
            for (const HalfSizeMode &half : halfSizeModes) {
                if (mode.Width != half.width || mode.Height != half.height)
                    continue;
                desc.dwWidth = half.halfWidth;
                desc.dwHeight = half.halfHeight;
                desc.lPitch = half.halfWidth * depth / 8;
                if (callback(&desc, context) == DDENUMRET_CANCEL) {
                    cancelled = true;
                    break;
                }
            }
            if (cancelled)
                break;
            desc.dwWidth = mode.Width;
            desc.dwHeight = mode.Height;
            desc.lPitch = mode.Width * depth / 8;
            if (callback(&desc, context) == DDENUMRET_CANCEL) {
                cancelled = true;
                break;
            }
        }
        previous = mode;
    }
    adapter->Release();
    return DD_OK;
}

// The surface descriptor of a display mode as GetDisplayMode reports it: every field 0 but
// the size, the mode and its pixel format.
template <typename Descriptor>
void fillDisplayMode(Descriptor &desc, DWORD flags, DWORD width, DWORD height, DWORD refreshRate,
                     DWORD bitsPerPixel)
{
    desc = {};
    desc.dwSize = sizeof(Descriptor);
    desc.dwFlags = flags;
    desc.dwWidth = width;
    desc.dwHeight = height;
    desc.lPitch = bitsPerPixel / 8 * width;
    desc.dwRefreshRate = refreshRate;
    fillRgbFormat(desc.ddpfPixelFormat, bitsPerPixel, DDPF_RGB);
}

// {01020304-0506-0708-090A-0B0C0D0E0F10}
constexpr GUID deviceIdentifierGuid = {0x01020304, 0x0506, 0x0708,
                                       {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10}};

template <typename Identifier>
void fillDeviceIdentifier(Identifier &id)
{
    id = {};
    strcpy(id.szDriver, "Display");
    strcpy(id.szDescription, "Primary Display Driver");
    id.guidDeviceIdentifier = deviceIdentifierGuid;
}

} // namespace

// None of the objects takes part in aggregation.
HRESULT DirectDrawObject::createClipper(DWORD, LPDIRECTDRAWCLIPPER *lplpDDClipper, IUnknown *outer)
{
    if (outer)
        return CLASS_E_NOAGGREGATION;
    if (!lplpDDClipper)
        return E_INVALIDARG;
    ApiLockGuard lock;
    ClipperObject *clipper = ClipperObject::create();
    *lplpDDClipper = clipper;
    return clipper ? DD_OK : E_OUTOFMEMORY;
}

HRESULT DirectDrawObject::createPalette(DWORD dwFlags, LPPALETTEENTRY lpColorTable, LPDIRECTDRAWPALETTE *lplpDDPalette, IUnknown *outer)
{
    if (outer)
        return CLASS_E_NOAGGREGATION;
    // A palette is always made from the game's colours; without a table there are none.
    if (!lplpDDPalette || !lpColorTable)
        return E_INVALIDARG;
    ApiLockGuard lock;
    PaletteObject *palette = PaletteObject::create(dwFlags, lpColorTable);
    *lplpDDPalette = palette;
    return palette ? DD_OK : E_OUTOFMEMORY;
}

HRESULT DirectDrawObject::enumDisplayModes(DirectDrawForm form, DWORD dwFlags, void *lpDDSurfaceDesc, LPVOID lpContext, AnyModesCallback lpEnumModesCallback)
{
    if (takesLongDescriptor(form))
        return enumerateDisplayModes(dwFlags, static_cast<const DDSURFACEDESC2 *>(lpDDSurfaceDesc), lpContext,
                                     reinterpret_cast<LPDDENUMMODESCALLBACK2>(lpEnumModesCallback));
    return enumerateDisplayModes(dwFlags, static_cast<const DDSURFACEDESC *>(lpDDSurfaceDesc), lpContext,
                                 reinterpret_cast<LPDDENUMMODESCALLBACK>(lpEnumModesCallback));
}

HRESULT DirectDrawObject::getCaps(LPDDCAPS lpDDDriverCaps, LPDDCAPS lpDDHELCaps)
{
    if (!lpDDDriverCaps && !lpDDHELCaps)
        return E_INVALIDARG;
    if ((lpDDDriverCaps && !isCapsSize(lpDDDriverCaps->dwSize)) ||
        (lpDDHELCaps && !isCapsSize(lpDDHELCaps->dwSize)))
        return DDERR_INVALIDPARAMS;
    ApiLockGuard lock;
    // Driver and emulation report the same.
    const DDCAPS_DX7 caps = fixedCaps();
    if (lpDDDriverCaps)
        writeCaps(lpDDDriverCaps, caps);
    if (lpDDHELCaps)
        writeCaps(lpDDHELCaps, caps);
    return DD_OK;
}

HRESULT DirectDrawObject::getDisplayMode(DirectDrawForm form, void *descriptor)
{
    if (!descriptor)
        return E_INVALIDARG;
    // Either published descriptor, through every version: the caller's dwSize says how much
    // it holds, and no byte beyond it is written.
    const DWORD size = static_cast<const DDSURFACEDESC *>(descriptor)->dwSize;
    if (!isDescriptorSize(size))
        return DDERR_INVALIDPARAMS;
    ApiLockGuard lock;
    // The short descriptor is the long one's first 108 bytes.
    DDSURFACEDESC2 mode;
    if (!takesLongDescriptor(form)) {
        // The first interfaces report the mode the game asked for, whatever the screen runs.
        fillDisplayMode(mode, displayModeFlags, settings.appWidth, settings.appHeight, settings.appRefreshRate,
                        settings.appBitsPerPixel);
    } else {
        // The later interfaces report the screen's real size and refresh rate; when the
        // screen cannot be read, the mode the game asked for.
        DWORD width = settings.appWidth;
        DWORD height = settings.appHeight;
        DWORD refreshRate = settings.appRefreshRate;
        DEVMODEA screen = {};
        screen.dmSize = sizeof(screen);
        if (EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &screen)) {
            width = screen.dmPelsWidth;
            height = screen.dmPelsHeight;
            refreshRate = screen.dmDisplayFrequency;
        }
        fillDisplayMode(mode, displayModeFlags | DDSD_REFRESHRATE, width, height, refreshRate,
                        settings.appBitsPerPixel);
    }
    mode.dwSize = size;
    memcpy(descriptor, &mode, size);
    return DD_OK;
}

HRESULT DirectDrawObject::getAvailableVidMem(const void *, LPDWORD lpdwTotal, LPDWORD lpdwFree)
{
    ApiLockGuard lock;
    if (lpdwTotal)
        *lpdwTotal = videoMemoryTotal;
    if (lpdwFree)
        *lpdwFree = static_cast<DWORD>(deviceRecord.freeVideoMemory);
    return DD_OK;
}

// IDirectDraw7's identifier carries the WHQL level besides.
HRESULT DirectDrawObject::getDeviceIdentifier(DirectDrawForm form, void *identifier, DWORD)
{
    if (!identifier)
        return E_INVALIDARG;
    ApiLockGuard lock;
    if (form == DirectDrawForm::directDraw7) {
        DDDEVICEIDENTIFIER2 &id = *static_cast<DDDEVICEIDENTIFIER2 *>(identifier);
        fillDeviceIdentifier(id);
        id.dwWHQLLevel = 1;
    } else {
        fillDeviceIdentifier(*static_cast<DDDEVICEIDENTIFIER *>(identifier));
    }
    return DD_OK;
}

HRESULT DirectDrawObject::getFourCCCodes(LPDWORD lpNumCodes, LPDWORD)
{
    ApiLockGuard lock;
    if (lpNumCodes)
        *lpNumCodes = 0;
    return E_NOTIMPL;
}

HRESULT DirectDrawObject::getMonitorFrequency(LPDWORD lpdwFrequency)
{
    if (!lpdwFrequency)
        return E_INVALIDARG;
    ApiLockGuard lock;
    *lpdwFrequency = settings.appRefreshRate;
    return DD_OK;
}

HRESULT DirectDrawObject::getVerticalBlankStatus(WINBOOL *lpbIsInVB)
{
    if (!lpbIsInVB)
        return E_INVALIDARG;
    ApiLockGuard lock;
    d9::D3DRASTER_STATUS raster = {};
    if (deviceRecord.direct3DDevice9)
        deviceRecord.direct3DDevice9->GetRasterStatus(0, &raster);
    *lpbIsInVB = raster.InVBlank ? TRUE : FALSE;
    return DD_OK;
}

HRESULT DirectDrawObject::getScanLine(LPDWORD)
{
    ApiLockGuard lock;
    return E_NOTIMPL;
}

HRESULT DirectDrawObject::compact()
{
    ApiLockGuard lock;
    return E_NOTIMPL;
}

HRESULT DirectDrawObject::initialize(GUID *)
{
    ApiLockGuard lock;
    return DD_OK;
}

HRESULT DirectDrawObject::flipToGDISurface()
{
    ApiLockGuard lock;
    return DD_OK;
}

// Takes no lock: a game may wait for the blank while another thread holds it.
HRESULT DirectDrawObject::waitForVerticalBlank(DWORD, HANDLE)
{
    return DD_OK;
}

HRESULT DirectDrawObject::startModeTest(LPSIZE, DWORD, DWORD)
{
    ApiLockGuard lock;
    return E_NOTIMPL;
}

HRESULT DirectDrawObject::evaluateMode(DWORD, DWORD *)
{
    ApiLockGuard lock;
    return E_NOTIMPL;
}
