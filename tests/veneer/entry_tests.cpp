// The library's exports, the class factory and the reference counting of the DirectDraw
// object and its proxies, through the built ddraw.dll as a game calls them.
#include <gtest/gtest.h>
#include <windows.h>
#include <ddraw.h>
#include <d3d.h>

#include <string>
#include <vector>

namespace {

// Finds ddraw.dll among the modules already loaded and takes no reference on it, so nothing has to
// be freed. The handle is null if the DLL isn't in the process.
HMODULE library()
{
    return GetModuleHandleW(L"ddraw.dll");
}

// Looks an export up in library() and casts it to T. The cast goes through void * because
// compilers may warn about a direct cast between unrelated function types. Nothing checks T
// against the real function, so the caller must give the right signature and calling convention.
// An absent name gives null.
template <typename T>
T exportByName(const char *name)
{
    return reinterpret_cast<T>(reinterpret_cast<void *>(GetProcAddress(library(), name)));
}

TEST(Exports, EveryEntryPointAnswersByOrdinalAndName)
{
    // The 14 ordinals that carry a name. Together with the 7 gaps listed below they cover 1 to 21
    // without overlap, so an export added in that range must move from one list to the other.
    const struct { int ordinal; const char *name; } exports[] = {
        {1, "AcquireDDThreadLock"}, {2, "CompleteCreateSysmemSurface"},
        {3, "D3DParseUnknownCommand"}, {5, "DDInternalLock"}, {6, "DDInternalUnlock"},
        {8, "DirectDrawCreate"}, {9, "DirectDrawCreateClipper"}, {10, "DirectDrawCreateEx"},
        {11, "DirectDrawEnumerateA"}, {12, "DirectDrawEnumerateExA"},
        {13, "DirectDrawEnumerateExW"}, {14, "DirectDrawEnumerateW"},
        {16, "DllGetClassObject"}, {21, "ReleaseDDThreadLock"},
    };
    for (const auto &e : exports) {
        // MAKEINTRESOURCEA puts the number where the name pointer would go, which GetProcAddress
        // takes as a lookup by ordinal.
        FARPROC byOrdinal = GetProcAddress(library(), MAKEINTRESOURCEA(e.ordinal));
        FARPROC byName = GetProcAddress(library(), e.name);
        // Checked apart from the comparison below, because two failed lookups would both be null
        // and compare equal.
        EXPECT_NE(byName, nullptr) << e.name;
        EXPECT_EQ(byOrdinal, byName) << e.name << " at ordinal " << e.ordinal;
    }
    for (int unused : {4, 7, 15, 17, 18, 19, 20})
        EXPECT_EQ(GetProcAddress(library(), MAKEINTRESOURCEA(unused)), nullptr) << unused;
}

TEST(Exports, TheEmptyEntryPointsDoNothing)
{
    auto parse = exportByName<HRESULT(WINAPI *)(LPVOID, LPVOID *)>("D3DParseUnknownCommand");
    EXPECT_EQ(parse(nullptr, nullptr), DD_OK);
    // These are called as WINAPI functions without parameters. On 32-bit x86 such a callee pops
    // its own arguments, so an export that declared some would upset the caller's stack.
    for (const char *name : {"AcquireDDThreadLock", "ReleaseDDThreadLock", "DDInternalLock",
                             "DDInternalUnlock", "CompleteCreateSysmemSurface"})
        EXPECT_EQ(exportByName<HRESULT(WINAPI *)()>(name)(), DD_OK) << name;
}

TEST(DirectDrawCreate, RefusesNullOutput)
{
    EXPECT_EQ(DirectDrawCreate(nullptr, nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(DirectDrawCreateEx(nullptr, nullptr, IID_IDirectDraw7, nullptr), E_INVALIDARG);
    EXPECT_EQ(DirectDrawCreateClipper(0, nullptr, nullptr), E_INVALIDARG);
}

TEST(DirectDrawCreateEx, OnlyServesIDirectDraw7)
{
    // Starts as a non-null dummy, so that the null seen after the refused call proves the function
    // cleared it.
    void *out = reinterpret_cast<void *>(1);
    EXPECT_EQ(DirectDrawCreateEx(nullptr, &out, IID_IDirectDraw4, nullptr), E_INVALIDARG);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(DirectDrawCreateEx(nullptr, &out, IID_IDirectDraw, nullptr), E_INVALIDARG);
}

TEST(DirectDrawCreateEx, OneReleaseFreesTheObject)
{
    IDirectDraw7 *dd7 = nullptr;
    ASSERT_EQ(DirectDrawCreateEx(nullptr, reinterpret_cast<void **>(&dd7), IID_IDirectDraw7, nullptr), DD_OK);
    ASSERT_NE(dd7, nullptr);
    EXPECT_EQ(dd7->Release(), 0u);
}

// The count runs 1 on creation, 2 after the query for IDirect3D7, 3 after AddRef, then 2 and 1.
// Both Releases go through d3d7 although one of the references was added through dd7, which works
// only because the two interfaces use one count. The last query raises it to 2 again before the
// final two Releases take it to 0.
TEST(DirectDrawObject, IDirectDraw7AndIDirect3D7ShareOneCount)
{
    IDirectDraw7 *dd7 = nullptr;
    ASSERT_EQ(DirectDrawCreateEx(nullptr, reinterpret_cast<void **>(&dd7), IID_IDirectDraw7, nullptr), DD_OK);
    IDirect3D7 *d3d7 = nullptr;
    ASSERT_EQ(dd7->QueryInterface(IID_IDirect3D7, reinterpret_cast<void **>(&d3d7)), S_OK);
    ASSERT_NE(d3d7, nullptr);
    // The two interfaces are separate pointers, so the shared count can't be explained by both
    // being the same pointer.
    EXPECT_NE(static_cast<void *>(d3d7), static_cast<void *>(dd7));
    EXPECT_EQ(dd7->AddRef(), 3u);
    EXPECT_EQ(d3d7->Release(), 2u);
    EXPECT_EQ(d3d7->Release(), 1u);
    // Asking again through IDirect3D7 gives the same interface.
    IDirectDraw7 *again = nullptr;
    ASSERT_EQ(dd7->QueryInterface(IID_IDirectDraw7, reinterpret_cast<void **>(&again)), S_OK);
    EXPECT_EQ(again, dd7);
    EXPECT_EQ(again->Release(), 1u);
    EXPECT_EQ(dd7->Release(), 0u);
}

TEST(DirectDrawObject, SurvivesReleaseOfIDirectDrawWhileIDirectDraw2IsHeld)
{
    IDirectDraw *dd = nullptr;
    ASSERT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), DD_OK);
    IDirectDraw2 *dd2 = nullptr;
    ASSERT_EQ(dd->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void **>(&dd2)), S_OK);
    // The returned 0 is the count of IDirectDraw alone. The object lives on through the reference
    // held by dd2, so a return of 0 here doesn't mean that it was freed.
    EXPECT_EQ(dd->Release(), 0u);
    // Still alive: the proxy answers and hands out IDirectDraw again.
    IDirectDraw *back = nullptr;
    ASSERT_EQ(dd2->QueryInterface(IID_IDirectDraw, reinterpret_cast<void **>(&back)), S_OK);
    // dd is only compared here, not called, as its own reference has been given back.
    EXPECT_EQ(back, dd);
    EXPECT_EQ(back->Release(), 0u);
    EXPECT_EQ(dd2->Release(), 0u);
}

