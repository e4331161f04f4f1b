/*
 * Builds capability records and pixel formats from constants and tables, without querying a
 * graphics device. Two builders, one for version 7 and one for the older layout, share the
 * primitive capabilities, and thin functions pass them the masks, light counts and depth bits that
 * differ. The descriptions for the smaller old layouts are built at full size and then zeroed past
 * their end. writeDeviceCaps copies a finished record out, bounded by the caller's size. No state
 * is kept between calls, so the functions can be called in any order.
 */
#include "direct3d/device_caps.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

static_assert(sizeof(D3DDEVICEDESC7) == 236, "the version-7 description is copied whole");
static_assert(sizeof(D3DPRIMCAPS) == 56, "primitive capabilities carry their size");
static_assert(sizeof(DDPIXELFORMAT) == 32, "pixel formats carry their size");
static_assert(sizeof(D3DDEVICEDESC) == deviceDescriptionSize3, "the largest layout is the platform's");
// The memsets that cut a description down, and the partial copies in writeDeviceCaps, rely on
// this: the first 172 or 204 bytes of the full record must be the older layout itself.
static_assert(offsetof(D3DDEVICEDESC, dwMinTextureWidth) == deviceDescriptionSize1 &&
                  offsetof(D3DDEVICEDESC, dwMaxTextureRepeat) == deviceDescriptionSize2,
              "the earlier layouts are beginnings of the largest");

