// The tries of device creation, forced from inside: the program's import of Direct3DCreate9
// is pointed at a wrapper whose IDirect3D9 answers CreateDevice from a script (refused, lost,
// another failure) before the real device is made. Each try is recorded with what it asked
// for, so the ladder (the mode of the settings, then refresh 0, then the doubled display,
// then the desktop) and its end are seen. Also the reference device chosen when a
// d3dref9.dll lies beside the executable.
#include <deque>
#include <string>
#include <vector>

#include "common/api_lock.h"
#include "common/platform.h"
#include "directdraw/directdraw.h"
#include "directdraw/process_state.h"
#include "directdraw/settings.h"
#include "directdraw/window_proc.h"
#include "game_window_support.h"

namespace {

using namespace game_window;

// What one CreateDevice try asked for.
struct Try {
    d9::D3DDEVTYPE type;
    UINT width, height, refresh;
    BOOL windowed;
    LONG windowWidth, windowHeight;
};
std::vector<Try> tries;
std::deque<HRESULT> scriptedAnswers;

constexpr size_t direct3DCreateDeviceIndex = 16;
constexpr size_t direct3DMethodCount = 17;
using CreateDeviceFunction = HRESULT(STDMETHODCALLTYPE *)(d9::IDirect3D9 *, UINT, d9::D3DDEVTYPE, HWND, DWORD,
                                                          d9::D3DPRESENT_PARAMETERS *, d9::IDirect3DDevice9 **);
using Direct3DCreateFunction = d9::IDirect3D9 *(WINAPI *)(UINT);
void *scriptedTable[direct3DMethodCount];
CreateDeviceFunction realCreateDevice = nullptr;
Direct3DCreateFunction realDirect3DCreate9 = nullptr;

HRESULT STDMETHODCALLTYPE scriptedCreateDevice(d9::IDirect3D9 *direct3D, UINT adapter, d9::D3DDEVTYPE type,
                                               HWND focus, DWORD flags, d9::D3DPRESENT_PARAMETERS *parameters,
                                               d9::IDirect3DDevice9 **device)
{
    RECT frame = {};
    GetWindowRect(focus, &frame);
    tries.push_back({type, parameters->BackBufferWidth, parameters->BackBufferHeight,
                     parameters->FullScreen_RefreshRateInHz, parameters->Windowed, frame.right - frame.left,
                     frame.bottom - frame.top});
    HRESULT answer = D3D_OK;
    if (!scriptedAnswers.empty()) {
        answer = scriptedAnswers.front();
        scriptedAnswers.pop_front();
    }
    if (answer != D3D_OK) {
        *device = nullptr;
        return answer;
    }
    // Plain Xvfb has no full-screen mode but its own: the device that is finally made is a
    // windowed one, whatever the try asked for.
    d9::D3DPRESENT_PARAMETERS windowed = *parameters;
    windowed.Windowed = TRUE;
    windowed.FullScreen_RefreshRateInHz = 0;
    windowed.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return realCreateDevice(direct3D, adapter, d9::D3DDEVTYPE_HAL, focus, flags, &windowed, device);
}

// Every IDirect3D9 the library makes gets a copy of its method table with CreateDevice
// scripted; the platform's own table is never written, and the copy outlives every object.
d9::IDirect3D9 *WINAPI scriptedDirect3DCreate9(UINT version)
{
    d9::IDirect3D9 *direct3D = realDirect3DCreate9(version);
    if (!direct3D)
        return nullptr;
    void ***object = reinterpret_cast<void ***>(direct3D);
    if (!realCreateDevice) {
        memcpy(scriptedTable, *object, sizeof scriptedTable);
        realCreateDevice = reinterpret_cast<CreateDeviceFunction>(scriptedTable[direct3DCreateDeviceIndex]);
        scriptedTable[direct3DCreateDeviceIndex] = reinterpret_cast<void *>(&scriptedCreateDevice);
    }
    *object = scriptedTable;
    return direct3D;
}

// Points the program's own import of d3d9.dll's Direct3DCreate9 at the wrapper.
bool scriptDirect3DCreate9()
{
    if (realDirect3DCreate9)
        return true;
    auto *base = reinterpret_cast<BYTE *>(GetModuleHandleA(nullptr));
    auto *nt = reinterpret_cast<IMAGE_NT_HEADERS32 *>(base + reinterpret_cast<IMAGE_DOS_HEADER *>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY &imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto *d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR *>(base + imports.VirtualAddress); d->Name; ++d) {
        if (lstrcmpiA(reinterpret_cast<const char *>(base + d->Name), "d3d9.dll") != 0)
            continue;
        auto *names = reinterpret_cast<IMAGE_THUNK_DATA32 *>(base + d->OriginalFirstThunk);
        auto *slots = reinterpret_cast<void **>(base + d->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (names->u1.Ordinal & IMAGE_ORDINAL_FLAG32)
                continue;
            auto *byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME *>(base + names->u1.AddressOfData);
            if (strcmp(reinterpret_cast<const char *>(byName->Name), "Direct3DCreate9") != 0)
                continue;
            DWORD protection;
            if (!VirtualProtect(slots, sizeof(void *), PAGE_READWRITE, &protection))
                return false;
            realDirect3DCreate9 = reinterpret_cast<Direct3DCreateFunction>(*slots);
            *slots = reinterpret_cast<void *>(&scriptedDirect3DCreate9);
            VirtualProtect(slots, sizeof(void *), protection, &protection);
            return true;
        }
    }
    return false;
}

// What DllMain does at load, for a program that links the library's objects.
void startLibraryOnce()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    initialiseApiLock();
    initialiseHandOver();
    libraryRecord.modeChangeEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    takeDesktopModeAtLoad();
}

