/*
 * Lets a test put depth on the device, lock the Z buffer and compare what came back. SetUp fills
 * global device records and caches, so TearDown has to empty them again before the base fixture's
 * own. A test calls makeTargetWithZBuffer first, since the clearing and read-back helpers work on
 * the zBuffer it sets. clearDepth and drawRectangle then write on the device, gpuWritten marks the
 * pixels in memory as stale, and the next lock4 reads the depth back for depthAt to decode. The
 * helpers assert inside void functions, so a caller has to check HasFatalFailure before going on.
 */
#pragma once
// What the depth tests share: the Lock tests' device with what SetDisplayMode prepares for
// the depth road (the depth-texture format, the half-size read-back surfaces, the
// pass-through shader), a render target with a Z buffer attached and bound as the device
// code binds them, depth pixels read and written at a Z buffer's own size, and draws at a
// known depth.
#include "surface_lock_support.h"

#include <cstdint>

#include "direct3d/device_state.h"
#include "direct3d/draw_batch.h"
#include "direct3d/pixel_shader.h"
#include "directdraw/device_lifecycle.h"

namespace depthtest {

using namespace locktest;

// Depth sits in the low bits and stencil in the top byte: 32 bits with 8 of stencil give the masks
// 0xFFFFFF and 0xFF000000.
inline DDSURFACEDESC2 zBufferDesc(DWORD width, DWORD height, DWORD bits, DWORD stencilBits)
{
    DDSURFACEDESC2 desc = sizedDescriptor(DDSCAPS_ZBUFFER, width, height);
    desc.dwFlags |= DDSD_PIXELFORMAT;
    desc.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
    desc.ddpfPixelFormat.dwFlags = DDPF_ZBUFFER | (stencilBits ? DDPF_STENCILBUFFER : 0);
    desc.ddpfPixelFormat.dwZBufferBitDepth = bits;
    desc.ddpfPixelFormat.dwStencilBitDepth = stencilBits;
    desc.ddpfPixelFormat.dwZBitMask = bits == 16 ? 0xFFFF : 0xFFFFFF;
    desc.ddpfPixelFormat.dwStencilBitMask = stencilBits ? 0xFF000000 : 0;
    return desc;
}

// A Z buffer's pixel: the 16-bit value, or the low 24 bits of a wider one.
inline DWORD depthAt(const BYTE *pixels, DWORD bytes, size_t index)
{
    // Reading byte by byte works for three-byte pixels at odd addresses and leaves a fourth byte,
    // the stencil, out of the result.
    const BYTE *p = pixels + index * bytes;
    if (bytes == 2)
        return DWORD(p[0]) | DWORD(p[1]) << 8;
    return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16;
}

// The inverse of depthAt, low byte first: 0x1234 at index 3 of a 16-bit buffer puts 0x34 in byte 6
// and 0x12 in byte 7. A four-byte pixel gets a zero stencil byte.
inline void putDepth(BYTE *pixels, DWORD bytes, size_t index, DWORD value)
{
    BYTE *p = pixels + index * bytes;
    p[0] = BYTE(value);
    p[1] = BYTE(value >> 8);
    if (bytes > 2)
        p[2] = BYTE(value >> 16);
    if (bytes > 3)
        p[3] = 0;
}

// The stored value of depth 1.0. Four-byte pixels still hold 24 bits of depth, so 0.5 is expected
// near 0x7FFFFF there and near 0x7FFF at 16 bits.
inline DWORD largestDepth(DWORD bytes) { return bytes == 2 ? 0xFFFF : 0xFFFFFF; }

// The member order is the layout that D3DFVF_XYZRHW with D3DFVF_DIFFUSE prescribes, and the size
// is the stride of the draw.
struct ColorVertex {
    float x, y, z, rhw;
    DWORD color;
};

class DepthFixture : public LockFixture {
protected:
    // Has to fit the half-size read-back surfaces: the 160 by 120 mode set in SetUp gives 80 by
    // 60.
    static constexpr DWORD width = 64, height = 48;

