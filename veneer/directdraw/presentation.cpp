// Presentation of the emulated screen: the timer tick that shows the primary surface, and
// the draw of a surface's texture onto the back buffer that the tick and Flip share.
#include "directdraw/presentation.h"

#include "common/api_lock.h"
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

// Half a hundredth short of half a pixel: the quad's edges land on pixel centres.
constexpr float pixelCentreShift = 0.49f;

SurfaceObject *findPrimarySurface()
{
    for (LONG slot = 0; slot < surfaceCount; ++slot) {
        SurfaceObject *surface = SurfaceTable[slot];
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

} // namespace

void drawPresentation(d9::IDirect3DTexture9 *texture)
{
    d9::IDirect3DDevice9 *device = direct3DDevice9;
    d9::IDirect3DSurface9 *backBuffer = nullptr;
    if (FAILED(device->GetBackBuffer(0, 0, d9::D3DBACKBUFFER_TYPE_MONO, &backBuffer)) || !backBuffer)
        return;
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

    DWORD savedStates[savedRenderStateCount];
    for (int i = 0; i < savedRenderStateCount; ++i)
        device->GetRenderState(savedRenderStates[i], &savedStates[i]);
    DWORD savedAddressU = 0, savedAddressV = 0;
    device->GetSamplerState(0, d9::D3DSAMP_ADDRESSU, &savedAddressU);
    device->GetSamplerState(0, d9::D3DSAMP_ADDRESSV, &savedAddressV);
    for (int i = 0; i < savedRenderStateCount; ++i)
        device->SetRenderState(savedRenderStates[i], presentationRenderStates[i]);
    device->SetSamplerState(0, d9::D3DSAMP_ADDRESSU, d9::D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, d9::D3DSAMP_ADDRESSV, d9::D3DTADDRESS_CLAMP);

    const float width = static_cast<float>(settings.appWidth);
    const float height = static_cast<float>(settings.appHeight);
    const float textureSize[2] = {width, height};
    presentEffect->SetValue("g_TextureSize", textureSize, sizeof(textureSize));
    float offsets[16][2];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            offsets[4 * r + c][0] = static_cast<float>(c - 1) / width;
            offsets[4 * r + c][1] = static_cast<float>(r - 1) / height;
        }
    presentEffect->SetValue("g_TexelOffset", offsets, sizeof(offsets));
    presentEffect->SetTexture("g_Texture", texture);

    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 0.0f, 0);

    const bool fit = settings.scalingSetting == ScalingSetting::fit;
    const float offsetX = static_cast<float>(static_cast<DWORD>(fit ? settings.fitOffsetX : settings.integerOffsetX));
    const float offsetY = static_cast<float>(static_cast<DWORD>(fit ? settings.fitOffsetY : settings.integerOffsetY));
    const float scaleX = fit ? settings.fitScaleX : settings.integerScaleX;
    const float scaleY = fit ? settings.fitScaleY : settings.integerScaleY;
    const bool sameSize = settings.displayWidth == settings.appWidth && settings.displayHeight == settings.appHeight;
    presentEffect->SetTechnique(fit && !sameSize ? "Bicubic" : "NoFilter");
    appendQuad(offsetX - pixelCentreShift, offsetY - pixelCentreShift,
               offsetX + width * scaleX - pixelCentreShift, offsetY + height * scaleY - pixelCentreShift);

    UINT passes = 0;
    if (SUCCEEDED(presentEffect->Begin(&passes, 0))) {
        presentEffect->BeginPass(0);
        flushBatch();
        presentEffect->EndPass();
        presentEffect->End();
    } else {
        drawBatch.vertexCount = drawBatch.primitiveCount = 0;
    }

    device->SetRenderTarget(0, savedTarget);
    if (savedTarget)
        savedTarget->Release();
    device->SetViewport(&savedViewport);
    device->SetTexture(0, savedTexture);
    if (savedTexture)
        savedTexture->Release();
    for (int i = 0; i < savedRenderStateCount; ++i)
        device->SetRenderState(savedRenderStates[i], savedStates[i]);
    device->SetSamplerState(0, d9::D3DSAMP_ADDRESSU, savedAddressU);
    device->SetSamplerState(0, d9::D3DSAMP_ADDRESSV, savedAddressV);
}

void presentFrame()
{
    if (drawingState.insideScene)
        direct3DDevice9->EndScene();
    direct3DDevice9->Present(nullptr, nullptr, nullptr, nullptr);
    if (drawingState.insideScene)
        direct3DDevice9->BeginScene();
}

void CALLBACK presentTimerProc(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR)
{
    // An idle tick takes no lock.
    if (presentPending != 1 || deviceLost != 0)
        return;
    enterApiLock("");
    if (direct3DDevice9 && presentEffect && presentPending == 1 && deviceLost == 0) {
        flushBatch();
        SurfaceObject *primary = findPrimarySurface();
        if (primary && primary->sysmemSurface && primary->renderTarget && primary->texture) {
            d9::IDirect3DDevice9 *device = direct3DDevice9;
            // A copy the GPU made onto the primary is newer than its CPU copy: the render
            // target is shown as it stands, and the CPU copy is not uploaded over it.
            if (!primary->gpuWritten) {
                if (primary->resolveTarget) {
                    device->UpdateSurface(primary->sysmemSurface, nullptr, primary->resolveTarget, nullptr);
                    device->StretchRect(primary->resolveTarget, nullptr, primary->renderTarget, nullptr, d9::D3DTEXF_NONE);
                } else {
                    device->UpdateSurface(primary->sysmemSurface, nullptr, primary->renderTarget, nullptr);
                }
            }
            d9::IDirect3DSurface9 *level = nullptr;
            if (SUCCEEDED(primary->texture->GetSurfaceLevel(0, &level)) && level) {
                device->StretchRect(primary->renderTarget, nullptr, level, nullptr, d9::D3DTEXF_NONE);
                level->Release();
                drawPresentation(primary->texture);
                presentFrame();
            }
        }
    }
    InterlockedExchange(&presentPending, 0);
    leaveApiLock();
}