// Queries from IDirectDraw to each served interface and back again, then checks the refusals: an
// interface that isn't served clears the output, and a null output gives E_POINTER.
TEST(DirectDrawObject, QueryInterfaceTable)
{
    IDirectDraw *dd = nullptr;
    ASSERT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), DD_OK);
    const struct { const IID *iid; const char *name; } served[] = {
        {&IID_IUnknown, "IUnknown"}, {&IID_IDirectDraw, "IDirectDraw"},
        {&IID_IDirectDraw2, "IDirectDraw2"}, {&IID_IDirectDraw4, "IDirectDraw4"},
        {&IID_IDirectDraw7, "IDirectDraw7"}, {&IID_IDirect3D, "IDirect3D"},
        {&IID_IDirect3D2, "IDirect3D2"}, {&IID_IDirect3D3, "IDirect3D3"},
        {&IID_IDirect3D7, "IDirect3D7"},
    };
    for (const auto &s : served) {
        IUnknown *unknown = nullptr;
        ASSERT_EQ(dd->QueryInterface(*s.iid, reinterpret_cast<void **>(&unknown)), S_OK) << s.name;
        ASSERT_NE(unknown, nullptr) << s.name;
        // Each interface reaches the same object and back.
        IDirectDraw *back = nullptr;
        ASSERT_EQ(unknown->QueryInterface(IID_IDirectDraw, reinterpret_cast<void **>(&back)), S_OK) << s.name;
        EXPECT_EQ(back, dd) << s.name;
        // back is dd itself, so its reference lies on IDirectDraw's own count. Without this
        // Release in each round, the last Release of the test wouldn't return 0.
        back->Release();
        unknown->Release();
    }
    IUnknown *unknown = reinterpret_cast<IUnknown *>(1);
    EXPECT_EQ(dd->QueryInterface(IID_IDirectDrawSurface, reinterpret_cast<void **>(&unknown)), E_NOINTERFACE);
    EXPECT_EQ(unknown, nullptr);
    EXPECT_EQ(dd->QueryInterface(IID_IDirectDraw2, nullptr), E_POINTER);
    EXPECT_EQ(dd->Release(), 0u);
}

