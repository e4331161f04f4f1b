// Depth between a Z buffer's pixelMemory and the device. The GPU's depth cannot be read or
// written by the CPU, so Lock draws the Z buffer (as a depth texture) into a half-size float
// target and spreads each value over a 2 x 2 block, and Unlock draws depth-only triangles,
// one per run of nearly equal values.
#include "common/direct3d9_helpers.h"
#include "directdraw/surface_depth.h"

#include <cstdint>

#include "direct3d/device_state.h"
#include "direct3d/draw_batch.h"
#include "direct3d/pixel_shader.h"
#include "directdraw/process_state.h"
#include "directdraw/settings.h"
#include "directdraw/surface.h"
#include "directdraw/surface_lock.h"
#include "directdraw/surface_upload.h"

namespace {

constexpr DWORD depthVertexFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;

struct DepthVertex {
    float x, y, z, rhw;
    DWORD diffuse, specular;
    float u, v;
};
static_assert(sizeof(DepthVertex) == 32, "the depth vertices are 32 bytes apart");

// Values this close to a run's first value join the run.
constexpr DWORD runTolerance = 50;

// Bytes of one depth pixel, or 0 for a depth the layout does not describe (a pixel of fewer
// bytes than the three the 24-bit form needs would be read and written past its end).
DWORD depthPixelBytes(const SurfaceObject &zBuffer)
{
    switch (zBuffer.surfaceDesc.ddpfPixelFormat.dwZBufferBitDepth) {
    case 16:
        return 2;
    case 24:
        return 3;
    case 32:
        return 4;
    default:
        return 0;
    }
}

// The largest depth value a pixel holds: 16 bits in a 2-byte pixel, 24 in the low bytes of
// a wider one (a 4-byte pixel carries the stencil byte on top). Read-back and write-back
// share this scale, so that depth the game leaves alone survives a round trip.
float largestDepthValue(DWORD pixelBytes)
{
    return pixelBytes == 2 ? 65535.0f : 16777215.0f;
}

// Whether the descriptor's pixels lie inside the memory the surface owns.
bool depthPixelsFit(const SurfaceObject &zBuffer, DWORD pixelBytes)
{
    const std::uint64_t bytes = std::uint64_t(zBuffer.surfaceDesc.dwWidth) *
                                zBuffer.surfaceDesc.dwHeight * pixelBytes;
    return pixelBytes != 0 && zBuffer.pixelMemory && bytes <= zBuffer.pixelMemoryBytes;
}

DWORD readDepthPixel(const BYTE *pixel, DWORD pixelBytes)
{
    if (pixelBytes == 2)
        return DWORD(pixel[0]) | DWORD(pixel[1]) << 8;
    return DWORD(pixel[0]) | DWORD(pixel[1]) << 8 | DWORD(pixel[2]) << 16;
}

void writeDepthPixel(BYTE *pixel, DWORD pixelBytes, DWORD value)
{
    pixel[0] = BYTE(value);
    pixel[1] = BYTE(value >> 8);
    if (pixelBytes == 2)
        return;
    pixel[2] = BYTE(value >> 16);
    if (pixelBytes == 4)
        pixel[3] = 0;
}

// A float of the read-back target as a depth value; anything outside 0..1 (or not a
// number) is held to the range before it is truncated.
DWORD depthFromFloat(float f, float largest)
{
    if (!(f > 0.0f))
        return 0;
    if (f >= 1.0f)
        return DWORD(largest);
    return DWORD(f * largest);
}

DWORD depthTextureFourCC()
{
    switch (deviceRecord.depthTextureFormat) {
    case DepthTextureFormat::df16:
        return MAKEFOURCC('D', 'F', '1', '6');
    case DepthTextureFormat::df24:
        return MAKEFOURCC('D', 'F', '2', '4');
    case DepthTextureFormat::intz:
        return MAKEFOURCC('I', 'N', 'T', 'Z');
    case DepthTextureFormat::none:
        break;
    }
    return 0;
}

// A depth texture has no samples of its own, so the screen's render targets give theirs up
// for good. What was drawn into them is carried over, resolved.
void stopMultisampling(d9::IDirect3DDevice9 *device)
{
    for (LONG slot = 0; slot < surfaceTable.count; ++slot) {
        SurfaceObject *surface = surfaceTable.slots[slot];
        if (!surface || !(surface->surfaceDesc.ddsCaps.dwCaps & (DDSCAPS_PRIMARYSURFACE | DDSCAPS_BACKBUFFER)))
            continue;
        const UINT width = surface->surfaceDesc.dwWidth, height = surface->surfaceDesc.dwHeight;
        const bool current = surface == drawingState.currentRenderTarget;
        d9::IDirect3DSurface9 *plain = nullptr;
        device->CreateRenderTarget(width, height, d9::D3DFMT_A8R8G8B8, d9::D3DMULTISAMPLE_NONE, 0,
                                   FALSE, &plain, nullptr);
        if (plain && surface->renderTarget)
            device->StretchRect(surface->renderTarget, nullptr, plain, nullptr, d9::D3DTEXF_NONE);
        if (current && plain)
            device->SetRenderTarget(0, plain);
        releaseAndClear(surface->renderTarget);
        surface->renderTarget = plain;
        releaseAndClear(surface->renderTarget565);
        device->CreateRenderTarget(width, height, d9::D3DFMT_R5G6B5, d9::D3DMULTISAMPLE_NONE, 0,
                                   FALSE, &surface->renderTarget565, nullptr);
    }
    settings.antialiasingSetting = AntialiasingSetting::application;
    device->SetRenderState(d9::D3DRS_MULTISAMPLEANTIALIAS, FALSE);
}

// Makes depth the device's depth surface for a scope, with a viewport over as much of it as
// the render target allows, and puts the game's depth surface and viewport back afterwards.
class DepthBinding {
public:
    DepthBinding(d9::IDirect3DDevice9 *device, d9::IDirect3DSurface9 *depth)
        : device(device), viewport(device)
    {
        device->GetDepthStencilSurface(&saved);
        if (depth != saved)
            device->SetDepthStencilSurface(depth);
        d9::D3DSURFACE_DESC depthDesc = {}, targetDesc = {};
        d9::IDirect3DSurface9 *target = nullptr;
        if (depth && SUCCEEDED(depth->GetDesc(&depthDesc)) &&
            SUCCEEDED(device->GetRenderTarget(0, &target)) && target &&
            SUCCEEDED(target->GetDesc(&targetDesc))) {
            d9::D3DVIEWPORT9 whole = {0, 0, depthDesc.Width, depthDesc.Height, 0.0f, 1.0f};
            if (targetDesc.Width < whole.Width)
                whole.Width = targetDesc.Width;
            if (targetDesc.Height < whole.Height)
                whole.Height = targetDesc.Height;
            device->SetViewport(&whole);
        }
        if (target)
            target->Release();
    }
    ~DepthBinding()
    {
        device->SetDepthStencilSurface(saved);
        if (saved)
            saved->Release();
    }
    DepthBinding(const DepthBinding &) = delete;
    DepthBinding &operator=(const DepthBinding &) = delete;

private:
    d9::IDirect3DDevice9 *device;
    SavedViewport viewport;
    d9::IDirect3DSurface9 *saved = nullptr;
};

// The first read-back of a Z buffer: its depth becomes a depth texture, whose level 0 is
// from then on the Z buffer's depth surface, for the device's draws, depth fills and the
// write-back alike. The old depth cannot be read, so the texture starts cleared to 1.0.
bool makeDepthTexture(d9::IDirect3DDevice9 *device, SurfaceObject &zBuffer, DWORD fourCC)
{
    const UINT width = zBuffer.surfaceDesc.dwWidth, height = zBuffer.surfaceDesc.dwHeight;
    if (multisamplingChosen(settings.antialiasingSetting))
        stopMultisampling(device);
    releaseAndClear(zBuffer.texture);
    d9::IDirect3DTexture9 *texture = nullptr;
    device->CreateTexture(width, height, 1, D3DUSAGE_DEPTHSTENCIL, d9::D3DFORMAT(fourCC),
                          d9::D3DPOOL_DEFAULT, &texture, nullptr);
    d9::IDirect3DSurface9 *level = nullptr;
    if (!texture || FAILED(texture->GetSurfaceLevel(0, &level)) || !level) {
        releaseAndClear(texture);
        return false;
    }
    // The game's draws keep going to this Z buffer when it is the one the device uses now;
    // a Z buffer read back while another is in use leaves the device's depth alone.
    d9::IDirect3DSurface9 *current = nullptr;
    device->GetDepthStencilSurface(&current);
    const bool inUse = current && current == zBuffer.renderTarget;
    if (current)
        current->Release();
    if (inUse)
        device->SetDepthStencilSurface(level);
    releaseAndClear(zBuffer.renderTarget);
    zBuffer.renderTarget = level;
    zBuffer.texture = texture;
    zBuffer.depthFourCC = fourCC;
    DepthBinding binding(device, level);
    device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    return true;
}

// The game's vertex input as it was: its declaration, and on top the FVF when it set one
// (which Direct3D 9 then reports besides a declaration of its own).
void restoreVertexFormat(d9::IDirect3DDevice9 *device, d9::IDirect3DVertexDeclaration9 *declaration,
                         DWORD fvf)
{
    if (declaration)
        device->SetVertexDeclaration(declaration);
    if (fvf)
        device->SetFVF(fvf);
}

constexpr d9::D3DRENDERSTATETYPE readBackRenderStates[] = {
    d9::D3DRS_ALPHATESTENABLE, d9::D3DRS_ALPHAFUNC,      d9::D3DRS_ALPHAREF,
    d9::D3DRS_ALPHABLENDENABLE, d9::D3DRS_SRCBLEND,      d9::D3DRS_DESTBLEND,
    d9::D3DRS_SRCBLENDALPHA,   d9::D3DRS_DESTBLENDALPHA, d9::D3DRS_ZENABLE,
    d9::D3DRS_ZWRITEENABLE,    d9::D3DRS_ZFUNC,          d9::D3DRS_CULLMODE,
    d9::D3DRS_FOGENABLE,       d9::D3DRS_STENCILENABLE,  d9::D3DRS_COLORWRITEENABLE,
    // A wireframe game would read back only the quad's edges.
    d9::D3DRS_FILLMODE,
};
constexpr DWORD readBackRenderValues[] = {
    FALSE, d9::D3DCMP_GREATER, 0, FALSE, d9::D3DBLEND_SRCALPHA, d9::D3DBLEND_INVSRCALPHA,
    d9::D3DBLEND_SRCALPHA, d9::D3DBLEND_INVSRCALPHA, d9::D3DZB_FALSE, FALSE, d9::D3DCMP_ALWAYS,
    d9::D3DCULL_NONE, FALSE, FALSE, 0xF, d9::D3DFILL_SOLID,
};
static_assert(sizeof readBackRenderStates / sizeof readBackRenderStates[0] ==
                  sizeof readBackRenderValues / sizeof readBackRenderValues[0],
              "one value per saved render state");
constexpr unsigned readBackRenderStateCount = sizeof readBackRenderValues / sizeof readBackRenderValues[0];

constexpr d9::D3DSAMPLERSTATETYPE readBackSamplerStates[] = {
    d9::D3DSAMP_ADDRESSU, d9::D3DSAMP_ADDRESSV, d9::D3DSAMP_MINFILTER, d9::D3DSAMP_MAGFILTER,
};
constexpr DWORD readBackSamplerValues[] = {
    d9::D3DTADDRESS_CLAMP, d9::D3DTADDRESS_CLAMP, d9::D3DTEXF_POINT, d9::D3DTEXF_POINT,
};
constexpr unsigned readBackSamplerStateCount = sizeof readBackSamplerValues / sizeof readBackSamplerValues[0];

// Everything the read-back draw changes, saved at construction and put back at the end of
// the scope: the states, the render target, the depth surface (unbound while the texture
// that may be it is sampled), the viewport, stage 0's texture, shader and declaration.
class ReadBackState {
public:
    explicit ReadBackState(d9::IDirect3DDevice9 *device) : device(device), viewport(device)
    {
        for (unsigned i = 0; i < readBackRenderStateCount; ++i)
            device->GetRenderState(readBackRenderStates[i], &renderValues[i]);
        for (unsigned i = 0; i < readBackSamplerStateCount; ++i)
            device->GetSamplerState(0, readBackSamplerStates[i], &samplerValues[i]);
        device->GetTextureStageState(0, d9::D3DTSS_TEXCOORDINDEX, &texCoordIndex);
        device->GetFVF(&fvf);
        device->GetRenderTarget(0, &renderTarget);
        device->GetDepthStencilSurface(&depth);
        device->GetTexture(0, &texture);
        device->GetPixelShader(&pixelShader);
        device->GetVertexDeclaration(&declaration);
    }
    ~ReadBackState()
    {
        if (renderTarget)
            device->SetRenderTarget(0, renderTarget);
        device->SetDepthStencilSurface(depth);
        for (unsigned i = 0; i < readBackRenderStateCount; ++i)
            device->SetRenderState(readBackRenderStates[i], renderValues[i]);
        for (unsigned i = 0; i < readBackSamplerStateCount; ++i)
            device->SetSamplerState(0, readBackSamplerStates[i], samplerValues[i]);
        device->SetTextureStageState(0, d9::D3DTSS_TEXCOORDINDEX, texCoordIndex);
        device->SetTexture(0, texture);
        restoreVertexFormat(device, declaration, fvf);
        device->SetPixelShader(pixelShader);
        release(renderTarget);
        release(depth);
        release(texture);
        release(pixelShader);
        release(declaration);
        // viewport is restored by its own destructor, after the render target.
    }
    ReadBackState(const ReadBackState &) = delete;
    ReadBackState &operator=(const ReadBackState &) = delete;

private:
    template <typename T>
    static void release(T *&object)
    {
        if (object)
            object->Release();
        object = nullptr;
    }