namespace {

constexpr DWORD lightCapsDirectionalAndPositional = 0x18;

// Every operation the stage shaders draw. The two bump-mapping operations are left out: no
// bump-map texture format is offered, and the shaders read each stage's texel once at its
// own coordinates, without the matrix that would move the next stage's.
constexpr DWORD drawnTextureOps =
    0xFFFFFF & ~DWORD(D3DTEXOPCAPS_BUMPENVMAP | D3DTEXOPCAPS_BUMPENVMAPLUMINANCE);
static_assert(drawnTextureOps == 0x9FFFFF, "DISABLE to MODULATEINVCOLOR_ADDALPHA, DOTPRODUCT3");

// Copies the bit pattern instead of converting the number, so a constant reaches the float field
// exactly. The two guard-band patterns, 0xDD5E0B6B and 0x5D5E0B6B, differ only in the top bit, the
// sign, which makes the band symmetric about zero.
float floatFromBits(uint32_t bits)
{
    float value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

// The masks that differ between descriptions. Callers fill them with unnamed brace lists, so
// reordering these fields would silently swap the masks.
struct PrimitiveCaps {
    DWORD rasterCaps, textureCaps, textureFilterCaps;
};

D3DPRIMCAPS primitiveCaps(const PrimitiveCaps &varying)
{
    // Fields not assigned below, such as the stipple sizes, stay zero.
    D3DPRIMCAPS caps = {};
    caps.dwSize = sizeof caps;
    caps.dwMiscCaps = 0x70;
    caps.dwRasterCaps = varying.rasterCaps;
    caps.dwZCmpCaps = 0xFF;
    caps.dwSrcBlendCaps = 0x1FFF;
    caps.dwDestBlendCaps = 0x1FFF;
    caps.dwAlphaCmpCaps = 0xFF;
    caps.dwShadeCaps = 0x15AAA;
    caps.dwTextureCaps = varying.textureCaps;
    caps.dwTextureFilterCaps = varying.textureFilterCaps;
    caps.dwTextureBlendCaps = 0x1FFF;
    caps.dwTextureAddressCaps = 0xF;
    return caps;
}

// Lines and triangles take separate masks here, whereas the older builder gives both the same.
// This structure has no dwSize of its own; only the nested primitive records carry one.
D3DDEVICEDESC7 description7(const PrimitiveCaps &lineCaps, const PrimitiveCaps &triangleCaps)
{
    D3DDEVICEDESC7 desc = {};
    desc.dwDevCaps = 0xB1FF1;
    desc.dpcLineCaps = primitiveCaps(lineCaps);
    desc.dpcTriCaps = primitiveCaps(triangleCaps);
    desc.dwDeviceRenderBitDepth = DDBD_8 | DDBD_16 | DDBD_32;
    desc.dwDeviceZBufferBitDepth = DDBD_16 | DDBD_24;
    desc.dwMinTextureWidth = desc.dwMinTextureHeight = 1;
    desc.dwMaxTextureWidth = desc.dwMaxTextureHeight = 2048;
    desc.dwMaxTextureRepeat = desc.dwMaxTextureAspectRatio = 2048;
    desc.dwMaxAnisotropy = 16;
    desc.dvGuardBandLeft = desc.dvGuardBandTop = floatFromBits(0xDD5E0B6B);
    desc.dvGuardBandRight = desc.dvGuardBandBottom = floatFromBits(0x5D5E0B6B);
    desc.dwStencilCaps = 0xFF;
    desc.dwTextureOpCaps = drawnTextureOps;
    desc.wMaxTextureBlendStages = desc.wMaxSimultaneousTextures = 8;
    desc.dwMaxActiveLights = 8;
    desc.dvMaxVertexW = floatFromBits(0x501502F9);
    desc.deviceGUID = IID_IDirect3DTnLHalDevice;
    desc.wMaxUserClipPlanes = 6;
    desc.wMaxVertexBlendMatrices = 4;
    desc.dwVertexProcessingCaps = lightCapsDirectionalAndPositional;
    return desc;
}

// A record describes a format either by bit count and channel masks or by its four-character code;
// the fields of the other kind are zero.
struct PixelFormatRecord {
    DWORD flags;
    DWORD fourCC;
    DWORD bitCount;
    DWORD red, green, blue, alpha;
};

// The array reference accepts only four characters plus the terminator. The first character lands
// in the lowest byte, so "DXT1" becomes 0x31545844. The BYTE casts keep a negative char from
// spreading its sign into the higher bytes.
constexpr DWORD fourCC(const char (&code)[5])
{
    return DWORD(BYTE(code[0])) | DWORD(BYTE(code[1])) << 8 | DWORD(BYTE(code[2])) << 16 |
           DWORD(BYTE(code[3])) << 24;
}

// The order matters: enumerateUncompressedTextureFormats offers the first six entries by position,
// so an uncompressed format added after them would be missed and a compressed one placed among
// them would be offered.
constexpr PixelFormatRecord textureFormats[textureFormatCount] = {
    {DDPF_RGB, 0, 16, 0xF800, 0x07E0, 0x001F, 0},
    {DDPF_RGB, 0, 16, 0x7C00, 0x03E0, 0x001F, 0},
    {DDPF_RGB | DDPF_ALPHAPIXELS, 0, 16, 0x7C00, 0x03E0, 0x001F, 0x8000},
    {DDPF_RGB | DDPF_ALPHAPIXELS, 0, 16, 0x0F00, 0x00F0, 0x000F, 0xF000},
    {DDPF_RGB, 0, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0},
    {DDPF_RGB | DDPF_ALPHAPIXELS, 0, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
    {DDPF_FOURCC, fourCC("DXT1"), 0, 0, 0, 0, 0},
    {DDPF_FOURCC, fourCC("DXT2"), 0, 0, 0, 0, 0},
    {DDPF_FOURCC, fourCC("DXT3"), 0, 0, 0, 0, 0},
    {DDPF_FOURCC, fourCC("DXT4"), 0, 0, 0, 0, 0},
    {DDPF_FOURCC, fourCC("DXT5"), 0, 0, 0, 0, 0},
};

// depthBits is the whole size of a pixel, stencil included: the second format has 32 bits, of
// which 0xFFFFFF00 leaves 24 for depth and 0xFF leaves 8 for stencil.
struct DepthFormatRecord {
    DWORD depthBits, stencilBits, depthMask, stencilMask;
};

constexpr DepthFormatRecord depthFormats[depthFormatCount] = {
    {16, 0, 0xFFFF, 0},
    {32, 8, 0xFFFFFF00, 0xFF},
};

// Any version other than 2 or 3 gets the smallest layout, 172 bytes.
DWORD descriptionSizeFor(DWORD direct3DVersion)
{
    switch (direct3DVersion) {
    case 2: return deviceDescriptionSize2;
    case 3: return deviceDescriptionSize3;
    default: return deviceDescriptionSize1;
    }
}

// `size` only sets dwSize; it does not limit what is filled in. Fields past a smaller layout still
// receive values, so a caller that needs them empty must clear them afterwards.
D3DDEVICEDESC description(DWORD size, const PrimitiveCaps &primitive, DWORD lightCount,
                          DWORD depthBitDepths)
{
    D3DDEVICEDESC desc = {};
    desc.dwSize = size;
    desc.dwFlags = 0x7FF;
    desc.dcmColorModel = D3DCOLOR_RGB;
    desc.dwDevCaps = 0x1FF1;
    desc.dtcTransformCaps.dwSize = sizeof desc.dtcTransformCaps;
    desc.bClipping = FALSE;
    desc.dlcLightingCaps.dwSize = sizeof desc.dlcLightingCaps;
    desc.dlcLightingCaps.dwCaps = D3DLIGHTCAPS_POINT | D3DLIGHTCAPS_SPOT | D3DLIGHTCAPS_DIRECTIONAL;
    desc.dlcLightingCaps.dwLightingModel = D3DLIGHTINGMODEL_RGB;
    desc.dlcLightingCaps.dwNumLights = lightCount;
    desc.dpcLineCaps = primitiveCaps(primitive);
    desc.dpcTriCaps = primitiveCaps(primitive);
    desc.dwDeviceRenderBitDepth = DDBD_8 | DDBD_16 | DDBD_32;
    desc.dwDeviceZBufferBitDepth = depthBitDepths;
    desc.dwMaxVertexCount = 0xFFFF;
    desc.dwMinTextureWidth = desc.dwMinTextureHeight = 1;
    desc.dwMaxTextureWidth = desc.dwMaxTextureHeight = 2048;
    desc.dwMaxTextureRepeat = desc.dwMaxTextureAspectRatio = 2048;
    desc.dvGuardBandLeft = desc.dvGuardBandTop = floatFromBits(0xDD5E0B6B);
    desc.dvGuardBandRight = desc.dvGuardBandBottom = floatFromBits(0x5D5E0B6B);
    desc.dwStencilCaps = 0xFF;
    desc.dwTextureOpCaps = drawnTextureOps;
    desc.wMaxTextureBlendStages = desc.wMaxSimultaneousTextures = 8;
    return desc;
}

} // namespace

D3DDEVICEDESC filledDeviceDescription(DWORD direct3DVersion)
{
    // Only version 3 is offered 24-bit depth; the others are told of 16-bit alone.
    const DWORD depths = direct3DVersion == 3 ? DDBD_16 | DDBD_24 : DDBD_16;
    return description(descriptionSizeFor(direct3DVersion), {0x110180, 0xD, 0x700073F}, 8, depths);
}

D3DDEVICEDESC emptyDeviceDescription(DWORD direct3DVersion)
{
    D3DDEVICEDESC desc = {};
    desc.dwSize = descriptionSizeFor(direct3DVersion);
    return desc;
}

D3DDEVICEDESC deviceCapsDescription3()
{
    D3DDEVICEDESC desc = description(deviceDescriptionSize3, {0x100, 0x5, 0x3F}, 8, DDBD_16 | DDBD_24);
    // The shared builder leaves this field zero, so it is set here, in the one old-layout
    // description that reports anisotropy.
    desc.dwMaxAnisotropy = 16;
    return desc;
}

D3DDEVICEDESC deviceCapsDescription2()
{
    D3DDEVICEDESC desc = description(deviceDescriptionSize2, {0x100, 0x5, 0x3F}, 8, DDBD_16);
    // Replaces the builder's 2048. These two fields lie before byte 204, so the clearing below,
    // which covers bytes 204 to 251, leaves them in place.
    desc.dwMaxTextureWidth = desc.dwMaxTextureHeight = 256;
    // Nothing past the DirectX 5 layout carries values.
    memset(reinterpret_cast<BYTE *>(&desc) + deviceDescriptionSize2, 0,
           sizeof desc - deviceDescriptionSize2);
    return desc;
}

// `size` must not exceed sizeof(D3DDEVICEDESC), since that is all the local copies hold. The
// emulation record is optional, and both sizes are checked before either record is touched.
HRESULT writeDeviceCaps(const D3DDEVICEDESC &description, DWORD size, D3DDEVICEDESC *hardware,
                        D3DDEVICEDESC *emulation)
{
    if (!hardware)
        return E_INVALIDARG;
    // Games built with older headers pass the smaller layouts: a record is written only as
    // far as its own dwSize says.
    if (hardware->dwSize < deviceDescriptionSize1 ||
        (emulation && emulation->dwSize < deviceDescriptionSize1))
        return DDERR_INVALIDPARAMS;
    // The smaller size wins: a caller's 252 with a `size` of 172 gives 172 bytes, and a caller's
    // 180 with a `size` of 204 gives 180. Bytes of the caller's record past that stay as they
    // were.
    const DWORD hardwareBytes = hardware->dwSize < size ? hardware->dwSize : size;
    D3DDEVICEDESC answer = description;
    // The caller's dwSize is overwritten with the number of bytes written, so a record reused for
    // a second call is limited to that size.
    answer.dwSize = hardwareBytes;
    memcpy(hardware, &answer, hardwareBytes);
    if (emulation) {
        const DWORD emulationBytes = emulation->dwSize < size ? emulation->dwSize : size;
        D3DDEVICEDESC empty = {};
        empty.dwSize = emulationBytes;
        memcpy(emulation, &empty, emulationBytes);
    }
    return DD_OK;
}

D3DDEVICEDESC foundDeviceDescription()
{
    // Unlike deviceCapsDescription1, this reports no lights and uses the raster mask of the
    // enumerated descriptions.
    D3DDEVICEDESC desc = description(deviceDescriptionSize1, {0x110180, 0x5, 0x3F}, 0, DDBD_16);
    // Only the DirectX 3 layout is written: nothing past it may carry values.
    memset(reinterpret_cast<BYTE *>(&desc) + deviceDescriptionSize1, 0,
           sizeof desc - deviceDescriptionSize1);
    return desc;
}

D3DDEVICEDESC deviceCapsDescription1()
{
    D3DDEVICEDESC desc = description(deviceDescriptionSize1, {0x100, 0x5, 0x3F}, 8, DDBD_16);
    // Clears bytes 172 to 251, which include the texture size limits the builder has just filled
    // in.
    memset(reinterpret_cast<BYTE *>(&desc) + deviceDescriptionSize1, 0,
           sizeof desc - deviceDescriptionSize1);
    return desc;
}

// Lines carry the raster bits 0x20010 that triangles lack; their texture and filter masks are
// equal.
D3DDEVICEDESC7 deviceCapsDescription7()
{
    return description7({0x330190, 0x805, 0x3F}, {0x310180, 0x805, 0x3F});
}

// Against deviceCapsDescription7, the texture mask lacks 0x800, the filter mask is 0x700073F
// instead of 0x3F, and triangles get the same raster mask as lines.
D3DDEVICEDESC7 enumeratedDeviceDescription7()
{
    return description7({0x330190, 0x5, 0x700073F}, {0x330190, 0x5, 0x700073F});
}

// An index past the table gives an all-zero record, recognisable by its dwSize of 0.
DDPIXELFORMAT textureFormat(unsigned index)
{
    DDPIXELFORMAT format = {};
    if (index >= textureFormatCount)
        return format;
    const PixelFormatRecord &record = textureFormats[index];
    format.dwSize = sizeof format;
    format.dwFlags = record.flags;
    format.dwFourCC = record.fourCC;
    format.dwRGBBitCount = record.bitCount;
    format.dwRBitMask = record.red;
    format.dwGBitMask = record.green;
    format.dwBBitMask = record.blue;
    format.dwRGBAlphaBitMask = record.alpha;
    return format;
}

HRESULT enumerateUncompressedTextureFormats(LPD3DENUMTEXTUREFORMATSCALLBACK callback, void *context)
{
    // Must match the run of uncompressed entries at the head of textureFormats.
    constexpr unsigned uncompressedFormatCount = 6;
    if (!callback)
        return E_INVALIDARG;
    for (unsigned i = 0; i < uncompressedFormatCount; ++i) {
        // A record of its own each time, so that a callback that writes into it changes
        // nothing of the next.
        DDSURFACEDESC desc = {};
        desc.dwSize = sizeof desc;
        // Marks only the capabilities and the pixel format as valid; the zero width and height are
        // not part of the answer.
        desc.dwFlags = DDSD_CAPS | DDSD_PIXELFORMAT;
        desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
        desc.ddpfPixelFormat = textureFormat(i);
        // Cancelling ends the loop but still counts as success; any other answer goes on to the
        // next format.
        if (callback(&desc, context) == D3DENUMRET_CANCEL)
            break;
    }
    return DD_OK;
}

// Follows textureFormat: an index of 2 or more gives an all-zero record.
DDPIXELFORMAT depthFormat(unsigned index)
{
    DDPIXELFORMAT format = {};
    if (index >= depthFormatCount)
        return format;
    const DepthFormatRecord &record = depthFormats[index];
    format.dwSize = sizeof format;
    format.dwFlags = DDPF_ZBUFFER;
    format.dwZBufferBitDepth = record.depthBits;
    format.dwStencilBitDepth = record.stencilBits;
    format.dwZBitMask = record.depthMask;
    format.dwStencilBitMask = record.stencilMask;
    return format;
}
