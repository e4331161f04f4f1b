// The Direct3D 9 objects of a surface: made at creation when a device exists, dropped and
// made again around every device creation, reset and teardown.
#include <cstdint>

#include "common/api_lock.h"
#include "common/direct3d9_helpers.h"
#include "core/surface_layout.h"
#include "direct3d/texture_stage.h"
#include "directdraw/process_state.h"
#include "directdraw/settings.h"
#include "directdraw/surface.h"
#include "directdraw/surface_lock.h"

namespace {

// Surface render targets and depth buffers follow only the 8-sample setting; the back buffer
// of the device follows the others as well.
d9::D3DMULTISAMPLE_TYPE surfaceMultisample()
{
    return settings.antialiasingSetting == AntialiasingSetting::msaa8x ? d9::D3DMULTISAMPLE_8_SAMPLES
                                                                        : d9::D3DMULTISAMPLE_NONE;
}

void putLittleEndian(BYTE *at, DWORD value)
{
    at[0] = BYTE(value);
    at[1] = BYTE(value >> 8);
    at[2] = BYTE(value >> 16);
    at[3] = BYTE(value >> 24);
}

// A DDS file of the surface's size, all pixels zero, from which D3DX makes the textures: 32-bit
// with alpha, or the surface's block-compressed format. Its format decides the textures'.
BYTE *buildDdsImage(const DDSURFACEDESC2 &desc, DWORD imageBytes)
{
    BYTE *image = static_cast<BYTE *>(
        VirtualAlloc(nullptr, imageBytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (!image)
        return nullptr;
    const DWORD fourCC = desc.ddpfPixelFormat.dwFourCC;
    const bool blockCompressed = fourCC != 0;
    putLittleEndian(image + 0, makeFourCC('D', 'D', 'S', ' '));
    putLittleEndian(image + 4, 124);
    putLittleEndian(image + 8, 0x00001007);
    // The header has room for the low 16 bits of each dimension only.
    image[12] = BYTE(desc.dwHeight);
    image[13] = BYTE(desc.dwHeight >> 8);
    image[16] = BYTE(desc.dwWidth);
    image[17] = BYTE(desc.dwWidth >> 8);
    putLittleEndian(image + 76, 32);
    if (blockCompressed) {
        putLittleEndian(image + 80, DDPF_FOURCC);
        putLittleEndian(image + 84, fourCC);
        putLittleEndian(image + 108, DDSCAPS_TEXTURE);
    } else {
        putLittleEndian(image + 80, DDPF_RGB | DDPF_ALPHAPIXELS);
        putLittleEndian(image + 88, 32);
        putLittleEndian(image + 92, 0x00FF0000);
        putLittleEndian(image + 96, 0x0000FF00);
        putLittleEndian(image + 100, 0x000000FF);
        putLittleEndian(image + 104, 0xFF000000);
        putLittleEndian(image + 108, DDSCAPS_TEXTURE | DDSCAPS_ALPHA);
    }
    return image;
}

} // namespace

void SurfaceObject::createResources(bool atCreation)
{
    const DWORD caps = surfaceDesc.ddsCaps.dwCaps;
    if (!deviceRecord.direct3DDevice9 || !(caps & (DDSCAPS_TEXTURE | DDSCAPS_3DDEVICE | DDSCAPS_ZBUFFER)))
        return;
    const DWORD width = surfaceDesc.dwWidth, height = surfaceDesc.dwHeight;
    const d9::D3DMULTISAMPLE_TYPE multisample = surfaceMultisample();

    if (caps & DDSCAPS_ZBUFFER) {
        DWORD format = surfaceDesc.ddpfPixelFormat.dwZBufferBitDepth == 16 ? formatD16 : formatD24S8;
        deviceRecord.direct3DDevice9->CreateDepthStencilSurface(width, height, d9::D3DFORMAT(format), multisample,
                                                   0, FALSE, &renderTarget, nullptr);
        depthFourCC = format;
        if (atCreation)
            d3dFormat = format;
        return;
    }
    depthFourCC = 0;

    auto layout = surfaceLayout(width, height, surfaceDesc.ddpfPixelFormat.dwRGBBitCount,
                                surfaceDesc.ddpfPixelFormat.dwFourCC);
    if (!layout)
        return;
    BYTE *image = buildDdsImage(surfaceDesc, layout->imageBytes);
    if (!image)
        return;
    if (caps & DDSCAPS_TEXTURE) {
        UINT mipLevels = (surfaceDesc.dwFlags & DDSD_MIPMAPCOUNT) ? surfaceDesc.dwMipMapCount : 1;
        d9::D3DXCreateTextureFromFileInMemoryEx(
            deviceRecord.direct3DDevice9, image, layout->imageBytes, width, height, mipLevels, 0,
            d9::D3DFMT_UNKNOWN, d9::D3DPOOL_SYSTEMMEM, D3DX_FILTER_NONE, D3DX_FILTER_NONE, 0,
            nullptr, nullptr, &sysmemTexture);
        // A texture the game means to draw into must be a render target of Direct3D 9. D3DX
        // picks another format for one that cannot be a target, which the uploads from the
        // system-memory texture could not fill: such a format makes a plain texture.
        if (caps & DDSCAPS_3DDEVICE) {
            d9::D3DXCreateTextureFromFileInMemoryEx(
                deviceRecord.direct3DDevice9, image, layout->imageBytes, width, height, mipLevels,
                D3DUSAGE_RENDERTARGET, d9::D3DFMT_UNKNOWN, d9::D3DPOOL_DEFAULT, D3DX_FILTER_NONE,
                D3DX_FILTER_NONE, 0, nullptr, nullptr, &texture);
            d9::D3DSURFACE_DESC made = {}, wanted = {};
            if (texture && (!sysmemTexture || FAILED(texture->GetLevelDesc(0, &made)) ||
                            FAILED(sysmemTexture->GetLevelDesc(0, &wanted)) ||
                            made.Format != wanted.Format))
                releaseAndClear(texture);
        }
        if (!texture)
            d9::D3DXCreateTextureFromFileInMemoryEx(
                deviceRecord.direct3DDevice9, image, layout->imageBytes, width, height, mipLevels, 0,
                d9::D3DFMT_UNKNOWN, d9::D3DPOOL_DEFAULT, D3DX_FILTER_NONE, D3DX_FILTER_NONE, 0,
                nullptr, nullptr, &texture);
    } else {
        deviceRecord.direct3DDevice9->CreateRenderTarget(width, height, d9::D3DFMT_A8R8G8B8, multisample, 0,
                                            FALSE, &renderTarget, nullptr);
        deviceRecord.direct3DDevice9->CreateOffscreenPlainSurface(width, height, d9::D3DFMT_A8R8G8B8,
                                                     d9::D3DPOOL_SYSTEMMEM, &sysmemSurface, nullptr);
        deviceRecord.direct3DDevice9->CreateRenderTarget(width, height, d9::D3DFMT_R5G6B5, multisample, 0,
                                            FALSE, &renderTarget565, nullptr);
        deviceRecord.direct3DDevice9->CreateOffscreenPlainSurface(width, height, d9::D3DFMT_R5G6B5,
                                                     d9::D3DPOOL_SYSTEMMEM, &sysmem565, nullptr);
        if (multisamplingChosen(settings.antialiasingSetting)) {
            deviceRecord.direct3DDevice9->CreateRenderTarget(width, height, d9::D3DFMT_A8R8G8B8,
                                                d9::D3DMULTISAMPLE_NONE, 0, FALSE, &resolveTarget,
                                                nullptr);
            deviceRecord.direct3DDevice9->CreateRenderTarget(width, height, d9::D3DFMT_R5G6B5,
                                                d9::D3DMULTISAMPLE_NONE, 0, FALSE,
                                                &resolveTarget565, nullptr);
        }
        d9::D3DXCreateTextureFromFileInMemoryEx(
            deviceRecord.direct3DDevice9, image, layout->imageBytes, width, height, 1, D3DUSAGE_RENDERTARGET,
            d9::D3DFMT_UNKNOWN, d9::D3DPOOL_DEFAULT, D3DX_FILTER_NONE, D3DX_FILTER_NONE, 0,
            nullptr, nullptr, &texture);
    }
    VirtualFree(image, 0, MEM_RELEASE);
}

void SurfaceObject::releaseResources()
{
    // No stage may go on showing a texture released here.
    forgetStageTexturesOf(this, false);
    releaseAndClear(renderTarget);
    releaseAndClear(sysmemSurface);
    releaseAndClear(resolveTarget);
    releaseAndClear(renderTarget565);
    releaseAndClear(sysmem565);
    releaseAndClear(resolveTarget565);
    releaseAndClear(texture);
    releaseAndClear(sysmemTexture);
    // The staging copy went with them; pixelMemory holds the pixels for the re-upload.
    stagingAhead = 0;
    blitsUnconverted = 0;
}

void SurfaceObject::recreateResources()
{
    const DWORD caps = surfaceDesc.ddsCaps.dwCaps;
    if (!(caps & (DDSCAPS_TEXTURE | DDSCAPS_3DDEVICE | DDSCAPS_ZBUFFER)))
        return;
    createResources(false);
    if (!(caps & (DDSCAPS_TEXTURE | DDSCAPS_3DDEVICE)) || (caps & DDSCAPS_ZBUFFER))
        return;
    // The new render target is empty: Lock must not read it back over the pixels.
    gpuWritten = 0;
    lockUnderApiLock(SurfaceForm::surface4, nullptr, &surfaceDesc, 0);
    // Every page counts as changed, so that Unlock uploads all of it.
    markEveryPixelChanged(*this);
    unlockUnderApiLock(SurfaceForm::surface4);
    gpuWritten = 0;
    InterlockedExchange(&deviceRecord.presentPending, 0);
}
