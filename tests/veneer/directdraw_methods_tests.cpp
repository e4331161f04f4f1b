// The DirectDraw object's capability, display-mode, video-memory and identity methods
// through the built ddraw.dll, in every interface version that serves them.
#include <gtest/gtest.h>
#include <windows.h>
#include <ddraw.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "guard_page.h"

namespace {

// Drives one DirectDraw object through four of its interface versions and compares what its query
// methods return with fixed values or with the live screen settings. The fixture creates the
// object once per test and asks it for the other versions, so the four pointers share one object
// and the tests can mix them freely. Output buffers are mostly filled with 0xEE or some other
// wrong value before a call, which tells a field the library set to zero from one it never wrote.
// Where the extent of a write or read matters, a GuardedBuffer puts the structure's end against an
// inaccessible page, so an access past it faults.
class Methods : public testing::Test {
protected:
    void SetUp() override
    {
        // The order is fixed: the other interfaces are queried from dd. A failed ASSERT ends SetUp
        // and the test body is skipped, but TearDown still runs.
        ASSERT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), DD_OK);
        ASSERT_EQ(dd->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void **>(&dd2)), S_OK);
        ASSERT_EQ(dd->QueryInterface(IID_IDirectDraw4, reinterpret_cast<void **>(&dd4)), S_OK);
        ASSERT_EQ(dd->QueryInterface(IID_IDirectDraw7, reinterpret_cast<void **>(&dd7)), S_OK);
    }
    void TearDown() override
    {
        // Each successful QueryInterface added a reference, so each pointer is released on its
        // own. The casts give the list a single element type, and the null check covers a SetUp
        // that stopped half-way.
        for (IUnknown *i : {static_cast<IUnknown *>(dd7), static_cast<IUnknown *>(dd4),
                            static_cast<IUnknown *>(dd2), static_cast<IUnknown *>(dd)})
            if (i)
                i->Release();
    }
    IDirectDraw *dd = nullptr;
    IDirectDraw2 *dd2 = nullptr;
    IDirectDraw4 *dd4 = nullptr;
    IDirectDraw7 *dd7 = nullptr;
};

// The size of a whole DDCAPS_DX7, the largest dwSize the tests pass to GetCaps.
constexpr DWORD fullCapsSize = 380;

// Checks the one record that the driver and the emulation structure are both expected to hold;
// which names the structure in a failure message. dwSize is not compared here, because it belongs
// to the caller.
void expectFixedCaps(const DDCAPS_DX7 &caps, const char *which)
{
    SCOPED_TRACE(which);
    EXPECT_EQ(caps.dwCaps, 0x94408241u);
    EXPECT_EQ(caps.dwCaps2, 0x000A0001u);
    EXPECT_EQ(caps.dwCKeyCaps, 0x00000201u);
    EXPECT_EQ(caps.dwFXCaps, 0x000154C0u);
    EXPECT_EQ(caps.dwPalCaps, 0x00000044u);
    EXPECT_EQ(caps.dwZBufferBitDepths, 0x00000600u);
    // 0x10000000 bytes is 256 MB. The fixture creates no surfaces, and free is expected to equal
    // total; GetAvailableVidMem must give the same two numbers.
    EXPECT_EQ(caps.dwVidMemTotal, 0x10000000u);
    EXPECT_EQ(caps.dwVidMemFree, 0x10000000u);
    EXPECT_EQ(caps.ddsCaps.dwCaps, 0x04427B7Eu);
    EXPECT_EQ(caps.ddsCaps.dwCaps2, 0x00000200u);
    EXPECT_EQ(caps.ddsCaps.dwCaps3, 0u);
    EXPECT_EQ(caps.ddsCaps.dwCaps4, 0u);
    EXPECT_EQ(caps.dwNumFourCCCodes, 0u);
    EXPECT_EQ(caps.dwFXAlphaCaps, 0u);
    EXPECT_EQ(caps.dwSVBCaps, 0u);
    EXPECT_EQ(caps.dwMaxVideoPorts, 0u);
}