class DeviceFallback : public testing::Test {
protected:
    void SetUp() override
    {
        startLibraryOnce();
        ASSERT_TRUE(lookUpWriteWatchOnce());
        ASSERT_TRUE(scriptDirect3DCreate9()) << "the program imports Direct3DCreate9 by name";
        window = makeGameWindow();
        ASSERT_NE(window, nullptr);
        owner = DirectDrawObject::create();
        ASSERT_NE(owner, nullptr);
        tries.clear();
        scriptedAnswers.clear();
        desktopWidth = settings.desktopWidth;
        desktopHeight = settings.desktopHeight;
    }
    void TearDown() override
    {
        if (owner) {
            static_cast<IDirectDraw *>(owner)->RestoreDisplayMode();
            static_cast<IDirectDraw *>(owner)->Release();
        }
        DestroyWindow(window);
        pumpMessages();
        scriptedAnswers.clear();
    }

    // A full-screen 640x480 mode at 75 Hz, the way a game asks for it.
    HRESULT setFullScreenMode()
    {
        IDirectDraw2 *second = owner;
        EXPECT_EQ(second->SetCooperativeLevel(window, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE), DD_OK);
        return second->SetDisplayMode(640, 480, 32, 75, 0);
    }

    HWND window = nullptr;
    DirectDrawObject *owner = nullptr;
    DWORD desktopWidth = 0, desktopHeight = 0;
};

// The settings of one rung of the ladder: A the mode of the settings, B with refresh 0, C the
// doubled display, D the desktop.
struct Rung {
    UINT width, height;
    bool refreshZero;
};