    void SetUp() override
    {
        LockFixture::SetUp();
        // A failed assertion returns only from the base SetUp, so without this check the code
        // below could use a device that was never made.
        if (HasFatalFailure())
            return;
        d9::D3DCAPS9 caps = {};
        deviceRecord.direct3DDevice9->GetDeviceCaps(&caps);
        deviceRecord.pixelShader20Available = caps.PixelShaderVersion >= D3DPS_VERSION(2, 0);
        ASSERT_TRUE(deviceRecord.pixelShader20Available);
        // As SetDisplayMode finds it: the last of the three forms the adapter offers.
        deviceRecord.depthTextureFormat = DepthTextureFormat::none;
        const DWORD forms[] = {MAKEFOURCC('D', 'F', '1', '6'), MAKEFOURCC('D', 'F', '2', '4'),
                               MAKEFOURCC('I', 'N', 'T', 'Z')};
        // The loop doesn't stop at a match, so a later form replaces an earlier one: with the
        // first and third offered, i ends on 2 and the value stored is 3.
        for (LONG i = 0; i < 3; ++i)
            if (deviceRecord.direct3D9->CheckDeviceFormat(0, d9::D3DDEVTYPE_HAL, d9::D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL,
                                             d9::D3DRTYPE_TEXTURE, d9::D3DFORMAT(forms[i])) == D3D_OK)
                deviceRecord.depthTextureFormat = DepthTextureFormat(i + 1);
        ASSERT_NE(deviceRecord.depthTextureFormat, DepthTextureFormat::none) << "no depth format readable as a texture";
        // The mode's size has to be set before the read-back surfaces are created from it.
        settings.appWidth = 160;
        settings.appHeight = 120;
        createDepthReadbackSurfaces();
        ASSERT_NE(deviceRecord.depthReadbackTarget, nullptr);
        ASSERT_NE(deviceRecord.depthReadbackCopy, nullptr);
        fillPresentationCacheEntries();
        ASSERT_NE(deviceCaches.pixelShaderCache[0].shader, nullptr);
        drawBatch.reset();
        drawBatch.fvf = 0;
        drawingState.insideScene = false;
        drawingState.shaderStateDirty = false;
    }

    void TearDown() override
    {
        // The device lets go of the test's surfaces before they are released, and
        // currentRenderTarget is cleared so that it doesn't outlive its surface.
        deviceRecord.direct3DDevice9->SetDepthStencilSurface(nullptr);
        deviceRecord.direct3DDevice9->SetRenderTarget(0, deviceBackBuffer);
        drawingState.currentRenderTarget = nullptr;
        for (auto &entry : deviceCaches.pixelShaderCache) {
            if (entry.shader)
                entry.shader->Release();
            // Emptying the entry keeps a later test from using or releasing the same shader again.
            entry = {};
        }
        if (deviceCaches.presentationDeclaration)
            deviceCaches.presentationDeclaration->Release();
        deviceCaches.presentationDeclaration = nullptr;
        if (deviceRecord.depthReadbackTarget)
            deviceRecord.depthReadbackTarget->Release();
        if (deviceRecord.depthReadbackCopy)
            deviceRecord.depthReadbackCopy->Release();
        deviceRecord.depthReadbackTarget = deviceRecord.depthReadbackCopy = nullptr;
        deviceRecord.depthTextureFormat = DepthTextureFormat::none;
        deviceRecord.pixelShader20Available = false;
        deviceRecord.useReferenceDevice = false;
        LockFixture::TearDown();
    }

    // A render target with the Z buffer attached, bound as the device code binds them.
    void makeTargetWithZBuffer(DWORD bits, DWORD stencilBits)
    {
        target = make(withFormat(sizedDescriptor(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE, width, height), formatA8R8G8B8));
        ASSERT_NE(target, nullptr);
        ASSERT_NE(target->renderTarget, nullptr);
        zBuffer = make(zBufferDesc(width, height, bits, stencilBits));
        ASSERT_NE(zBuffer, nullptr);
        ASSERT_NE(zBuffer->renderTarget, nullptr);
        ASSERT_EQ(static_cast<IDirectDrawSurface7 *>(target)->AddAttachedSurface(
                      static_cast<IDirectDrawSurface7 *>(zBuffer)),
                  DD_OK);
        ASSERT_EQ(target->zBuffer, zBuffer);
        bind();
    }

    void bind()
    {
        // Setting the target also resets the viewport to its full size, so a test that wants its
        // own viewport sets it after this.
        ASSERT_EQ(deviceRecord.direct3DDevice9->SetRenderTarget(0, target->renderTarget), D3D_OK);
        ASSERT_EQ(deviceRecord.direct3DDevice9->SetDepthStencilSurface(zBuffer->renderTarget), D3D_OK);
        // Keeps the recorded target in step with the one on the device.
        drawingState.currentRenderTarget = target;
    }

