// The library's entry point and exports, and the class factory of DllGetClassObject.
#include <new>

#include "common/api_lock.h"
#include "common/com_object.h"
#include "common/platform.h"
#include "directdraw/clipper.h"
#include "directdraw/directdraw.h"
#include "directdraw/process_state.h"
#include "directdraw/settings.h"
#include "directdraw/window_hooks.h"
#include "directdraw/window_proc.h"
#include "directdraw/device_lifecycle.h"

namespace {

// Creates a DirectDraw object and hands out the interface iid of it. For the later versions
// the proxy handed out owns the creation reference; for IDirectDraw the creation reference
// is dropped, so the application's interface holds the only one.
HRESULT createDirectDrawFor(REFIID iid, void **out)
{
    DirectDrawObject *object = DirectDrawObject::create();
    if (!object) {
        *out = nullptr;
        return E_OUTOFMEMORY;
    }
    object->QueryInterface(iid, out);
    if (iid == IID_IDirectDraw) {
        object->Release();
        return DD_OK;
    }
    ApiLockGuard lock;
    if (iid == IID_IDirectDraw2)
        object->directDraw2Proxy->count.ownsCreationRef = true;
    else if (iid == IID_IDirectDraw4)
        object->directDraw4Proxy->count.ownsCreationRef = true;
    else
        object->directDraw7Proxy->count.ownsCreationRef = true;
    return DD_OK;
}

class DirectDrawClassFactory final : public ComObject<DirectDrawClassFactory, IClassFactory> {
public:
    static const ServedInterface<DirectDrawClassFactory> servedInterfaces[1];

    // The choice rests on riid alone. DllGetClassObject does not look at the class id, so one
    // factory makes both DirectDraw objects and clippers.
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *, REFIID riid, void **ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IDirectDraw || riid == IID_IDirectDraw2 || riid == IID_IDirectDraw4 ||
            riid == IID_IDirectDraw7)
            return createDirectDrawFor(riid, ppv);
        if (riid == IID_IDirectDrawClipper) {
            // A failed create gives nullptr, and the cast keeps it null, so *ppv is cleared on the
            // E_OUTOFMEMORY path as well.
            ClipperObject *clipper = ClipperObject::create();
            *ppv = static_cast<IDirectDrawClipper *>(clipper);
            return clipper ? S_OK : E_OUTOFMEMORY;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }

    HRESULT STDMETHODCALLTYPE LockServer(WINBOOL) override
    {
        return S_OK;
    }
};

const ServedInterface<DirectDrawClassFactory> DirectDrawClassFactory::servedInterfaces[1] = {
    served<DirectDrawClassFactory, IClassFactory>(IID_IClassFactory),
};

// The one driver the enumerations name. The callbacks take writable strings that a game may
// keep after its callback returns: each call hands them the same lasting copy, written
// afresh from these, so that a callback that wrote into an earlier call's strings changes
// nothing a later call sees.
template <typename Char>
struct DriverNames {
    Char description[sizeof "Primary Display Driver"];
    Char name[sizeof "display"];
};
constexpr DriverNames<char> primaryDriverNames = {"Primary Display Driver", "display"};
constexpr DriverNames<wchar_t> primaryDriverNamesW = {L"Primary Display Driver", L"display"};

template <typename Char>
DriverNames<Char> &driverNamesToHandOut(const DriverNames<Char> &names)
{
    static DriverNames<Char> handedOut;
    handedOut = names;
    return handedOut;
}

} // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_ATTACH) {
        libraryRecord.dllInstance = instance;
        initialiseApiLock();
        initialiseHandOver();
        libraryRecord.modeChangeEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        takeDesktopModeAtLoad();
        patchImports(1); // SetWindowLongA of the game's executable
        patchImports(3); // SetFocus of kestrel
        patchImports(5); // SetCursorPos of the game's executable
    } else if (reason == DLL_PROCESS_DETACH) {
        if (!reserved) {
            // FreeLibrary while the game goes on: nothing of ours may be called after this,
            // so the timer, the hook and the window procedure go first. The loader lock is
            // held: no waiting for apiLock here.
            stopPresentationTimer();
            removeActivateHook();
            removeGameWindowProc();
        }
        deleteApiLock();
        deleteHandOver();
        if (libraryRecord.modeChangeEvent)
            CloseHandle(libraryRecord.modeChangeEvent);
        libraryRecord.modeChangeEvent = nullptr;
        patchImports(2);
        patchImports(4);
        patchImports(6);
    }
    return TRUE;
}