TEST_F(DeviceFallback, EachAnswerLeadsToItsNextTryAndTheLadderEndsWhereItShould)
{
    SettingsFile file{{L"presentation", L"application"}, {L"display", L"application"}, {L"antialiasing", L"disabled"}};
    const HRESULT refused = D3DERR_INVALIDCALL, lost = D3DERR_DEVICELOST, other = E_OUTOFMEMORY;
    const struct {
        const char *name;
        std::vector<HRESULT> answers;
        const char *rungs; // the tries expected, in order
        HRESULT result;
    } cases[] = {
        {"A succeeds", {D3D_OK}, "A", DD_OK},
        {"A refused: B", {refused, D3D_OK}, "AB", DD_OK},
        {"A and B refused: C", {refused, refused, D3D_OK}, "ABC", DD_OK},
        {"A, B and C refused: D", {refused, refused, refused, D3D_OK}, "ABCD", DD_OK},
        {"A lost: straight to D", {lost, D3D_OK}, "AD", DD_OK},
        {"B lost: D", {refused, lost, D3D_OK}, "ABD", DD_OK},
        {"C lost: D", {refused, refused, lost, D3D_OK}, "ABCD", DD_OK},
        {"a mode the adapter lacks counts as refused", {D3DERR_NOTAVAILABLE, D3D_OK}, "AB", DD_OK},
        {"D fails too", {refused, refused, refused, refused}, "ABCD", DDERR_UNSUPPORTEDMODE},
        {"D lost", {lost, lost}, "AD", DDERR_UNSUPPORTEDMODE},
        {"another failure of A ends it", {other}, "A", DDERR_UNSUPPORTEDMODE},
        {"another failure of B ends it", {refused, other}, "AB", DDERR_UNSUPPORTEDMODE},
        {"another failure of C ends it", {refused, refused, other}, "ABC", DDERR_UNSUPPORTEDMODE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        tries.clear();
        scriptedAnswers.assign(c.answers.begin(), c.answers.end());
        // Every case starts from no device, so that none takes the fast path.
        static_cast<IDirectDraw *>(owner)->RestoreDisplayMode();
        EXPECT_EQ(setFullScreenMode(), c.result);
        const std::string expected = c.rungs;
        ASSERT_EQ(tries.size(), expected.size());
        for (size_t i = 0; i < tries.size(); ++i) {
            const Try &t = tries[i];
            SCOPED_TRACE(testing::Message() << "try " << expected[i]);
            const Rung rung = expected[i] == 'A'   ? Rung{640, 480, false}
                              : expected[i] == 'B' ? Rung{640, 480, true}
                              : expected[i] == 'C' ? Rung{1280, 960, false}
                                                   : Rung{desktopWidth, desktopHeight, false};
            EXPECT_EQ(t.width, rung.width);
            EXPECT_EQ(t.height, rung.height);
            EXPECT_FALSE(t.windowed) << "a full-screen level under the application presentation";
            EXPECT_EQ(t.type, d9::D3DDEVTYPE_HAL);
            if (expected[i] == 'A') {
                EXPECT_EQ(t.refresh, 75u) << "the game's refresh rate";
            }
            if (rung.refreshZero) {
                EXPECT_EQ(t.refresh, 0u);
            }
            if (i > 0) {
                // The window is given the new display size before each later try. One
                // larger than the screen may be capped by the platform a little beyond it.
                if (rung.width <= desktopWidth && rung.height <= desktopHeight) {
                    EXPECT_EQ(t.windowWidth, LONG(rung.width));
                    EXPECT_EQ(t.windowHeight, LONG(rung.height));
                } else {
                    EXPECT_GT(t.windowWidth, LONG(desktopWidth));
                    EXPECT_GT(t.windowHeight, LONG(desktopHeight));
                }
            }
        }
        EXPECT_TRUE(scriptedAnswers.empty()) << "every scripted answer was asked for";
        if (c.result == DD_OK) {
            EXPECT_NE(deviceRecord.direct3DDevice9, nullptr);
            EXPECT_EQ(deviceRecord.deviceOwner, owner);
        } else {
            EXPECT_EQ(deviceRecord.direct3DDevice9, nullptr) << "no device is left behind";
            EXPECT_NE(deviceRecord.direct3D9, nullptr) << "IDirect3D9 stays for the next SetDisplayMode";
            EXPECT_EQ(deviceRecord.presentTimerId, 0u) << "no presentation timer runs without a device";
        }
    }
    // After a failed ladder the next SetDisplayMode starts afresh.
    tries.clear();
    EXPECT_EQ(setFullScreenMode(), DD_OK);
    EXPECT_EQ(tries.size(), 1u);
}

// A d3dref9.dll beside the executable makes every try ask for the reference device.
TEST_F(DeviceFallback, AReferenceRasteriserBesideTheExecutableIsUsed)
{
    SettingsFile file{{L"presentation", L"application"}, {L"display", L"application"}};
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    folder = folder.substr(0, folder.find_last_of(L'\\') + 1);
    const std::wstring standIn = folder + L"d3dref9.dll";
    // Any loadable library will do: the library only asks whether it loads.
    ASSERT_TRUE(CopyFileW((folder + L"kestrel.dll").c_str(), standIn.c_str(), FALSE)) << "kestrel.dll is built beside";
    scriptedAnswers = {D3DERR_INVALIDCALL, D3D_OK};
    HRESULT result = setFullScreenMode();
    DeleteFileW(standIn.c_str());
    EXPECT_EQ(result, DD_OK);
    ASSERT_EQ(tries.size(), 2u);
    EXPECT_EQ(tries[0].type, d9::D3DDEVTYPE_REF);
    EXPECT_EQ(tries[1].type, d9::D3DDEVTYPE_REF) << "the fallback tries keep the device type";
    EXPECT_EQ(deviceRecord.useReferenceDevice, 1);

    // Without it, the next device is a hardware one again.
    tries.clear();
    static_cast<IDirectDraw *>(owner)->RestoreDisplayMode();
    EXPECT_EQ(setFullScreenMode(), DD_OK);
    ASSERT_EQ(tries.size(), 1u);
    EXPECT_EQ(tries[0].type, d9::D3DDEVTYPE_HAL);
    EXPECT_EQ(deviceRecord.useReferenceDevice, 0);
}

} // namespace
