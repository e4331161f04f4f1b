/*
 * Creates, hands out, counts and deletes the objects behind the DirectDraw and Direct3D
 * interfaces. QueryInterface answers either with a base of the object, counted in refCount, or
 * with a proxy, counted in the proxy and in proxyRefSum. An object is deleted once refCount and
 * proxyRefSum are both 0, and proxyRelease leaves that step to Release. The list of live objects,
 * changed under apiLock, lets liveOwnerOf tell whether a base pointer still has an object behind
 * it.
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

// Casts each live object up and compares addresses, rather than casting base down: base may point
// to an object already deleted and is never dereferenced. A null base matches nothing.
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
    // The proxies start with a count of 0, while the object's own refCount starts at 1 and belongs
    // to the caller of create.
    object->directDraw2Proxy = new (std::nothrow) DirectDraw2Proxy(object);
    object->directDraw4Proxy = new (std::nothrow) DirectDraw4Proxy(object);
    object->directDraw7Proxy = new (std::nothrow) DirectDraw7Proxy(object);
    if (!object->directDraw2Proxy || !object->directDraw4Proxy || !object->directDraw7Proxy) {
        delete object;
        return nullptr;
    }
    enterApiLock("");
    // A new DirectDraw object serves no window until SetCooperativeLevel names one.
    gameWindow = nullptr;
    bool registered = true;
    // push_back can throw when memory runs out. Caught here, so that the lock is still left and
    // the caller gets nullptr instead of an exception.
    try {
        liveObjects().push_back(object);
    } catch (...) {
        registered = false;
    }
    leaveApiLock();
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
    DirectDrawProxyCount *proxy = nullptr;
    enterApiLock("");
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
        // Remembered for EnumDevices, which picks its list by it. IDirect3D7 leaves it alone,
        // since its EnumDevices is an overload of its own.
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
        leaveApiLock();
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Asking a new object for IDirectDraw7 leaves refCount at 1 and sets the proxy's count and
    // proxyRefSum to 1. Both must move together, or the object would be deleted too early or not
    // at all.
    if (proxy) {
        proxy->refCount++;
        proxyRefSum++;
    } else {
        refCount++;
    }
    *ppv = answer;
    leaveApiLock();
    return S_OK;
}

ULONG STDMETHODCALLTYPE DirectDrawObject::AddRef()
{
    ApiLockGuard lock;
    return ++refCount;
}

ULONG STDMETHODCALLTYPE DirectDrawObject::Release()
{
    enterApiLock("");
    if (refCount > 0)
        refCount--;
    // The result is the object's own count only, so it can be 0 while proxies still keep the
    // object alive.
    if (refCount != 0 || proxyRefSum != 0) {
        ULONG left = refCount;
        leaveApiLock();
        return left;
    }
    traceNothing("DD DELETING OBJECT");
    if (deviceOwner == this) {
        // Tearing the device down may hand the work to the game window's thread, which needs
        // the lock.
        leaveApiLock();
        restoreDisplayMode();
        enterApiLock("");
        DEVMODEA mode = {};
        mode.dmSize = sizeof(mode);
        if (EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode) == 1)
            applyScreenModeToSettings(mode.dmPelsWidth, mode.dmPelsHeight, mode.dmDisplayFrequency);
        // Nothing may reach the deleted object through the device records.
        deviceOwner = nullptr;
    }
    // Taken off the list under the same hold of the lock as the delete, so that liveOwnerOf cannot
    // return an object that is gone.
    auto &objects = liveObjects();
    objects.erase(std::remove(objects.begin(), objects.end(), this), objects.end());
    delete this;
    leaveApiLock();
    return 0;
}

ULONG DirectDrawObject::proxyAddRef(DirectDrawProxyCount &proxy)
{
    ApiLockGuard lock;
    proxyRefSum++;
    return ++proxy.refCount;
}

ULONG DirectDrawObject::proxyRelease(DirectDrawProxyCount &proxy, DirectDrawForm)
{
    enterApiLock("");
    // A surplus Release of one proxy must not eat into the share of another: the sum moves
    // only together with this proxy's own count.
    if (proxy.refCount > 0) {
        proxy.refCount--;
        if (proxyRefSum > 0)
            proxyRefSum--;
    }
    ULONG left = proxy.refCount;
    if (left == 0) {
        if (refCount == 0 && proxyRefSum == 0) {
            // The object's own count was already gone: this Release deletes it. Its Release
            // decrements nothing further (both counts are 0).
            leaveApiLock();
            Release();
            return 0;
        }
        // With refCount 1, proxy count 1 and this flag set, the proxy's last Release brings its
        // count to 0 and then has Release take refCount from 1 to 0, which deletes the object. The
        // flag is cleared first so that the creation reference is dropped only once. The lock is
        // left before the call because Release must be able to give it up entirely during
        // teardown.
        if (proxy.ownsCreationRef) {
            proxy.ownsCreationRef = false;
            leaveApiLock();
            Release();
            return 0;
        }
    }
    leaveApiLock();
    return left;
}