// Takes no lock and only reports success; the library's own code serialises itself with apiLock.
// ReleaseDDThreadLock therefore has nothing to undo, and the calls need not balance.
HRESULT WINAPI AcquireDDThreadLock()
{
    return DD_OK;
}

HRESULT WINAPI CompleteCreateSysmemSurface()
{
    return DD_OK;
}

HRESULT WINAPI D3DParseUnknownCommand(LPVOID, LPVOID *)
{
    return DD_OK;
}

HRESULT WINAPI DDInternalLock()
{
    return DD_OK;
}

HRESULT WINAPI DDInternalUnlock()
{
    return DD_OK;
}

HRESULT WINAPI ReleaseDDThreadLock()
{
    return DD_OK;
}

// The objects take no part in aggregation: a controlling outer object is refused.
HRESULT WINAPI DirectDrawCreate(GUID *, LPDIRECTDRAW *out, IUnknown *outer)
{
    if (outer)
        return CLASS_E_NOAGGREGATION;
    if (!out)
        return E_INVALIDARG;
    if (!lookUpWriteWatchOnce())
        return DDERR_NODIRECTDRAWHW;
    return createDirectDrawFor(IID_IDirectDraw, reinterpret_cast<void **>(out));
}

HRESULT WINAPI DirectDrawCreateEx(GUID *, LPVOID *out, REFIID iid, IUnknown *outer)
{
    if (outer)
        return CLASS_E_NOAGGREGATION;
    if (!out)
        return E_INVALIDARG;
    if (iid != IID_IDirectDraw7) {
        *out = nullptr;
        return E_INVALIDARG;
    }
    if (!lookUpWriteWatchOnce())
        return DDERR_NODIRECTDRAWHW;
    return createDirectDrawFor(IID_IDirectDraw7, out);
}

HRESULT WINAPI DirectDrawCreateClipper(DWORD, LPDIRECTDRAWCLIPPER *out, IUnknown *outer)
{
    if (outer)
        return CLASS_E_NOAGGREGATION;
    if (!out)
        return E_INVALIDARG;
    ClipperObject *clipper = ClipperObject::create();
    *out = clipper;
    return clipper ? DD_OK : E_OUTOFMEMORY;
}

HRESULT WINAPI DirectDrawEnumerateA(LPDDENUMCALLBACKA callback, LPVOID context)
{
    if (!callback)
        return E_INVALIDARG;
    auto &names = driverNamesToHandOut(primaryDriverNames);
    callback(nullptr, names.description, names.name, context);
    return DD_OK;
}

HRESULT WINAPI DirectDrawEnumerateW(LPDDENUMCALLBACKW callback, LPVOID context)
{
    if (!callback)
        return E_INVALIDARG;
    auto &names = driverNamesToHandOut(primaryDriverNamesW);
    callback(nullptr, names.description, names.name, context);
    return DD_OK;
}

HRESULT WINAPI DirectDrawEnumerateExA(LPDDENUMCALLBACKEXA callback, LPVOID context, DWORD)
{
    if (!callback)
        return E_INVALIDARG;
    auto &names = driverNamesToHandOut(primaryDriverNames);
    callback(nullptr, names.description, names.name, context, nullptr);
    return DD_OK;
}

HRESULT WINAPI DirectDrawEnumerateExW(LPDDENUMCALLBACKEXW callback, LPVOID context, DWORD)
{
    if (!callback)
        return E_INVALIDARG;
    auto &names = driverNamesToHandOut(primaryDriverNamesW);
    callback(nullptr, names.description, names.name, context, nullptr);
    return DD_OK;
}

HRESULT WINAPI DllGetClassObject(REFCLSID, REFIID, LPVOID *out)
{
    // Checked before out, so a system without write watch gets CLASS_E_CLASSNOTAVAILABLE even when
    // out is null.
    if (!lookUpWriteWatch())
        return CLASS_E_CLASSNOTAVAILABLE;
    if (!out)
        return E_INVALIDARG;
    // Each call makes a new factory, and the caller takes over its creation reference; no AddRef
    // follows.
    DirectDrawClassFactory *factory = new (std::nothrow) DirectDrawClassFactory;
    *out = static_cast<IClassFactory *>(factory);
    return factory ? S_OK : E_OUTOFMEMORY;
}

} // extern "C"
