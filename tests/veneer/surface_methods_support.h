#pragma once
// What the tests of the other surface methods share beyond surface_support.h.
#include "surface_support.h"

// A COM object's count, read by taking a reference and giving it back.
inline ULONG referenceCount(IUnknown *object)
{
    object->AddRef();
    return object->Release();
}

// Memory shaped like an interface pointer that the library never handed out. Its method
// table is all zeros: a library that called through it would crash the test.
struct ForeignInterface {
    void *const *methods = table;
    void *table[64] = {};

    template <typename Interface>
    Interface *as() { return reinterpret_cast<Interface *>(this); }
};

inline DDCOLORKEY colorKey(DWORD low, DWORD high)
{
    DDCOLORKEY key;
    key.dwColorSpaceLowValue = low;
    key.dwColorSpaceHighValue = high;
    return key;
}

// An off-screen system-memory surface of the given size in the given format.
inline DDSURFACEDESC2 offscreenDescriptor(DWORD width, DWORD height, const DDPIXELFORMAT &format,
                                          DWORD caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY)
{
    return withFormat(sizedDescriptor(caps, width, height), format);
}
