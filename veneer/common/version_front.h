#pragma once
// Version fronts: the interfaces of one object in its several published versions, each
// declared from one forwarding template instead of being written out by hand.
//
// A version is described by a traits record (its interface, the descriptor, caps and
// callback types of that version, the form the implementation is told). A methods template
// Methods<Front, Version> derives from Version::Interface and forwards every method of it to
// the one implementation, front->implementation(), passing the version where behaviour
// differs. A method the interface of a version lacks is an ordinary member that nothing
// calls and that is therefore never instantiated; one whose signature does not match leaves
// the front abstract, which does not compile.
//
// The same Methods template serves the object's own bases (Front is the object, its
// implementation() is itself) and the proxies below.
#include <windows.h>

#include "common/com_object.h"

// A proxy of a later interface version: it keeps a count of its own that the object adds
// into its proxyRefSum (common/com_object.h), and forwards everything else. The object answers
// QueryInterface for every proxy.
template <typename Object, typename Version, template <typename, typename> class Methods>
class VersionProxy final : public Methods<VersionProxy<Object, Version, Methods>, Version> {
public:
    explicit VersionProxy(Object *object) : count(object) {}
    ProxyCount<Object> count;

    Object *implementation() const { return count.object(); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override
    {
        return count.object()->queryThroughProxy(riid, ppv);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return count.object()->proxyAddRef(count); }
    ULONG STDMETHODCALLTYPE Release() override { return count.object()->proxyRelease(count); }
};
