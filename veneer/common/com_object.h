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

// The count of one object whose interfaces all share it, under apiLock. A surplus Release
// never wraps the count below zero: it answers 0 and deletes nothing a second time.
//
// Object derives from ComObject<Object, Interfaces...> and declares
//   static const ServedInterface<Object> servedInterfaces[]; (IID_IUnknown answers the first)
// and may declare a final-release hook
//   void finalRelease();
// which runs under apiLock once the count reaches 0, before the object is deleted (detach it
// from whatever points at it, unlink it from its registry).
template <typename Object, typename... Interfaces>
class ComObject : public Interfaces... {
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
                ++refCount;
                return S_OK;
            }
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }

    ULONG STDMETHODCALLTYPE AddRef() override
    {
        ApiLockGuard lock;
        return ++refCount;
    }

    ULONG STDMETHODCALLTYPE Release() override
    {
        ApiLockGuard lock;
        if (refCount == 0)
            return 0;
        if (--refCount != 0)
            return refCount;
        Object *self = static_cast<Object *>(this);
        self->finalRelease();
        delete self;
        return 0;
    }

    ULONG refCount = 1;

protected:
    ComObject() = default;
    ~ComObject() = default;
    void finalRelease() {}
};