// After the queries dd, dd2 and dd4 have a count of 1 each. Releasing dd and dd4 leaves only dd2's
// reference. If the surplus Release were taken from a common total, it would use up that reference
// and free the object while dd2 is still held.
TEST(DirectDrawObject, SurplusReleaseOfOneProxyLeavesTheOthersShare)
{
    IDirectDraw *dd = nullptr;
    ASSERT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), DD_OK);
    IDirectDraw2 *dd2 = nullptr;
    IDirectDraw4 *dd4 = nullptr;
    ASSERT_EQ(dd->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void **>(&dd2)), S_OK);
    ASSERT_EQ(dd->QueryInterface(IID_IDirectDraw4, reinterpret_cast<void **>(&dd4)), S_OK);
    EXPECT_EQ(dd->Release(), 0u);
    EXPECT_EQ(dd4->Release(), 0u);
    // One Release too many through IDirectDraw4: IDirectDraw2's reference must still hold.
    EXPECT_EQ(dd4->Release(), 0u);
    // A result of 2 shows that dd2 still had its 1 before the call.
    EXPECT_EQ(dd2->AddRef(), 2u);
    IDirectDraw *back = nullptr;
    ASSERT_EQ(dd2->QueryInterface(IID_IDirectDraw, reinterpret_cast<void **>(&back)), S_OK);
    EXPECT_EQ(back->Release(), 0u);
    EXPECT_EQ(dd2->Release(), 1u);
    EXPECT_EQ(dd2->Release(), 0u);
}

// IDirectDraw and IDirectDraw7 are counted apart here, unlike IDirectDraw7 and IDirect3D7. An
// unsigned count that went below 0 would return 0xFFFFFFFF, and dd7's reference must be untouched
// by the surplus call.
TEST(DirectDrawObject, SurplusReleaseOfTheObjectStopsAtZero)
{
    IDirectDraw *dd = nullptr;
    ASSERT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), DD_OK);
    IDirectDraw7 *dd7 = nullptr;
    ASSERT_EQ(dd->QueryInterface(IID_IDirectDraw7, reinterpret_cast<void **>(&dd7)), S_OK);
    EXPECT_EQ(dd->Release(), 0u);
    EXPECT_EQ(dd->Release(), 0u); // the count does not wrap around
    EXPECT_EQ(dd7->AddRef(), 2u);
    EXPECT_EQ(dd7->Release(), 1u);
    EXPECT_EQ(dd7->Release(), 0u);
}

using GetClassObject = HRESULT(WINAPI *)(REFCLSID, REFIID, void **);