TEST_F(Methods, GetCapsWritesAsMuchAsEachCallersSizeSays)
{
    // given is the dwSize passed in, written is the number of leading bytes the call may change,
    // and reported is the dwSize expected afterwards. With 316, bytes 0 to 315 may change and
    // bytes 316 to 599 must still be 0xEE.
    const struct { DWORD given; DWORD written; DWORD reported; } cases[] = {
        {172, 172, 172},                       // DirectX 1
        {316, 316, 316},                       // DirectX 3
        {364, 364, 364},                       // DirectX 5
        {fullCapsSize, fullCapsSize, fullCapsSize},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "dwSize " << c.given);
        // 600 bytes is more than the largest case, so a write beyond the stated size lands in the
        // filler and is seen there instead of damaging the heap.
        std::vector<BYTE> driver(600, 0xEE), emulation(600, 0xEE);
        memcpy(driver.data(), &c.given, 4);
        memcpy(emulation.data(), &c.given, 4);
        ASSERT_EQ(dd->GetCaps(reinterpret_cast<DDCAPS *>(driver.data()), reinterpret_cast<DDCAPS *>(emulation.data())), DD_OK);
        for (std::vector<BYTE> *bytes : {&driver, &emulation}) {
            DWORD size;
            memcpy(&size, bytes->data(), 4);
            // The caller's size has to survive: a call made with 172 must not come back saying
            // 380.
            EXPECT_EQ(size, c.reported);
            // ASSERT rather than EXPECT, so that an overrun reports its first byte and not
            // hundreds of them.
            for (size_t i = c.written; i < bytes->size(); i++)
                ASSERT_EQ((*bytes)[i], 0xEE) << "byte " << i << " written";
            // Only the full size can be read as a DDCAPS_DX7; in a shorter case the last fields
            // would still be filler.
            if (c.written == fullCapsSize) {
                DDCAPS_DX7 caps;
                memcpy(&caps, bytes->data(), sizeof(caps));
                expectFixedCaps(caps, bytes == &driver ? "driver" : "emulation");
            }
        }
        // The written part is the same fixed record for any size.
        DDCAPS_DX7 full = {};
        full.dwSize = sizeof(full);
        ASSERT_EQ(dd->GetCaps(reinterpret_cast<DDCAPS *>(&full), nullptr), DD_OK);
        // The first four bytes are left out because dwSize differs between the two, for example
        // 172 against 380. For that case the remaining 168 bytes must match, which makes a short
        // record a plain prefix of the full one.
        EXPECT_EQ(memcmp(driver.data() + 4, reinterpret_cast<BYTE *>(&full) + 4, c.written - 4), 0);
    }
}

TEST_F(Methods, GetCapsThroughEveryVersionAndWithOnePointer)
{
    DDCAPS_DX7 caps = {};
    caps.dwSize = sizeof(caps);
    // One of the two pointers may be null, as the calls below show, but not both.
    EXPECT_EQ(dd->GetCaps(nullptr, nullptr), DDERR_INVALIDPARAMS);
    ASSERT_EQ(dd2->GetCaps(nullptr, reinterpret_cast<DDCAPS *>(&caps)), DD_OK);
    expectFixedCaps(caps, "IDirectDraw2 emulation");
    // Cleared so that the second check cannot pass on values left by the first call.
    caps = {};
    caps.dwSize = sizeof(caps);
    ASSERT_EQ(dd4->GetCaps(reinterpret_cast<DDCAPS *>(&caps), nullptr), DD_OK);
    expectFixedCaps(caps, "IDirectDraw4 driver");
    // A structure that ends at an inaccessible page is filled exactly to its end.
    GuardedBuffer exact(fullCapsSize);
    memset(exact.bytes(), 0, exact.length());
    exact.as<DDCAPS_DX7>()->dwSize = fullCapsSize;
    ASSERT_EQ(dd7->GetCaps(exact.as<DDCAPS>(), nullptr), DD_OK);
    expectFixedCaps(*exact.as<DDCAPS_DX7>(), "IDirectDraw7 guarded");
}

// Reads the current screen settings at run time, so the expected sizes hold on whatever screen the
// tests run. dmSize has to be set before the call.
DEVMODEA screenMode()
{
    DEVMODEA mode = {};
    mode.dmSize = sizeof(mode);
    EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode);
    return mode;
}