    d9::IDirect3DSurface9 *deviceDepth()
    {
        // The getter adds a reference, which is given back at once. The result is meant for
        // comparing pointers and stays valid only while something else, such as the device's
        // binding, holds the surface.
        d9::IDirect3DSurface9 *depth = nullptr;
        deviceRecord.direct3DDevice9->GetDepthStencilSurface(&depth);
        if (depth)
            depth->Release();
        return depth;
    }

    // The device's depth over a rectangle, as a device draw would leave it.
    void clearDepth(const RECT &rect, float z)
    {
        const d9::D3DRECT area = {rect.left, rect.top, rect.right, rect.bottom};
        ASSERT_EQ(deviceRecord.direct3DDevice9->Clear(1, &area, D3DCLEAR_ZBUFFER, 0, z, 0), D3D_OK);
        // The clear goes straight to the device, past the surface object, so the flag is set by
        // hand; without it the next lock would have no reason to read back.
        zBuffer->gpuWritten = 1;
    }

    // A flat-coloured rectangle at depth z, through the fixed function, covering exactly
    // the pixels of rect.
    void drawRectangle(const RECT &rect, float z, DWORD color, DWORD zFunc, BOOL zWrite)
    {
        d9::IDirect3DDevice9 *device = deviceRecord.direct3DDevice9;
        // No shader means the fixed function draws. The states set here stay set afterwards, and
        // gpuWritten is left alone, so a caller relies on an earlier clearDepth to have set it.
        device->SetPixelShader(nullptr);
        device->SetRenderState(d9::D3DRS_ZENABLE, d9::D3DZB_TRUE);
        device->SetRenderState(d9::D3DRS_ZFUNC, zFunc);
        device->SetRenderState(d9::D3DRS_ZWRITEENABLE, zWrite);
        device->SetRenderState(d9::D3DRS_COLORWRITEENABLE, 0xF);
        device->SetRenderState(d9::D3DRS_LIGHTING, FALSE);
        device->SetRenderState(d9::D3DRS_CULLMODE, d9::D3DCULL_NONE);
        device->SetTexture(0, nullptr);
        device->SetTextureStageState(0, d9::D3DTSS_COLOROP, d9::D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, d9::D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        device->SetTextureStageState(0, d9::D3DTSS_ALPHAOP, d9::D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, d9::D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
        device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
        // Direct3D 9 puts pixel centres at whole coordinates, so edges move by half a pixel: left
        // 32 and right 64 become 31.5 and 63.5, covering columns 32 to 63.
        const float l = float(rect.left) - 0.5f, r = float(rect.right) - 0.5f;
        const float t = float(rect.top) - 0.5f, b = float(rect.bottom) - 0.5f;
        // Strip order, two triangles sharing the diagonal. Pretransformed vertices carry z to the
        // depth buffer without a projection.
        const ColorVertex quad[4] = {{l, t, z, 1, color}, {r, t, z, 1, color}, {l, b, z, 1, color}, {r, b, z, 1, color}};
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        ASSERT_EQ(device->DrawPrimitiveUP(d9::D3DPT_TRIANGLESTRIP, 2, quad, sizeof(ColorVertex)), D3D_OK);
        device->EndScene();
    }

    void clearColor(DWORD color)
    {
        // Only the target flag is given, so the depth and stencil arguments have no effect and the
        // Z buffer keeps its contents.
        ASSERT_EQ(deviceRecord.direct3DDevice9->Clear(0, nullptr, D3DCLEAR_TARGET, color, 1.0f, 0), D3D_OK);
    }

    // The first read-back makes the depth texture, which starts cleared.
    void turnIntoDepthTexture()
    {
        // Forces a read-back even when nothing was drawn. Depth from before this call is not kept,
        // so tests put theirs in afterwards.
        zBuffer->gpuWritten = 1;
        lock4(zBuffer);
        unlock4(zBuffer);
        ASSERT_NE(zBuffer->texture, nullptr);
    }

    // Both are null until makeTargetWithZBuffer runs, and each further call points them at a new
    // pair.
    SurfaceObject *target = nullptr;
    SurfaceObject *zBuffer = nullptr;
};

struct DepthForm {
    const char *name;
    DWORD bits;
    DWORD stencilBits;
};

// Covers pixels of two, three and four bytes, the last both with and without stencil.
inline const DepthForm depthForms[] = {
    {"16-bit", 16, 0},
    {"24-bit", 24, 0},
    {"32-bit with 8 stencil bits", 32, 8},
    {"32-bit without stencil", 32, 0},
};

inline std::string depthCaseName(const DepthForm &form, const char *what)
{
    return std::string(form.name) + ", " + what;
}

} // namespace depthtest