    d9::IDirect3DDevice9 *device;
    SavedViewport viewport;
    DWORD renderValues[readBackRenderStateCount] = {};
    DWORD samplerValues[readBackSamplerStateCount] = {};
    DWORD texCoordIndex = 0;
    DWORD fvf = 0;
    d9::IDirect3DSurface9 *renderTarget = nullptr;
    d9::IDirect3DSurface9 *depth = nullptr;
    d9::IDirect3DBaseTexture9 *texture = nullptr;
    d9::IDirect3DPixelShader9 *pixelShader = nullptr;
    d9::IDirect3DVertexDeclaration9 *declaration = nullptr;
};

// Draws the depth texture over the read-back target at half size.
void drawDepthAtHalfSize(d9::IDirect3DDevice9 *device, SurfaceObject &zBuffer)
{
    ReadBackState state(device);
    device->SetRenderTarget(0, deviceRecord.depthReadbackTarget);
    device->SetDepthStencilSurface(nullptr);
    for (unsigned i = 0; i < readBackRenderStateCount; ++i)
        device->SetRenderState(readBackRenderStates[i], readBackRenderValues[i]);
    for (unsigned i = 0; i < readBackSamplerStateCount; ++i)
        device->SetSamplerState(0, readBackSamplerStates[i], readBackSamplerValues[i]);
    if (deviceRecord.pixelShader20Available && deviceCaches.pixelShaderCache[0].shader)
        device->SetPixelShader(deviceCaches.pixelShaderCache[0].shader);
    device->SetTextureStageState(0, d9::D3DTSS_TEXCOORDINDEX, 0);
    device->SetFVF(depthVertexFvf);
    if (device->TestCooperativeLevel() != D3D_OK)
        return;
    const float x = float(zBuffer.surfaceDesc.dwWidth) * 0.5f - 0.5f;
    const float y = float(zBuffer.surfaceDesc.dwHeight) * 0.5f - 0.5f;
    const DWORD white = 0xFFFFFFFF, black = 0xFF000000;
    const DepthVertex quad[6] = {
        {-0.5f, -0.5f, 0, 1, white, black, 0, 0}, {x, -0.5f, 0, 1, white, black, 1, 0},
        {-0.5f, y, 0, 1, white, black, 0, 1},     {x, -0.5f, 0, 1, white, black, 1, 0},
        {x, y, 0, 1, white, black, 1, 1},         {-0.5f, y, 0, 1, white, black, 0, 1},
    };
    device->SetTexture(0, zBuffer.texture);
    if (!drawingState.insideScene)
        device->BeginScene();
    device->DrawPrimitiveUP(d9::D3DPT_TRIANGLELIST, 2, quad, sizeof(DepthVertex));
    if (!drawingState.insideScene)
        device->EndScene();
}

// Spreads each float of the read-back copy over a 2 x 2 block of pixelMemory. Reads only
// inside the copy and writes only inside the surface.
void spreadReadBackDepth(SurfaceObject &zBuffer, DWORD pixelBytes)
{
    d9::D3DSURFACE_DESC copyDesc = {};
    if (FAILED(deviceRecord.depthReadbackCopy->GetDesc(&copyDesc)) || copyDesc.Width == 0 || copyDesc.Height == 0)
        return;
    d9::D3DLOCKED_RECT locked;
    if (FAILED(deviceRecord.depthReadbackCopy->LockRect(&locked, nullptr, D3DLOCK_NOSYSLOCK)))
        return;
    const DWORD width = zBuffer.surfaceDesc.dwWidth, height = zBuffer.surfaceDesc.dwHeight;
    const DWORD halfWidth = width / 2;
    const DWORD floatsPerRow = locked.Pitch > 0 ? DWORD(locked.Pitch) / 4 : 0;
    // A copy that does not hold half the Z buffer in both directions (read-back surfaces
    // made for a smaller mode) converts nothing, rather than a part.
    if (floatsPerRow >= halfWidth && floatsPerRow > 0 && copyDesc.Width >= halfWidth &&
        copyDesc.Height >= height / 2) {
        const DWORD lastColumn = (floatsPerRow < copyDesc.Width ? floatsPerRow : copyDesc.Width) - 1;
        const DWORD lastRow = copyDesc.Height - 1;
        const std::uint64_t stepX = (std::uint64_t(halfWidth) * 65536) / width + 1;
        const std::uint64_t stepY = (std::uint64_t(height / 2) * 65536) / height + 1;
        const float largest = largestDepthValue(pixelBytes);
        const SIZE_T rowBytes = SIZE_T(width) * pixelBytes;
        for (DWORD pair = 0; pair < (height + 1) / 2; ++pair) {
            const std::uint64_t sourceRow = (std::uint64_t(2) * pair * stepY) >> 16;
            if (sourceRow > lastRow)
                break;
            const float *source = reinterpret_cast<const float *>(
                static_cast<const BYTE *>(locked.pBits) + SIZE_T(sourceRow) * DWORD(locked.Pitch));
            const DWORD top = 2 * pair;
            const DWORD rows = top + 1 < height ? 2 : 1;
            for (DWORD x = 0; x < width; x += 2) {
                const std::uint64_t sourceColumn = (std::uint64_t(x) * stepX) >> 16;
                if (sourceColumn > lastColumn)
                    break;
                const DWORD value = depthFromFloat(source[sourceColumn], largest);
                const DWORD columns = x + 1 < width ? 2 : 1;
                for (DWORD row = 0; row < rows; ++row) {
                    BYTE *pixel = zBuffer.pixelMemory + SIZE_T(top + row) * rowBytes + SIZE_T(x) * pixelBytes;
                    for (DWORD column = 0; column < columns; ++column)
                        writeDepthPixel(pixel + column * pixelBytes, pixelBytes, value);
                }
            }
        }
    }
    deviceRecord.depthReadbackCopy->UnlockRect();
}

constexpr d9::D3DRENDERSTATETYPE writeBackRenderStates[] = {
    d9::D3DRS_ALPHATESTENABLE, d9::D3DRS_CULLMODE,  d9::D3DRS_ALPHABLENDENABLE,
    d9::D3DRS_ZENABLE,         d9::D3DRS_ZWRITEENABLE, d9::D3DRS_ZFUNC,
    d9::D3DRS_FOGENABLE,       d9::D3DRS_COLORWRITEENABLE, d9::D3DRS_STENCILENABLE,
    d9::D3DRS_SCISSORTESTENABLE,
    // The runs are triangles that must cover their pixels whole, at exactly the depth the
    // game wrote: no wireframe, no ZBIAS offset.
    d9::D3DRS_FILLMODE, d9::D3DRS_DEPTHBIAS, d9::D3DRS_SLOPESCALEDEPTHBIAS,
};
constexpr DWORD writeBackRenderValues[] = {
    FALSE, d9::D3DCULL_NONE, FALSE, d9::D3DZB_TRUE, TRUE, d9::D3DCMP_ALWAYS, FALSE, 0, FALSE, FALSE,
    d9::D3DFILL_SOLID, 0, 0,
};
static_assert(sizeof writeBackRenderStates / sizeof writeBackRenderStates[0] ==
                  sizeof writeBackRenderValues / sizeof writeBackRenderValues[0],
              "one value per saved render state");
constexpr unsigned writeBackRenderStateCount = sizeof writeBackRenderValues / sizeof writeBackRenderValues[0];

void appendRunTriangle(DWORD x, DWORD y, DWORD length, float z)
{
    const float left = float(x), right = float(x + length), top = float(y), bottom = float(y + 1);
    const DepthVertex triangle[3] = {
        {left, top, z, 1.0f, 0, 0, 0, 0},
        {right, top, z, 1.0f, 0, 0, 0, 0},
        {right, bottom, z, 1.0f, 0, 0, 0, 0},
    };
    memcpy(drawBatch.vertices + SIZE_T(drawBatch.vertexCount) * sizeof(DepthVertex), triangle,
           sizeof triangle);
    drawBatch.vertexCount += 3;
    drawBatch.primitiveCount += 1;
    if (drawBatch.vertexCount >= batchVertexLimit)
        flushBatch();
}

void drawDepthRuns(const SurfaceObject &zBuffer, DWORD pixelBytes)
{
    const DWORD width = zBuffer.surfaceDesc.dwWidth, height = zBuffer.surfaceDesc.dwHeight;
    const float largest = largestDepthValue(pixelBytes);
    drawBatch.primitiveType = d9::D3DPT_TRIANGLELIST;
    drawBatch.stride = sizeof(DepthVertex);
    drawBatch.fvf = depthVertexFvf;
    drawBatch.indexCount = 0;
    for (DWORD y = 0; y < height; ++y) {
        const BYTE *row = zBuffer.pixelMemory + SIZE_T(y) * width * pixelBytes;
        DWORD x = 0;
        while (x < width) {
            const DWORD first = readDepthPixel(row + SIZE_T(x) * pixelBytes, pixelBytes);
            // Taken as unsigned, as the run's bounds always were: below the tolerance the
            // lower bound wraps and such a run stays one pixel long.
            const DWORD low = first - runTolerance, high = first + runTolerance;
            DWORD length = 1;
            while (x + length < width) {
                const DWORD next = readDepthPixel(row + SIZE_T(x + length) * pixelBytes, pixelBytes);
                if (next < low || next > high)
                    break;
                ++length;
            }
            appendRunTriangle(x, y, length, float(first) / largest);
            x += length;
        }
    }
}

} // namespace