TEST_F(Methods, GetDisplayModeOfVersionOneReportsTheApplicationMode)
{
    // Before any SetDisplayMode the application mode is the screen's size at 16 bits.
    DEVMODEA screen = screenMode();
    // The casts put both versions in one loop; the call goes through the table position that
    // GetDisplayMode has in each of them.
    for (IDirectDraw *version : {dd, reinterpret_cast<IDirectDraw *>(dd2)}) {
        GuardedBuffer buffer(sizeof(DDSURFACEDESC));
        memset(buffer.bytes(), 0xEE, buffer.length());
        DDSURFACEDESC *desc = buffer.as<DDSURFACEDESC>();
        desc->dwSize = sizeof(DDSURFACEDESC);
        ASSERT_EQ(version->GetDisplayMode(desc), DD_OK);
        EXPECT_EQ(desc->dwSize, 108u);
        // These are the DDSD bits for height, width, pitch and pixel format. The refresh rate bit
        // is absent, which agrees with the rate of 0 expected below.
        EXPECT_EQ(desc->dwFlags, 0x100Eu);
        EXPECT_EQ(desc->dwWidth, screen.dmPelsWidth);
        EXPECT_EQ(desc->dwHeight, screen.dmPelsHeight);
        // Two bytes per pixel at 16 bits: a screen 1024 wide gives a pitch of 2048.
        EXPECT_EQ(desc->lPitch, LONG(2 * screen.dmPelsWidth));
        EXPECT_EQ(desc->dwRefreshRate, 0u);
        EXPECT_EQ(desc->dwBackBufferCount, 0u);
        EXPECT_EQ(desc->lpSurface, nullptr);
        EXPECT_EQ(desc->ddpfPixelFormat.dwSize, 32u);
        EXPECT_EQ(desc->ddpfPixelFormat.dwFlags, DWORD(DDPF_RGB));
        EXPECT_EQ(desc->ddpfPixelFormat.dwRGBBitCount, 16u);
        EXPECT_EQ(desc->ddpfPixelFormat.dwRBitMask, 0xF800u);
        EXPECT_EQ(desc->ddpfPixelFormat.dwGBitMask, 0x07E0u);
        EXPECT_EQ(desc->ddpfPixelFormat.dwBBitMask, 0x001Fu);
        EXPECT_EQ(desc->ddpfPixelFormat.dwRGBAlphaBitMask, 0u);
        EXPECT_EQ(desc->ddsCaps.dwCaps, 0u);
    }
    EXPECT_EQ(dd->GetDisplayMode(nullptr), DDERR_INVALIDPARAMS);
}

TEST_F(Methods, GetDisplayModeOfVersionSevenReportsTheScreen)
{
    DEVMODEA screen = screenMode();
    for (IDirectDraw4 *version : {dd4, reinterpret_cast<IDirectDraw4 *>(dd7)}) {
        GuardedBuffer buffer(sizeof(DDSURFACEDESC2));
        memset(buffer.bytes(), 0xEE, buffer.length());
        DDSURFACEDESC2 *desc = buffer.as<DDSURFACEDESC2>();
        desc->dwSize = sizeof(DDSURFACEDESC2);
        ASSERT_EQ(version->GetDisplayMode(desc), DD_OK);
        EXPECT_EQ(desc->dwSize, 124u);
        // The value of the version one test plus 0x40000, DDSD_REFRESHRATE: these versions also
        // report the screen's rate.
        EXPECT_EQ(desc->dwFlags, 0x4100Eu);
        EXPECT_EQ(desc->dwWidth, screen.dmPelsWidth);
        EXPECT_EQ(desc->dwHeight, screen.dmPelsHeight);
        EXPECT_EQ(desc->dwRefreshRate, screen.dmDisplayFrequency);
        EXPECT_EQ(desc->lPitch, LONG(2 * screen.dmPelsWidth));
        EXPECT_EQ(desc->ddpfPixelFormat.dwFlags, DWORD(DDPF_RGB));
        // Size and rate are compared with the screen, but the depth is expected to be 16 whatever
        // depth the screen itself has.
        EXPECT_EQ(desc->ddpfPixelFormat.dwRGBBitCount, 16u);
        EXPECT_EQ(desc->ddpfPixelFormat.dwRBitMask, 0xF800u);
        EXPECT_EQ(desc->ddsCaps.dwCaps, 0u);
        EXPECT_EQ(desc->dwTextureStage, 0u);
    }
    EXPECT_EQ(dd7->GetDisplayMode(nullptr), DDERR_INVALIDPARAMS);
}

