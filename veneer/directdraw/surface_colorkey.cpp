// The colour keys of a surface. They live in surfaceDesc, where Blt and the device code read
// them; nothing is converted or uploaded again when one changes.
#include "common/api_lock.h"
#include "directdraw/surface.h"

namespace {

struct ColorKeySlot {
    DWORD keyFlag;        // DDCKEY_
    DWORD descriptorFlag; // DDSD_
    DDCOLORKEY DDSURFACEDESC2::*key;
};

// In the order SetColorKey tests them.
constexpr ColorKeySlot colorKeySlots[] = {
    {DDCKEY_DESTBLT, DDSD_CKDESTBLT, &DDSURFACEDESC2::ddckCKDestBlt},
    {DDCKEY_DESTOVERLAY, DDSD_CKDESTOVERLAY, &DDSURFACEDESC2::ddckCKDestOverlay},
    {DDCKEY_SRCBLT, DDSD_CKSRCBLT, &DDSURFACEDESC2::ddckCKSrcBlt},
    {DDCKEY_SRCOVERLAY, DDSD_CKSRCOVERLAY, &DDSURFACEDESC2::ddckCKSrcOverlay},
};

} // namespace

HRESULT SurfaceObject::getColorKey(DWORD dwFlags, LPDDCOLORKEY lpDDColorKey)
{
    ApiLockGuard lock;
    if (!lpDDColorKey)
        return E_INVALIDARG;
    for (const ColorKeySlot &slot : colorKeySlots) {
        if (dwFlags != slot.keyFlag)
            continue;
        if (!(surfaceDesc.dwFlags & slot.descriptorFlag))
            return DDERR_NOCOLORKEY;
        *lpDDColorKey = surfaceDesc.*slot.key;
        return DD_OK;
    }
    // A combination of keys, DDCKEY_COLORSPACE or no key at all.
    return E_INVALIDARG;
}

HRESULT SurfaceObject::setColorKey(DWORD dwFlags, LPDDCOLORKEY lpDDColorKey)
{
    ApiLockGuard lock;
    for (const ColorKeySlot &slot : colorKeySlots) {
        if (!(dwFlags & slot.keyFlag))
            continue;
        DDCOLORKEY &key = surfaceDesc.*slot.key;
        // No key given: the surface no longer has this key.
        if (!lpDDColorKey) {
            key = {};
            surfaceDesc.dwFlags &= ~slot.descriptorFlag;
            return DD_OK;
        }
        key.dwColorSpaceLowValue = lpDDColorKey->dwColorSpaceLowValue;
        key.dwColorSpaceHighValue = (dwFlags & DDCKEY_COLORSPACE)
                                        ? lpDDColorKey->dwColorSpaceHighValue
                                        : lpDDColorKey->dwColorSpaceLowValue;
        surfaceDesc.dwFlags |= slot.descriptorFlag;
        return DD_OK;
    }
    // No key named (DDCKEY_COLORSPACE alone included): there is nothing to set.
    return DDERR_INVALIDPARAMS;
}
