/*
 * Creates the object behind the DirectDraw and Direct3D interfaces, answers its interface queries
 * and deletes it. A new object enters a list of live objects once its three proxies exist, and
 * leaves the list just before deletion. The liveOwnerOf overloads search that list, so a holder of
 * a bare base pointer can learn whether its owner still exists. The list is read and changed under
 * apiLock.
 */
#include "directdraw/directdraw.h"

#include <algorithm>
#include <new>
#include <vector>

#include "common/api_lock.h"
#include "directdraw/process_state.h"
#include "directdraw/settings.h"

namespace {

// Every DirectDrawObject not yet deleted; guarded by apiLock.
std::vector<DirectDrawObject *> &liveObjects()
{
    static std::vector<DirectDrawObject *> objects;
    return objects;
}

} // namespace

namespace {

// Compares addresses and never looks into base, so the pointer may belong to an object already
// deleted. Each Direct3D base lies at its own offset in the object, hence the cast to the same
// base before comparing.
template <typename Base>
DirectDrawObject *liveOwnerThrough(Base *base)
{
    for (DirectDrawObject *object : liveObjects())
        if (static_cast<Base *>(object) == base)
            return object;
    return nullptr;
}

} // namespace

DirectDrawObject *DirectDrawObject::liveOwnerOf(IDirect3D7 *base)
{
    return liveOwnerThrough(base);
}

DirectDrawObject *DirectDrawObject::liveOwnerOf(IDirect3D3 *base)
{
    return liveOwnerThrough(base);
}

DirectDrawObject *DirectDrawObject::liveOwnerOf(IDirect3D2 *base)
{
    return liveOwnerThrough(base);
}

DirectDrawObject *DirectDrawObject::create()
{
    DirectDrawObject *object = new (std::nothrow) DirectDrawObject;
    if (!object)
        return nullptr;
    object->directDraw2Proxy = new (std::nothrow) DirectDraw2Proxy(object);
    object->directDraw4Proxy = new (std::nothrow) DirectDraw4Proxy(object);
    object->directDraw7Proxy = new (std::nothrow) DirectDraw7Proxy(object);
    if (!object->directDraw2Proxy || !object->directDraw4Proxy || !object->directDraw7Proxy) {
        // The destructor frees whichever proxies were made; deleting a null one does nothing. The
        // object is not in the list yet.
        delete object;
        return nullptr;
    }
    ApiLockGuard lock;
    // A new DirectDraw object serves no window until SetCooperativeLevel names one.
    gameWindowRecord.gameWindow = nullptr;
    bool registered = true;
    try {
        liveObjects().push_back(object);
    } catch (...) {
        registered = false;
    }
    lock.unlock();
    if (!registered) {
        delete object;
        return nullptr;
    }
    return object;
}

DirectDrawObject::~DirectDrawObject()
{
    delete directDraw2Proxy;
    delete directDraw4Proxy;
    delete directDraw7Proxy;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::QueryInterface(REFIID riid, void **ppv)
{
    if (!ppv)
        return E_POINTER;
    IUnknown *answer = nullptr;
    // Stays null when the answer is one of the object's own bases, which share the object's own
    // count.
    ProxyCount<DirectDrawObject> *proxy = nullptr;
    ApiLockGuard lock;
    if (riid == IID_IUnknown || riid == IID_IDirectDraw) {
        answer = static_cast<IDirectDraw *>(this);
    } else if (riid == IID_IDirectDraw2) {
        answer = directDraw2Proxy;
        proxy = &directDraw2Proxy->count;
    } else if (riid == IID_IDirectDraw4) {
        answer = directDraw4Proxy;
        proxy = &directDraw4Proxy->count;
    } else if (riid == IID_IDirectDraw7) {
        answer = static_cast<IDirectDraw7 *>(directDraw7Proxy);
        proxy = &directDraw7Proxy->count;
    } else if (riid == IID_IDirect3D) {
        answer = static_cast<IDirect3D *>(this);
        // Selects the device list of the older EnumDevices. The latest query wins: after
        // IDirect3D2 and then IDirect3D3, both pointers list version 3's devices. Asking for
        // IDirect3D7 leaves it alone.
        direct3DVersion = 1;
    } else if (riid == IID_IDirect3D2) {
        answer = static_cast<IDirect3D2 *>(this);
        direct3DVersion = 2;
    } else if (riid == IID_IDirect3D3) {
        answer = static_cast<IDirect3D3 *>(this);
        direct3DVersion = 3;
    } else if (riid == IID_IDirect3D7) {
        answer = static_cast<IDirect3D7 *>(directDraw7Proxy);
        proxy = &directDraw7Proxy->count;
    }
    if (!answer) {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The reference must go on the count that the caller's later Release will lower.
    if (proxy)
        addProxyRefUnderLock(*proxy);
    else
        addRefUnderLock();
    *ppv = answer;
    return S_OK;
}

// Entered and left with the lock held; on return the object is gone, so the caller may touch no
// member.
void DirectDrawObject::deleteUnreferenced(ApiLockGuard &lock)
{
    traceNothing("DD DELETING OBJECT");
    if (deviceRecord.deviceOwner == this) {
        // Tearing the device down may hand the work to the game window's thread, which needs
        // the lock.
        lock.unlock();
        restoreDisplayMode();
        lock.lock();
        // Read after the restore, so the settings receive the mode then in force.
        DEVMODEA mode = {};
        mode.dmSize = sizeof(mode);
        if (EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode) == 1)
            applyScreenModeToSettings(mode.dmPelsWidth, mode.dmPelsHeight, mode.dmDisplayFrequency);
        // Nothing may reach the deleted object through the device records.
        deviceRecord.deviceOwner = nullptr;
    }
    // Unlisted under the same hold of the lock as the deletion, so no search can return a
    // half-destroyed object.
    auto &objects = liveObjects();
    objects.erase(std::remove(objects.begin(), objects.end(), this), objects.end());
    delete this;
}