// Every version takes either published descriptor and writes no more than its dwSize says;
// any other size is refused with the structure untouched. Each buffer ends at an
// inaccessible page, so a write past it faults.
TEST_F(Methods, GetDisplayModeWritesNoMoreThanTheCallersSize)
{
    DEVMODEA screen = screenMode();
    struct Case {
        const char *name;
        IDirectDraw *version; // the versions' GetDisplayMode sits at one place in each table
        // Picks the expected dwFlags: with the refresh rate bit for versions 4 and 7, without it
        // for 1 and 2.
        bool reportsScreen;
    };
    const Case versions[] = {
        {"IDirectDraw", dd, false},
        {"IDirectDraw2", reinterpret_cast<IDirectDraw *>(dd2), false},
        {"IDirectDraw4", reinterpret_cast<IDirectDraw *>(dd4), true},
        {"IDirectDraw7", reinterpret_cast<IDirectDraw *>(dd7), true},
    };
    for (const Case &c : versions) {
        // Both sizes go to every version, so IDirectDraw also gets 124 bytes and IDirectDraw7 also
        // gets 108. The caller's dwSize decides how much is filled, while the interface decides
        // which mode is reported.
        for (DWORD size : {DWORD(sizeof(DDSURFACEDESC)), DWORD(sizeof(DDSURFACEDESC2))}) {
            SCOPED_TRACE(testing::Message() << c.name << " with dwSize " << size);
            GuardedBuffer buffer(size);
            memset(buffer.bytes(), 0xEE, buffer.length());
            // The shorter type serves for both sizes, because the two descriptors have the fields
            // read here at the same offsets, up to the first DWORD of ddsCaps at byte 104.
            DDSURFACEDESC *desc = buffer.as<DDSURFACEDESC>();
            desc->dwSize = size;
            ASSERT_EQ(c.version->GetDisplayMode(desc), DD_OK);
            EXPECT_EQ(desc->dwSize, size);
            EXPECT_EQ(desc->dwFlags, c.reportsScreen ? 0x4100Eu : 0x100Eu);
            EXPECT_EQ(desc->dwWidth, screen.dmPelsWidth);
            EXPECT_EQ(desc->ddpfPixelFormat.dwRGBBitCount, 16u);
            EXPECT_EQ(desc->ddsCaps.dwCaps, 0u);
            if (size == sizeof(DDSURFACEDESC2)) {
                // dwTextureStage is the last DWORD, bytes 120 to 123, so a zero here shows that
                // the longer form was filled to its end.
                EXPECT_EQ(buffer.as<DDSURFACEDESC2>()->dwTextureStage, 0u);
            }
        }
        // The values next to 108 and 124 on either side show that the size is matched exactly and
        // not as a minimum or a range.
        for (DWORD size : {0u, 4u, 107u, 109u, 123u, 125u, 4321u}) {
            SCOPED_TRACE(testing::Message() << c.name << " with dwSize " << size);
            GuardedBuffer buffer(sizeof(DDSURFACEDESC2));
            memset(buffer.bytes(), 0xEE, buffer.length());
            buffer.as<DDSURFACEDESC>()->dwSize = size;
            EXPECT_EQ(c.version->GetDisplayMode(buffer.as<DDSURFACEDESC>()), DDERR_INVALIDPARAMS);
            EXPECT_EQ(buffer.as<DDSURFACEDESC>()->dwSize, size);
            // Byte 4 is the first one after dwSize, the start of dwFlags.
            EXPECT_EQ(buffer.bytes()[4], 0xEE) << "nothing is written";
        }
    }
    // The smallest structure a game can pass: its dwSize alone, at the end of the memory.
    GuardedBuffer tiny(sizeof(DWORD));
    *tiny.as<DWORD>() = sizeof(DWORD);
    // Only four bytes can be read here, so the refusal must come from dwSize alone, before any
    // other field is touched.
    EXPECT_EQ(dd2->GetDisplayMode(tiny.as<DDSURFACEDESC>()), DDERR_INVALIDPARAMS);
}

TEST_F(Methods, GetAvailableVidMemReportsTheCounterThroughEachVersion)
{
    DDSCAPS caps = {DDSCAPS_TEXTURE};
    // Versions 4 and 7 take the longer DDSCAPS2, version 2 the plain DDSCAPS; the same texture
    // request is put in both forms.
    DDSCAPS2 caps2 = {DDSCAPS_TEXTURE, 0, 0, {0}};
    DWORD total = 0, free = 0;
    ASSERT_EQ(dd2->GetAvailableVidMem(&caps, &total, &free), DD_OK);
    EXPECT_EQ(total, 0x10000000u);
    EXPECT_EQ(free, 0x10000000u);
    // Reset before each further call, so that a call which writes nothing fails the checks.
    total = free = 0;
    ASSERT_EQ(dd4->GetAvailableVidMem(&caps2, &total, &free), DD_OK);
    EXPECT_EQ(total, 0x10000000u);
    EXPECT_EQ(free, 0x10000000u);
    total = free = 0;
    // The caps pointer is optional: without it the same totals are expected.
    ASSERT_EQ(dd7->GetAvailableVidMem(nullptr, &total, &free), DD_OK);
    EXPECT_EQ(total, 0x10000000u);
    EXPECT_EQ(free, 0x10000000u);
    // Each pointer is written only when it is there.
    total = 0;
    EXPECT_EQ(dd7->GetAvailableVidMem(&caps2, &total, nullptr), DD_OK);
    EXPECT_EQ(total, 0x10000000u);
    free = 0;
    EXPECT_EQ(dd2->GetAvailableVidMem(&caps, nullptr, &free), DD_OK);
    EXPECT_EQ(free, 0x10000000u);
    EXPECT_EQ(dd4->GetAvailableVidMem(nullptr, nullptr, nullptr), DD_OK);
}

