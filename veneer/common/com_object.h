#pragma once
// The reference counting and QueryInterface that every object of the library shares.
#include <windows.h>

#include "common/api_lock.h"

// One interface an object serves: its identifier and the object's base of that interface.
template <typename Object>
struct ServedInterface {
    const IID *iid;
    IUnknown *(*base)(Object *object);
};

// The object's base of Interface, as a table entry: served<Object, IDirect3DLight>(IID_...).
template <typename Object, typename Interface>
constexpr ServedInterface<Object> served(const IID &iid)
{
    return {&iid, [](Object *object) -> IUnknown * { return static_cast<Interface *>(object); }};
}

// The count a proxy of a later interface version keeps of its own (common/version_front.h).
template <typename Object>
struct ProxyCount {
    explicit ProxyCount(Object *owner) : owner(owner) {}
    Object *object() const { return owner; }
    ULONG refCount = 0;
    Object *owner;
    // Set when the object was handed out through this proxy at its creation (DirectDrawCreateEx
    // and the class factory, CreateSurface of a later version, IDirect3D7::CreateVertexBuffer):
    // the proxy then owns the object's creation reference and gives it back at its last
    // Release.
    bool ownsCreationRef = false;
};

// The reference counting of every object of the library, under apiLock: the object's own
// count, which all of its own interfaces share, and the sum of the counts of the proxies
// through which its later interface versions are handed out, for the objects that have any.
// The object lives while either is non-zero. A surplus Release, of the object or of one
// proxy, never wraps a count below zero: it answers 0 and changes nothing, so that it neither
// eats into the share of another proxy nor deletes anything a second time.
//
// Once both counts reach 0 the base calls Object's
//   void deleteUnreferenced(ApiLockGuard &lock);
// under apiLock; it ends by deleting the object and may leave the lock through `lock` first.
template <typename Object>
class ReferenceCounted {
public:
    ULONG refCount = 1;
    ULONG proxyRefSum = 0;

    // AddRef and Release of the object's own interfaces. Take apiLock.
    ULONG addRefOwn()
    {
        ApiLockGuard lock;
        return ++refCount;
    }
    ULONG releaseOwn()
    {
        ApiLockGuard lock;
        if (refCount == 0)
            return 0;
        if (--refCount != 0 || proxyRefSum != 0)
            return refCount;
        static_cast<Object *>(this)->deleteUnreferenced(lock);
        return 0;
    }
    // A reference taken through the object's own count or a proxy's by a caller that holds
    // apiLock already (QueryInterface, a list that takes its reference before leaving it).
    ULONG addRefUnderLock() { return ++refCount; }
    void addProxyRefUnderLock(ProxyCount<Object> &proxy)
    {
        ++proxy.refCount;
        ++proxyRefSum;
    }

    // The proxies' AddRef and Release. Take apiLock.
    ULONG proxyAddRef(ProxyCount<Object> &proxy)
    {
        ApiLockGuard lock;
        addProxyRefUnderLock(proxy);
        return proxy.refCount;
    }
    ULONG proxyRelease(ProxyCount<Object> &proxy)
    {
        ApiLockGuard lock;
        if (proxy.refCount == 0)
            return 0;
        --proxy.refCount;
        --proxyRefSum;
        if (proxy.refCount != 0)
            return proxy.refCount;
        if (refCount == 0 && proxyRefSum == 0) {
            static_cast<Object *>(this)->deleteUnreferenced(lock);
            return 0;
        }
        if (proxy.ownsCreationRef) {
            proxy.ownsCreationRef = false;
            lock.unlock();
            static_cast<Object *>(this)->Release();
        }
        return 0;
    }

protected:
    ReferenceCounted() = default;
    ~ReferenceCounted() = default;
};

// An object whose interfaces all share its own count.
//
// Object derives from ComObject<Object, Interfaces...> and declares
//   static const ServedInterface<Object> servedInterfaces[]; (IID_IUnknown answers the first)
// and may declare a final-release hook
//   void finalRelease();
// which runs under apiLock once the count reaches 0, before the object is deleted (detach it
// from whatever points at it, unlink it from its registry).
template <typename Object, typename... Interfaces>
class ComObject : public Interfaces..., public ReferenceCounted<Object> {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override
    {
        if (!ppv)
            return E_POINTER;
        ApiLockGuard lock;
        Object *self = static_cast<Object *>(this);
        for (const ServedInterface<Object> &entry : Object::servedInterfaces) {
            if (riid == *entry.iid || riid == IID_IUnknown) {
                *ppv = entry.base(self);
                this->addRefUnderLock();
                return S_OK;
            }
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }

    ULONG STDMETHODCALLTYPE AddRef() override { return this->addRefOwn(); }
    ULONG STDMETHODCALLTYPE Release() override { return this->releaseOwn(); }

    void deleteUnreferenced(ApiLockGuard &)
    {
        Object *self = static_cast<Object *>(this);
        self->finalRelease();
        delete self;
    }

protected:
    ComObject() = default;
    ~ComObject() = default;
    void finalRelease() {}
};