TEST(ClassFactory, AnyClassIdYieldsTheFactory)
{
    auto getClassObject = exportByName<GetClassObject>("DllGetClassObject");
    ASSERT_NE(getClassObject, nullptr);
    // The export answers a null output with E_INVALIDARG, while the factory's own methods answer
    // it with E_POINTER.
    EXPECT_EQ(getClassObject(CLSID_DirectDraw, IID_IClassFactory, nullptr), E_INVALIDARG);

    IClassFactory *factory = nullptr;
    const GUID notDirectDraw = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    // Asked for as IUnknown but stored as IClassFactory. That holds because the factory gives the
    // same pointer for both, which the comparison after the next query confirms.
    ASSERT_EQ(getClassObject(notDirectDraw, IID_IUnknown, reinterpret_cast<void **>(&factory)), S_OK);
    ASSERT_NE(factory, nullptr);

    IClassFactory *same = nullptr;
    ASSERT_EQ(factory->QueryInterface(IID_IClassFactory, reinterpret_cast<void **>(&same)), S_OK);
    EXPECT_EQ(same, factory);
    // One reference from DllGetClassObject, one from the query and this one make 3. The Releases
    // of factory and same bring it back to 1.
    EXPECT_EQ(factory->AddRef(), 3u);
    EXPECT_EQ(factory->Release(), 2u);
    same->Release();

    void *out = reinterpret_cast<void *>(1);
    EXPECT_EQ(factory->QueryInterface(IID_IDirectDraw, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(factory->QueryInterface(IID_IClassFactory, nullptr), E_POINTER);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    // Reaches 0 although LockServer(TRUE) was called and never undone, so a lock doesn't count as
    // a reference to the factory.
    EXPECT_EQ(factory->Release(), 0u);
}

TEST(ClassFactory, CreateInstanceByInterface)
{
    auto getClassObject = exportByName<GetClassObject>("DllGetClassObject");
    IClassFactory *factory = nullptr;
    ASSERT_EQ(getClassObject(CLSID_DirectDraw, IID_IClassFactory, reinterpret_cast<void **>(&factory)), S_OK);

    // Each DirectDraw interface is made with the only reference: one Release frees it.
    for (const IID *iid : {&IID_IDirectDraw, &IID_IDirectDraw2, &IID_IDirectDraw4, &IID_IDirectDraw7}) {
        // Any COM interface can be held as IUnknown, since its first three methods are IUnknown's.
        // That lets one loop release all four versions.
        IUnknown *object = nullptr;
        ASSERT_EQ(factory->CreateInstance(nullptr, *iid, reinterpret_cast<void **>(&object)), S_OK);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->Release(), 0u);
    }
    IDirectDrawClipper *clipper = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDirectDrawClipper, reinterpret_cast<void **>(&clipper)), S_OK);
    ASSERT_NE(clipper, nullptr);
    EXPECT_EQ(clipper->Release(), 0u);

    void *out = reinterpret_cast<void *>(1);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IDirectDrawSurface, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IDirectDraw, nullptr), E_POINTER);
    factory->Release();
}

// What a callback saw, filled in through the context pointer. The flags start as false, so a
// callback that never ran can't pass for one that received null.
struct EnumerationRecord {
    int calls = 0;
    bool guidWasNull = false;
    bool monitorWasNull = false;
    std::wstring description, name;
    void *context = nullptr;
};

// Widens character by character, which is right for ASCII text only, and lets the A and W results
// be compared with the same wide literals. Null gives an empty string.
template <typename Char>
std::wstring widen(const Char *text)
{
    std::wstring out;
    for (; text && *text; ++text)
        out += static_cast<wchar_t>(*text);
    return out;
}

BOOL WINAPI recordA(GUID *guid, LPSTR description, LPSTR name, LPVOID context)
{
    auto *r = static_cast<EnumerationRecord *>(context);
    r->calls++;
    r->guidWasNull = guid == nullptr;
    r->description = widen(description);
    r->name = widen(name);
    r->context = context;
    return FALSE; // the answer must not change the result
}

// Assigns the strings directly, so unlike recordA it needs both to be non-null.
BOOL WINAPI recordW(GUID *guid, LPWSTR description, LPWSTR name, LPVOID context)
{
    auto *r = static_cast<EnumerationRecord *>(context);
    r->calls++;
    r->guidWasNull = guid == nullptr;
    r->description = description;
    r->name = name;
    r->context = context;
    return FALSE;
}

// Notes the monitor, the one argument the Ex form adds, and leaves the rest to recordA.
BOOL WINAPI recordExA(GUID *guid, LPSTR description, LPSTR name, LPVOID context, HMONITOR monitor)
{
    static_cast<EnumerationRecord *>(context)->monitorWasNull = monitor == nullptr;
    return recordA(guid, description, name, context);
}

BOOL WINAPI recordExW(GUID *guid, LPWSTR description, LPWSTR name, LPVOID context, HMONITOR monitor)
{
    static_cast<EnumerationRecord *>(context)->monitorWasNull = monitor == nullptr;
    return recordW(guid, description, name, context);
}

