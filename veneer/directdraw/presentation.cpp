// Presentation of the emulated screen: the timer tick that shows the primary surface, and
// the draw of a surface's texture onto the back buffer that the tick and Flip share.
#include "directdraw/presentation.h"

#include "common/api_lock.h"
#include "core/vertex_format.h"
#include "direct3d/device_state.h"
#include "direct3d/draw_batch.h"
#include "directdraw/process_state.h"
#include "directdraw/settings.h"
#include "directdraw/surface.h"

namespace {

struct PresentationVertex {
    float x, y, z, rhw;
    D3DCOLOR diffuse, specular;
    float u, v;
};
static_assert(sizeof(PresentationVertex) == 32, "the quad's vertex is 32 bytes");
constexpr DWORD presentationFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;

// Render states the quad needs, and what the game's device held before, saved and restored
// around the draw.
constexpr d9::D3DRENDERSTATETYPE savedRenderStates[] = {
    d9::D3DRS_ALPHATESTENABLE, d9::D3DRS_FILLMODE, d9::D3DRS_CULLMODE, d9::D3DRS_SHADEMODE,
    d9::D3DRS_ALPHABLENDENABLE, d9::D3DRS_ZENABLE, d9::D3DRS_ZWRITEENABLE, d9::D3DRS_ZFUNC,
    d9::D3DRS_FOGENABLE, d9::D3DRS_LIGHTING, d9::D3DRS_CLIPPING,
};
constexpr DWORD presentationRenderStates[] = {
    FALSE, d9::D3DFILL_SOLID, d9::D3DCULL_NONE, d9::D3DSHADE_GOURAUD, FALSE, d9::D3DZB_FALSE, FALSE,
    d9::D3DCMP_ALWAYS, FALSE, FALSE, FALSE,
};
constexpr int savedRenderStateCount = sizeof(savedRenderStates) / sizeof(savedRenderStates[0]);

SurfaceObject *findPrimarySurface()
{
    for (LONG slot = 0; slot < surfaceTable.count; ++slot) {
        SurfaceObject *surface = surfaceTable.slots[slot];
        if (surface && (surface->surfaceDesc.ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE))
            return surface;
    }
    return nullptr;
}

void appendQuad(float x0, float y0, float x1, float y1)
{
    const PresentationVertex corners[6] = {
        {x0, y0, 0, 1, 0xFFFFFFFF, 0, 0, 0}, {x1, y0, 0, 1, 0xFFFFFFFF, 0, 1, 0},
        {x0, y1, 0, 1, 0xFFFFFFFF, 0, 0, 1}, {x1, y0, 0, 1, 0xFFFFFFFF, 0, 1, 0},
        {x1, y1, 0, 1, 0xFFFFFFFF, 0, 1, 1}, {x0, y1, 0, 1, 0xFFFFFFFF, 0, 0, 1},
    };
    memcpy(drawBatch.vertices + drawBatch.vertexCount * sizeof(PresentationVertex), corners, sizeof(corners));
    drawBatch.vertexCount += 6;
    drawBatch.primitiveCount += 2;
    drawBatch.primitiveType = d9::D3DPT_TRIANGLELIST;
    drawBatch.stride = sizeof(PresentationVertex);
    drawBatch.fvf = presentationFvf;
    drawBatch.indexCount = 0;
}

// The pixels the quad from (x0, y0) to (x1, y1) covers: those whose centre lies inside it, by
// the top-left rule. Each edge is taken a little inside, as the rasteriser snaps vertices to a
// sub-pixel grid; a pixel cleared and then covered comes out the same.
struct CoveredPixels {
    LONG left, top, right, bottom;
};

constexpr float snapMargin = 1.0f / 256.0f;

LONG firstCoveredPixel(float edge, LONG limit)
{
    const float pixel = ceilf(edge - 0.5f + snapMargin);
    if (!(pixel > 0.0f)) // a quad of no numbers covers nothing
        return 0;
    return pixel >= static_cast<float>(limit) ? limit : static_cast<LONG>(pixel);
}

LONG pastLastCoveredPixel(float edge, LONG limit)
{
    const float pixel = ceilf(edge - 0.5f - snapMargin);
    if (!(pixel > 0.0f)) // a quad of no numbers covers nothing
        return 0;
    return pixel >= static_cast<float>(limit) ? limit : static_cast<LONG>(pixel);
}

// The swap chain's back buffer is cleared black only where the quad leaves bands: clearing what
// it is about to cover whole is work without a picture.
void clearBands(float x0, float y0, float x1, float y1, UINT targetWidth, UINT targetHeight)
{
    const LONG width = static_cast<LONG>(targetWidth), height = static_cast<LONG>(targetHeight);
    CoveredPixels covered = {firstCoveredPixel(x0, width), firstCoveredPixel(y0, height),
                             pastLastCoveredPixel(x1, width), pastLastCoveredPixel(y1, height)};
    if (covered.right <= covered.left || covered.bottom <= covered.top)
        covered = {0, 0, 0, 0};
    d9::D3DRECT bands[4];
    DWORD count = 0;
    if (covered.top > 0)
        bands[count++] = {0, 0, width, covered.top};
    if (covered.bottom < height)
        bands[count++] = {0, covered.bottom, width, height};
    if (covered.left > 0 && covered.bottom > covered.top)
        bands[count++] = {0, covered.top, covered.left, covered.bottom};
    if (covered.right < width && covered.bottom > covered.top)
        bands[count++] = {covered.right, covered.top, width, covered.bottom};
    if (count > 0)
        deviceRecord.direct3DDevice9->Clear(count, bands, D3DCLEAR_TARGET, 0x00000000, 0.0f, 0);
}

} // namespace