// A template because the two identifier structures are separate types with the same field names.
// dwWHQLLevel exists only in the second, so the caller checks it.
template <typename Identifier>
void expectFixedIdentifier(const Identifier &id)
{
    EXPECT_STREQ(id.szDriver, "Display");
    EXPECT_STREQ(id.szDescription, "Primary Display Driver");
    EXPECT_EQ(id.liDriverVersion.QuadPart, 0);
    EXPECT_EQ(id.dwVendorId, 0u);
    EXPECT_EQ(id.dwDeviceId, 0u);
    EXPECT_EQ(id.dwSubSysId, 0u);
    EXPECT_EQ(id.dwRevision, 0u);
    const GUID expected = {0x01020304, 0x0506, 0x0708, {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10}};
    EXPECT_TRUE(IsEqualGUID(id.guidDeviceIdentifier, expected));
}

TEST_F(Methods, GetDeviceIdentifierFillsExactlyItsStructure)
{
    GuardedBuffer four(sizeof(DDDEVICEIDENTIFIER));
    memset(four.bytes(), 0xEE, four.length());
    ASSERT_EQ(dd4->GetDeviceIdentifier(four.as<DDDEVICEIDENTIFIER>(), 0), DD_OK);
    expectFixedIdentifier(*four.as<DDDEVICEIDENTIFIER>());
    // Every byte past the texts is written too.
    EXPECT_EQ(four.as<DDDEVICEIDENTIFIER>()->szDriver[511], 0);

    GuardedBuffer seven(sizeof(DDDEVICEIDENTIFIER2));
    memset(seven.bytes(), 0xEE, seven.length());
    ASSERT_EQ(dd7->GetDeviceIdentifier(seven.as<DDDEVICEIDENTIFIER2>(), DDGDI_GETHOSTIDENTIFIER), DD_OK);
    expectFixedIdentifier(*seven.as<DDDEVICEIDENTIFIER2>());
    EXPECT_EQ(seven.as<DDDEVICEIDENTIFIER2>()->dwWHQLLevel, 1u);
    // The two texts take 1024 bytes, the version 8, the four ids 16 and the GUID 16, which puts
    // dwWHQLLevel at 1064 to 1067. The 8-byte alignment of the version rounds the structure up to
    // 1072, leaving four bytes of padding from 1068.
    EXPECT_EQ(seven.bytes()[1068], 0); // the padding after dwWHQLLevel

    EXPECT_EQ(dd4->GetDeviceIdentifier(nullptr, 0), DDERR_INVALIDPARAMS);
    EXPECT_EQ(dd7->GetDeviceIdentifier(nullptr, 0), DDERR_INVALIDPARAMS);
}

TEST_F(Methods, StatusMethodsWithoutADevice)
{
    // Starts at a value that is not expected back, so the 0 below must have been written by the
    // call; inBlank and codes are set up the same way.
    DWORD frequency = 99;
    EXPECT_EQ(dd->GetMonitorFrequency(&frequency), DD_OK);
    EXPECT_EQ(frequency, 0u); // the application's rate, unspecified until SetDisplayMode
    EXPECT_EQ(dd7->GetMonitorFrequency(nullptr), DDERR_INVALIDPARAMS);

    WINBOOL inBlank = TRUE;
    EXPECT_EQ(dd->GetVerticalBlankStatus(&inBlank), DD_OK);
    EXPECT_FALSE(inBlank);
    EXPECT_EQ(dd4->GetVerticalBlankStatus(nullptr), DDERR_INVALIDPARAMS);

    DWORD codes = 5;
    EXPECT_EQ(dd->GetFourCCCodes(&codes, nullptr), E_NOTIMPL);
    // The count is set to zero even though the method returns E_NOTIMPL, so a caller that ignores
    // the result finds no codes.
    EXPECT_EQ(codes, 0u);
    EXPECT_EQ(dd7->GetFourCCCodes(nullptr, nullptr), E_NOTIMPL);
}