TEST(Enumerate, EachFormReportsTheOneDisplayOnce)
{
    EnumerationRecord a, w, exA, exW;
    EXPECT_EQ(DirectDrawEnumerateA(recordA, &a), DD_OK);
    EXPECT_EQ(DirectDrawEnumerateW(recordW, &w), DD_OK);
    // Asks for attached secondary devices as well, yet the callback must still run just once.
    EXPECT_EQ(DirectDrawEnumerateExA(recordExA, &exA, DDENUM_ATTACHEDSECONDARYDEVICES), DD_OK);
    EXPECT_EQ(DirectDrawEnumerateExW(recordExW, &exW, 0), DD_OK);
    for (EnumerationRecord *r : {&a, &w, &exA, &exW}) {
        EXPECT_EQ(r->calls, 1);
        EXPECT_TRUE(r->guidWasNull);
        EXPECT_EQ(r->description, L"Primary Display Driver");
        EXPECT_EQ(r->name, L"display");
        // Each record was passed as its own context, so the pointer that came back must be the
        // record's address.
        EXPECT_EQ(r->context, r);
    }
    EXPECT_TRUE(exA.monitorWasNull);
    EXPECT_TRUE(exW.monitorWasNull);
}

// A callback may write into the strings it is handed and keep them after it returns: what it
// wrote stays out of the next enumeration, and what it kept stays readable.
BOOL WINAPI scribbleA(GUID *, LPSTR description, LPSTR name, LPVOID context)
{
    // Writing in place needs the strings in writable memory; a string literal handed out directly
    // would typically fault here.
    description[0] = 'X';
    name[0] = 'X';
    *static_cast<const char **>(context) = description;
    return TRUE;
}

BOOL WINAPI scribbleW(GUID *, LPWSTR description, LPWSTR name, LPVOID context)
{
    description[0] = L'X';
    name[0] = L'X';
    *static_cast<const wchar_t **>(context) = description;
    return TRUE;
}

// The kept pointers are read after both enumerations have returned, so the strings must outlive
// the call, with the first letter still changed from P to X. The four enumerations that follow
// must report the unchanged text, including the Ex forms, which would show the X if they shared
// the altered buffers.
TEST(Enumerate, WritesIntoTheNamesReachNoLaterEnumeration)
{
    const char *keptA = nullptr;
    const wchar_t *keptW = nullptr;
    ASSERT_EQ(DirectDrawEnumerateA(scribbleA, &keptA), DD_OK);
    ASSERT_EQ(DirectDrawEnumerateW(scribbleW, &keptW), DD_OK);
    ASSERT_NE(keptA, nullptr);
    ASSERT_NE(keptW, nullptr);
    EXPECT_EQ(widen(keptA), L"Xrimary Display Driver");
    EXPECT_EQ(std::wstring(keptW), L"Xrimary Display Driver");
    EnumerationRecord a, w, exA, exW;
    EXPECT_EQ(DirectDrawEnumerateA(recordA, &a), DD_OK);
    EXPECT_EQ(DirectDrawEnumerateW(recordW, &w), DD_OK);
    EXPECT_EQ(DirectDrawEnumerateExA(recordExA, &exA, 0), DD_OK);
    EXPECT_EQ(DirectDrawEnumerateExW(recordExW, &exW, 0), DD_OK);
    for (EnumerationRecord *r : {&a, &w, &exA, &exW}) {
        EXPECT_EQ(r->description, L"Primary Display Driver");
        EXPECT_EQ(r->name, L"display");
    }
}

TEST(Enumerate, RefusesNullCallback)
{
    EXPECT_EQ(DirectDrawEnumerateA(nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(DirectDrawEnumerateW(nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(DirectDrawEnumerateExA(nullptr, nullptr, 0), E_INVALIDARG);
    EXPECT_EQ(DirectDrawEnumerateExW(nullptr, nullptr, 0), E_INVALIDARG);
}

// AddRef returning 2 shows that the export handed out the clipper with exactly one reference.
TEST(Clipper, CreatedByTheExportWithOneReference)
{
    IDirectDrawClipper *clipper = nullptr;
    ASSERT_EQ(DirectDrawCreateClipper(0, &clipper, nullptr), DD_OK);
    ASSERT_NE(clipper, nullptr);
    EXPECT_EQ(clipper->AddRef(), 2u);
    EXPECT_EQ(clipper->Release(), 1u);
    EXPECT_EQ(clipper->Release(), 0u);
}

} // namespace