bool copyOntoBackBuffer(d9::IDirect3DSurface9 *source)
{
    if (!source)
        return false;
    const bool fit = settings.scalingSetting == ScalingSetting::fit;
    const bool sameSize = settings.displayWidth == settings.appWidth && settings.displayHeight == settings.appHeight;
    if ((fit && !sameSize) || (fit ? settings.fitOffsetX : settings.integerOffsetX) != 0 ||
        (fit ? settings.fitOffsetY : settings.integerOffsetY) != 0 ||
        (fit ? settings.fitScaleX : settings.integerScaleX) != 1.0f ||
        (fit ? settings.fitScaleY : settings.integerScaleY) != 1.0f)
        return false;
    d9::IDirect3DDevice9 *device = deviceRecord.direct3DDevice9;
    d9::IDirect3DSurface9 *backBuffer = nullptr;
    if (FAILED(device->GetBackBuffer(0, 0, d9::D3DBACKBUFFER_TYPE_MONO, &backBuffer)) || !backBuffer)
        return false;
    d9::D3DSURFACE_DESC to = {}, from = {};
    const bool described = SUCCEEDED(backBuffer->GetDesc(&to)) && SUCCEEDED(source->GetDesc(&from));
    // The quad writes the texel's colour channels unchanged: so does a copy between formats
    // with the same ones. The alpha the screen does not show may differ.
    const bool sameChannels = from.Format == to.Format ||
                              (from.Format == d9::D3DFMT_A8R8G8B8 && to.Format == d9::D3DFMT_X8R8G8B8);
    const bool unscaled = described && sameChannels && to.MultiSampleType == d9::D3DMULTISAMPLE_NONE &&
                          from.Width == settings.appWidth && from.Height == settings.appHeight &&
                          to.Width == from.Width && to.Height == from.Height;
    const bool copied = unscaled && SUCCEEDED(device->StretchRect(source, nullptr, backBuffer, nullptr, d9::D3DTEXF_NONE));
    backBuffer->Release();
    return copied;
}