TEST_F(Methods, MethodsThatDoNoWork)
{
    DWORD line = 0;
    SIZE modes[1] = {{640, 480}};
    DWORD timeout = 0;
    // All the calls are made while this table is being filled, in the order written; the loop
    // afterwards only compares the results, so one mismatch does not keep the others from being
    // reported.
    const struct { const char *name; HRESULT got, expected; } cases[] = {
        {"Compact", dd->Compact(), E_NOTIMPL},
        {"Compact 7", dd7->Compact(), E_NOTIMPL},
        {"GetScanLine", dd->GetScanLine(&line), E_NOTIMPL},
        {"Initialize", dd->Initialize(nullptr), DD_OK},
        {"Initialize 4", dd4->Initialize(nullptr), DD_OK},
        {"FlipToGDISurface", dd->FlipToGDISurface(), DD_OK},
        {"FlipToGDISurface 7", dd7->FlipToGDISurface(), DD_OK},
        {"WaitForVerticalBlank", dd->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr), DD_OK},
        {"WaitForVerticalBlank 2", dd2->WaitForVerticalBlank(DDWAITVB_BLOCKEND, nullptr), DD_OK},
        {"StartModeTest", dd7->StartModeTest(modes, 1, 0), E_NOTIMPL},
        {"EvaluateMode", dd7->EvaluateMode(0, &timeout), E_NOTIMPL},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.got, c.expected) << c.name;
}

// Counts the modes through the int that context points to, and returns DDENUMRET_OK to keep the
// enumeration going.
HRESULT WINAPI countMode(LPDDSURFACEDESC, LPVOID context)
{
    ++*static_cast<int *>(context);
    return DDENUMRET_OK;
}

// The same count for versions 4 and 7, whose callback receives a DDSURFACEDESC2.
HRESULT WINAPI countMode2(LPDDSURFACEDESC2, LPVOID context)
{
    ++*static_cast<int *>(context);
    return DDENUMRET_OK;
}

TEST_F(Methods, EnumDisplayModesRefusesBadArguments)
{
    int calls = 0;
    EXPECT_EQ(dd->EnumDisplayModes(0, nullptr, &calls, nullptr), DDERR_INVALIDPARAMS);
    EXPECT_EQ(dd7->EnumDisplayModes(0, nullptr, &calls, nullptr), DDERR_INVALIDPARAMS);
    // A filter is read only once its dwSize says it is a surface descriptor.
    for (DWORD size : {0u, 4u, 107u, 109u, 123u, 125u, 0xFFFFFFFFu}) {
        DDSURFACEDESC2 filter = {};
        // Everything but the size is a well-formed width filter, so the size is the only ground
        // for refusing it.
        filter.dwSize = size;
        filter.dwFlags = DDSD_WIDTH;
        filter.dwWidth = 640;
        EXPECT_EQ(dd->EnumDisplayModes(0, reinterpret_cast<DDSURFACEDESC *>(&filter), &calls, countMode), DDERR_INVALIDPARAMS) << size;
        EXPECT_EQ(dd7->EnumDisplayModes(0, &filter, &calls, countMode2), DDERR_INVALIDPARAMS) << size;
    }
    // One counter is shared by all the refused calls: none of them may reach its callback.
    EXPECT_EQ(calls, 0);
    // A bare DDSURFACEDESC that ends at an inaccessible page is a valid filter for both forms.
    GuardedBuffer small(sizeof(DDSURFACEDESC));
    // The zeroed dwFlags name no field to compare, so this filter excludes no mode and the
    // callbacks are expected to run.
    memset(small.bytes(), 0, small.length());
    small.as<DDSURFACEDESC>()->dwSize = sizeof(DDSURFACEDESC);
    EXPECT_EQ(dd->EnumDisplayModes(0, small.as<DDSURFACEDESC>(), &calls, countMode), DD_OK);
    // The parameter type is the 124-byte descriptor but only 108 bytes are there, so the library
    // has to go by dwSize and read no further.
    EXPECT_EQ(dd4->EnumDisplayModes(0, small.as<DDSURFACEDESC2>(), &calls, countMode2), DD_OK);
    EXPECT_GT(calls, 0);
}

} // namespace
