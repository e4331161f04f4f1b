/*
 * Fills zero-initialised DirectDraw structures and checks every call with gtest, so tests can work
 * with plain results. The fixture creates one DirectDraw object, queries it for the later
 * interfaces and records the display mode. Creation and the memory query go through the version-7
 * pointer, so both need SetUp to have succeeded.
 */
#pragma once
// What the surface tests share: a DirectDraw object in every version, descriptors, and a
// look at the video-memory counter.
#include <gtest/gtest.h>
#include <windows.h>
#include <ddraw.h>
#include <d3d.h>

#include "surface_descriptors.h"

inline DDSURFACEDESC2 describe(IDirectDrawSurface7 *surface)
{
    // DirectDraw reads dwSize to tell which structure version it was given, so it must be set
    // before the call. If the call fails, the test carries on with whatever the structure then
    // holds.
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof(desc);
    EXPECT_EQ(surface->GetSurfaceDesc(&desc), DD_OK);
    return desc;
}

inline DDSURFACEDESC2 describe(IDirectDrawSurface4 *surface)
{
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof(desc);
    EXPECT_EQ(surface->GetSurfaceDesc(&desc), DD_OK);
    return desc;
}

// The identity of a COM object: its IUnknown. Released again at once; the pointer only
// compares.
inline const void *identity(IUnknown *object)
{
    IUnknown *unknown = nullptr;
    EXPECT_EQ(object->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&unknown)), S_OK);
    if (unknown)
        unknown->Release();
    return unknown;
}

// A DirectDraw object reached through all four versions.
class DirectDrawFixture : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), DD_OK);
        ASSERT_EQ(dd->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void **>(&dd2)), S_OK);
        ASSERT_EQ(dd->QueryInterface(IID_IDirectDraw4, reinterpret_cast<void **>(&dd4)), S_OK);
        ASSERT_EQ(dd->QueryInterface(IID_IDirectDraw7, reinterpret_cast<void **>(&dd7)), S_OK);
        DDSURFACEDESC mode = {};
        mode.dwSize = sizeof(mode);
        ASSERT_EQ(dd->GetDisplayMode(&mode), DD_OK);
        appWidth = mode.dwWidth;
        appHeight = mode.dwHeight;
        appBits = mode.ddpfPixelFormat.dwRGBBitCount;
    }
    // gtest runs this even when an ASSERT in SetUp stopped early, so pointers not yet obtained are
    // still null and are skipped.
    void TearDown() override
    {
        for (IUnknown *i : {static_cast<IUnknown *>(dd7), static_cast<IUnknown *>(dd4),
                            static_cast<IUnknown *>(dd2), static_cast<IUnknown *>(dd)})
            if (i)
                i->Release();
    }

    // The caller owns the returned surface and must release it; it is null if creation left it
    // unset.
    IDirectDrawSurface7 *create7(DDSURFACEDESC2 desc)
    {
        IDirectDrawSurface7 *surface = nullptr;
        EXPECT_EQ(dd7->CreateSurface(&desc, &surface, nullptr), DD_OK);
        return surface;
    }

    DWORD freeVideoMemory()
    {
        DDSCAPS2 caps = {};
        DWORD total = 0, free = 0;
        EXPECT_EQ(dd7->GetAvailableVidMem(&caps, &total, &free), DD_OK);
        return free;
    }

    IDirectDraw *dd = nullptr;
    IDirectDraw2 *dd2 = nullptr;
    IDirectDraw4 *dd4 = nullptr;
    IDirectDraw7 *dd7 = nullptr;
    DWORD appWidth = 0, appHeight = 0, appBits = 0;
};
