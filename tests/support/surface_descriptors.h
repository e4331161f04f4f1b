#pragma once
// Surface descriptors and pixel formats as the tests build them: a descriptor starts from
// its flags and caps, and a format is added to it.
#include <windows.h>
#include <ddraw.h>

#include <cstring>

constexpr DWORD fourCC(char a, char b, char c, char d)
{
    return DWORD(BYTE(a)) | DWORD(BYTE(b)) << 8 | DWORD(BYTE(c)) << 16 | DWORD(BYTE(d)) << 24;
}

inline DDSURFACEDESC2 descriptor(DWORD flags, DWORD caps)
{
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = flags;
    desc.ddsCaps.dwCaps = caps;
    return desc;
}

inline DDSURFACEDESC2 sizedDescriptor(DWORD caps, DWORD width, DWORD height)
{
    DDSURFACEDESC2 desc = descriptor(DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT, caps);
    desc.dwWidth = width;
    desc.dwHeight = height;
    return desc;
}

inline DDPIXELFORMAT rgbFormat(DWORD bits, DWORD flags, DWORD red, DWORD green, DWORD blue, DWORD alpha)
{
    DDPIXELFORMAT format = {};
    format.dwSize = sizeof(format);
    format.dwFlags = flags;
    format.dwRGBBitCount = bits;
    format.dwRBitMask = red;
    format.dwGBitMask = green;
    format.dwBBitMask = blue;
    format.dwRGBAlphaBitMask = alpha;
    return format;
}

inline DDPIXELFORMAT fourCCFormat(DWORD code)
{
    DDPIXELFORMAT format = {};
    format.dwSize = sizeof(format);
    format.dwFlags = DDPF_FOURCC;
    format.dwFourCC = code;
    return format;
}

inline DDSURFACEDESC2 withFormat(DDSURFACEDESC2 desc, const DDPIXELFORMAT &format)
{
    desc.dwFlags |= DDSD_PIXELFORMAT;
    desc.ddpfPixelFormat = format;
    return desc;
}

// The short descriptor of the first interface versions holding what the long one says (the
// two layouts agree up to the caps).
inline DDSURFACEDESC shortDescriptor(const DDSURFACEDESC2 &desc)
{
    DDSURFACEDESC shortForm = {};
    memcpy(&shortForm, &desc, sizeof(shortForm));
    shortForm.dwSize = sizeof(shortForm);
    return shortForm;
}