void drawPresentation(d9::IDirect3DTexture9 *texture, d9::IDirect3DSurface9 *targetAfter)
{
    d9::IDirect3DDevice9 *device = deviceRecord.direct3DDevice9;
    d9::IDirect3DSurface9 *backBuffer = nullptr;
    if (FAILED(device->GetBackBuffer(0, 0, d9::D3DBACKBUFFER_TYPE_MONO, &backBuffer)) || !backBuffer)
        return;
    d9::D3DSURFACE_DESC backBufferDesc = {};
    backBuffer->GetDesc(&backBufferDesc);
    backBuffer->Release(); // the swap chain keeps it alive

    d9::IDirect3DSurface9 *savedTarget = nullptr;
    device->GetRenderTarget(0, &savedTarget);
    // Setting a render target resets the viewport: the game's is put back afterwards.
    d9::D3DVIEWPORT9 savedViewport = {};
    device->GetViewport(&savedViewport);
    device->SetRenderTarget(0, backBuffer);
    d9::IDirect3DBaseTexture9 *savedTexture = nullptr;
    device->GetTexture(0, &savedTexture);
    device->SetTexture(0, texture);

    // Only the states the device does not hold already are changed, and only those put back.
    DWORD savedStates[savedRenderStateCount];
    bool changedStates[savedRenderStateCount];
    for (int i = 0; i < savedRenderStateCount; ++i) {
        changedStates[i] = FAILED(device->GetRenderState(savedRenderStates[i], &savedStates[i])) ||
                           savedStates[i] != presentationRenderStates[i];
        if (changedStates[i])
            device->SetRenderState(savedRenderStates[i], presentationRenderStates[i]);
    }
    DWORD savedAddressU = 0, savedAddressV = 0;
    const bool changedAddressU = FAILED(device->GetSamplerState(0, d9::D3DSAMP_ADDRESSU, &savedAddressU)) ||
                                 savedAddressU != d9::D3DTADDRESS_CLAMP;
    const bool changedAddressV = FAILED(device->GetSamplerState(0, d9::D3DSAMP_ADDRESSV, &savedAddressV)) ||
                                 savedAddressV != d9::D3DTADDRESS_CLAMP;
    if (changedAddressU)
        device->SetSamplerState(0, d9::D3DSAMP_ADDRESSU, d9::D3DTADDRESS_CLAMP);
    if (changedAddressV)
        device->SetSamplerState(0, d9::D3DSAMP_ADDRESSV, d9::D3DTADDRESS_CLAMP);

    const float width = static_cast<float>(settings.appWidth);
    const float height = static_cast<float>(settings.appHeight);
    const float textureSize[2] = {width, height};
    deviceRecord.presentEffect->SetValue("g_TextureSize", textureSize, sizeof(textureSize));
    float offsets[16][2];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            offsets[4 * r + c][0] = static_cast<float>(c - 1) / width;
            offsets[4 * r + c][1] = static_cast<float>(r - 1) / height;
        }
    deviceRecord.presentEffect->SetValue("g_TexelOffset", offsets, sizeof(offsets));
    deviceRecord.presentEffect->SetTexture("g_Texture", texture);

    const bool fit = settings.scalingSetting == ScalingSetting::fit;
    const float offsetX = static_cast<float>(static_cast<DWORD>(fit ? settings.fitOffsetX : settings.integerOffsetX));
    const float offsetY = static_cast<float>(static_cast<DWORD>(fit ? settings.fitOffsetY : settings.integerOffsetY));
    const float scaleX = fit ? settings.fitScaleX : settings.integerScaleX;
    const float scaleY = fit ? settings.fitScaleY : settings.integerScaleY;
    const bool sameSize = settings.displayWidth == settings.appWidth && settings.displayHeight == settings.appHeight;
    deviceRecord.presentEffect->SetTechnique(fit && !sameSize ? "Bicubic" : "NoFilter");
    const float x0 = offsetX - pixelCentreShift, y0 = offsetY - pixelCentreShift;
    const float x1 = offsetX + width * scaleX - pixelCentreShift, y1 = offsetY + height * scaleY - pixelCentreShift;
    clearBands(x0, y0, x1, y1, backBufferDesc.Width, backBufferDesc.Height);
    appendQuad(x0, y0, x1, y1);

    UINT passes = 0;
    if (SUCCEEDED(deviceRecord.presentEffect->Begin(&passes, 0))) {
        deviceRecord.presentEffect->BeginPass(0);
        flushBatch();
        deviceRecord.presentEffect->EndPass();
        deviceRecord.presentEffect->End();
    } else {
        // Nothing covers the picture's place: it shows black like the bands.
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 0.0f, 0);
        drawBatch.vertexCount = drawBatch.primitiveCount = 0;
    }

    device->SetRenderTarget(0, targetAfter ? targetAfter : savedTarget);
    if (savedTarget)
        savedTarget->Release();
    device->SetViewport(&savedViewport);
    device->SetTexture(0, savedTexture);
    if (savedTexture)
        savedTexture->Release();
    for (int i = 0; i < savedRenderStateCount; ++i)
        if (changedStates[i])
            device->SetRenderState(savedRenderStates[i], savedStates[i]);
    if (changedAddressU)
        device->SetSamplerState(0, d9::D3DSAMP_ADDRESSU, savedAddressU);
    if (changedAddressV)
        device->SetSamplerState(0, d9::D3DSAMP_ADDRESSV, savedAddressV);
}

void presentFrame()
{
    if (drawingState.insideScene)
        deviceRecord.direct3DDevice9->EndScene();
    deviceRecord.direct3DDevice9->Present(nullptr, nullptr, nullptr, nullptr);
    if (drawingState.insideScene)
        deviceRecord.direct3DDevice9->BeginScene();
}

void CALLBACK presentTimerProc(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR)
{
    // An idle tick takes no lock.
    if (deviceRecord.presentPending != 1 || deviceRecord.deviceLost != 0)
        return;
    ApiLockGuard lock;
    if (deviceRecord.direct3DDevice9 && deviceRecord.presentEffect && deviceRecord.presentPending == 1 && deviceRecord.deviceLost == 0) {
        flushBatch();
        SurfaceObject *primary = findPrimarySurface();
        if (primary && primary->sysmemSurface && primary->renderTarget && primary->texture) {
            d9::IDirect3DDevice9 *device = deviceRecord.direct3DDevice9;
            // A copy the GPU made onto the primary is newer than its CPU copy: the render
            // target is shown as it stands, and the CPU copy is not uploaded over it.
            if (!primary->gpuWritten) {
                if (primary->resolveTarget) {
                    device->UpdateSurface(primary->sysmemSurface, nullptr, primary->resolveTarget, nullptr);
                    device->StretchRect(primary->resolveTarget, nullptr, primary->renderTarget, nullptr, d9::D3DTEXF_NONE);
                } else {
                    device->UpdateSurface(primary->sysmemSurface, nullptr, primary->renderTarget, nullptr);
                }
                primary->stagingAhead = 0;
            }
            d9::IDirect3DSurface9 *level = nullptr;
            if (copyOntoBackBuffer(primary->renderTarget)) {
                presentFrame();
            } else if (SUCCEEDED(primary->texture->GetSurfaceLevel(0, &level)) && level) {
                device->StretchRect(primary->renderTarget, nullptr, level, nullptr, d9::D3DTEXF_NONE);
                level->Release();
                drawPresentation(primary->texture);
                presentFrame();
            }
        }
    }
    InterlockedExchange(&deviceRecord.presentPending, 0);
}