void readBackDepth(SurfaceObject &zBuffer)
{
    zBuffer.gpuWritten = 0;
    flushBatch();
    d9::IDirect3DDevice9 *device = deviceRecord.direct3DDevice9;
    const DWORD fourCC = depthTextureFourCC();
    const DWORD pixelBytes = depthPixelBytes(zBuffer);
    if (device && fourCC && !deviceRecord.useReferenceDevice && deviceRecord.depthReadbackTarget && deviceRecord.depthReadbackCopy &&
        depthPixelsFit(zBuffer, pixelBytes) && zBuffer.surfaceDesc.dwWidth && zBuffer.surfaceDesc.dwHeight) {
        const bool ready = zBuffer.depthFourCC == fourCC && zBuffer.texture
                               ? true
                               : makeDepthTexture(device, zBuffer, fourCC);
        if (ready) {
            drawDepthAtHalfSize(device, zBuffer);
            device->GetRenderTargetData(deviceRecord.depthReadbackTarget, deviceRecord.depthReadbackCopy);
            spreadReadBackDepth(zBuffer, pixelBytes);
            markPixelsConverted(zBuffer);
        }
    }
}

bool writeBackDepth(SurfaceObject &zBuffer)
{
    flushBatch();
    ULONG pageSize = 0;
    if (findChangedPixelPages(zBuffer, pageSize) == 0)
        return false;
    d9::IDirect3DDevice9 *device = deviceRecord.direct3DDevice9;
    const DWORD pixelBytes = depthPixelBytes(zBuffer);
    if (!device || !zBuffer.renderTarget || !depthPixelsFit(zBuffer, pixelBytes))
        return true;

    DWORD savedValues[writeBackRenderStateCount] = {};
    for (unsigned i = 0; i < writeBackRenderStateCount; ++i)
        device->GetRenderState(writeBackRenderStates[i], &savedValues[i]);
    DWORD savedFvf = 0;
    device->GetFVF(&savedFvf);
    d9::IDirect3DVertexDeclaration9 *savedDeclaration = nullptr;
    device->GetVertexDeclaration(&savedDeclaration);
    d9::IDirect3DPixelShader9 *savedShader = nullptr;
    device->GetPixelShader(&savedShader);
    {
        // The Z buffer's own depth surface takes the depth, whichever the device uses now.
        DepthBinding binding(device, zBuffer.renderTarget);
        device->SetFVF(depthVertexFvf);
        for (unsigned i = 0; i < writeBackRenderStateCount; ++i)
            device->SetRenderState(writeBackRenderStates[i], writeBackRenderValues[i]);
        // A generated shader may discard pixels (the colour key); the plain one writes every
        // pixel's depth.
        if (deviceRecord.pixelShader20Available && deviceCaches.pixelShaderCache[0].shader)
            device->SetPixelShader(deviceCaches.pixelShaderCache[0].shader);
        drawDepthRuns(zBuffer, pixelBytes);
        flushBatch();
    }
    restoreVertexFormat(device, savedDeclaration, savedFvf);
    if (savedDeclaration)
        savedDeclaration->Release();
    for (unsigned i = 0; i < writeBackRenderStateCount; ++i)
        device->SetRenderState(writeBackRenderStates[i], savedValues[i]);
    device->SetPixelShader(savedShader);
    if (savedShader)
        savedShader->Release();
    return true;
}
