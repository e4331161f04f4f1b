// The attachments of a surface: its back buffer, Z buffer and next mip level, in every
// interface version. A version takes surface arguments and hands surfaces out as its own
// form, and takes and gives back references through that form's count.
#include <algorithm>
#include <vector>

#include "common/api_lock.h"
#include "directdraw/process_state.h"
#include "directdraw/surface.h"

bool SurfaceObject::reaches(const SurfaceObject *target) const
{
    try {
        std::vector<const SurfaceObject *> pending{this};
        std::vector<const SurfaceObject *> seen;
        while (!pending.empty()) {
            const SurfaceObject *surface = pending.back();
            pending.pop_back();
            if (surface == target)
                return true;
            if (std::find(seen.begin(), seen.end(), surface) != seen.end())
                continue;
            seen.push_back(surface);
            for (const SurfaceObject *next : {surface->backBuffer, surface->zBuffer, surface->nextMipLevel}) {
                if (next)
                    pending.push_back(next);
            }
        }
        return false;
    } catch (...) {
        // Without memory to look, assume the worst: the attachment is refused.
        return true;
    }
}

HRESULT SurfaceObject::addAttachedSurface(SurfaceForm form, const void *surface)
{
    ApiLockGuard lock;
    if (!surface)
        return E_INVALIDARG;
    SurfaceObject *attached = surfaceFromInterface(surface);
    if (!attached)
        return E_INVALIDARG;
    // A surface behind its own attachments would hold itself alive for ever.
    if (attached->reaches(this))
        return DDERR_CANNOTATTACHSURFACE;
    const DWORD caps = attached->surfaceDesc.ddsCaps.dwCaps;
    SurfaceObject *replaced = nullptr;
    SurfaceForm replacedForm = SurfaceForm::surface1;
    if (caps & DDSCAPS_BACKBUFFER) {
        replaced = backBuffer;
        replacedForm = backBufferForm;
        backBuffer = attached;
        backBufferForm = form;
    } else if (caps & DDSCAPS_ZBUFFER) {
        replaced = zBuffer;
        replacedForm = zBufferForm;
        zBuffer = attached;
        zBufferForm = form;
        if (deviceRecord.direct3DDevice9)
            deviceRecord.direct3DDevice9->SetDepthStencilSurface(attached->renderTarget);
    } else {
        return E_INVALIDARG;
    }
    lock.unlock();
    attached->addRefAs(form);
    if (replaced)
        replaced->releaseAs(replacedForm);
    return DD_OK;
}

HRESULT SurfaceObject::deleteAttachedSurface(DWORD, const void *surface)
{
    ApiLockGuard lock;
    if (!surface) {
        SurfaceObject *detachedBack = backBuffer, *detachedZ = zBuffer;
        SurfaceForm backForm = backBufferForm, zForm = zBufferForm;
        backBuffer = zBuffer = nullptr;
        lock.unlock();
        if (detachedBack)
            detachedBack->releaseAs(backForm);
        if (detachedZ)
            detachedZ->releaseAs(zForm);
        return DD_OK;
    }
    SurfaceObject *given = surfaceFromInterface(surface);
    if (!given)
        return E_INVALIDARG;
    const DWORD caps = given->surfaceDesc.ddsCaps.dwCaps;
    // Whatever is attached in the given surface's place is detached, not necessarily the
    // surface given.
    if (caps & (DDSCAPS_BACKBUFFER | DDSCAPS_FLIP)) {
        if (!backBuffer)
            return DDERR_SURFACENOTATTACHED;
        SurfaceObject *detached = backBuffer;
        SurfaceForm detachedForm = backBufferForm;
        backBuffer = nullptr;
        lock.unlock();
        detached->releaseAs(detachedForm);
        return DD_OK;
    }
    if (caps & DDSCAPS_ZBUFFER) {
        if (!zBuffer)
            return DDERR_SURFACENOTATTACHED;
        if (deviceRecord.direct3DDevice9)
            deviceRecord.direct3DDevice9->SetDepthStencilSurface(nullptr);
        SurfaceObject *detached = zBuffer;
        SurfaceForm detachedForm = zBufferForm;
        zBuffer = nullptr;
        lock.unlock();
        detached->releaseAs(detachedForm);
        return DD_OK;
    }
    return E_NOTIMPL;
}

HRESULT SurfaceObject::getAttachedSurface(SurfaceForm form, const void *caps, void **out)
{
    ApiLockGuard lock;
    if (!out || !caps)
        return E_INVALIDARG;
    // Only dwCaps is read, the first word of DDSCAPS and DDSCAPS2 alike.
    const DWORD wanted = *static_cast<const DWORD *>(caps);
    SurfaceObject *found = nullptr;
    if ((wanted & (DDSCAPS_BACKBUFFER | DDSCAPS_FLIP)) && backBuffer)
        found = backBuffer;
    else if ((wanted & DDSCAPS_ZBUFFER) && zBuffer)
        found = zBuffer;
    else if ((wanted & DDSCAPS_MIPMAP) && nextMipLevel)
        found = nextMipLevel;
    if (!found)
        return DDERR_NOTFOUND;
    IUnknown *handedOut = found->interfaceFor(form);
    *out = handedOut;
    lock.unlock();
    handedOut->AddRef();
    return DD_OK;
}

// The enumerations call the application with apiLock held (it is re-entrant, so the callback
// may call the library again on this thread). Each attachment is read afresh after the
// callback before it, which may have detached it. A callback that answers DDENUMRET_CANCEL
// ends the enumeration.

//
// The first three versions hand out the object itself with the short descriptor; the later
// two their proxy with the surface's own descriptor.
HRESULT SurfaceObject::enumAttachedSurfaces(SurfaceForm form, LPVOID context, AnySurfaceCallback callback)
{
    ApiLockGuard lock;
    if (!callback)
        return E_INVALIDARG;
    for (SurfaceObject *SurfaceObject::*member : {&SurfaceObject::backBuffer, &SurfaceObject::zBuffer, &SurfaceObject::nextMipLevel}) {
        SurfaceObject *attached = this->*member;
        if (!attached)
            continue;
        HRESULT answer;
        if (takesLongDescriptor(form)) {
            answer = callback(attached->interfaceFor(form), &attached->surfaceDesc, context);
        } else {
            DDSURFACEDESC descriptor = shortSurfaceDescriptor(attached->surfaceDesc);
            answer = callback(attached->interfaceFor(SurfaceForm::surface1), &descriptor, context);
        }
        if (answer == DDENUMRET_CANCEL)
            break;
    }
    return DD_OK;
}
