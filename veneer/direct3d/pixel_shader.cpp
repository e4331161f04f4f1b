#include "direct3d/pixel_shader.h"

#include "direct3d/device_state.h"
#include "directdraw/process_state.h"


ShaderKey currentShaderKey()
{
    StageState stages[stageCount];
    for (unsigned s = 0; s < stageCount; ++s)
        stages[s] = stageStateFromShadow(deviceShadow.textureStageShadow[s]);
    return makeShaderKey(stages, deviceShadow.renderStateShadow[RenderState7::TextureMapBlend],
                         deviceShadow.renderStateShadow[RenderState7::SpecularEnable], drawingState.colorKeyActive);
}

d9::IDirect3DPixelShader9 *assemblePixelShader(const std::string &text)
{
    d9::ID3DXBuffer *code = nullptr;
    d9::ID3DXBuffer *errors = nullptr;
    HRESULT result = d9::D3DXAssembleShader(text.c_str(), static_cast<UINT>(text.size()), nullptr,
                                            nullptr, D3DXSHADER_SKIPVALIDATION, &code, &errors);
    if (FAILED(result) || !code) {
        if (errors)
            MessageBoxA(gameWindowRecord.gameWindow, static_cast<const char *>(errors->GetBufferPointer()), nullptr,
                        MB_OK);
        MessageBoxA(gameWindowRecord.gameWindow, text.c_str(), nullptr, MB_OK);
        if (errors)
            errors->Release();
        if (code)
            code->Release();
        return nullptr;
    }
    d9::IDirect3DPixelShader9 *shader = nullptr;
    deviceRecord.direct3DDevice9->CreatePixelShader(static_cast<const DWORD *>(code->GetBufferPointer()),
                                       &shader);
    code->Release();
    if (errors) // warnings
        errors->Release();
    return shader;
}

namespace {

bool useCachedShader(const ShaderKey &key, unsigned first, unsigned end)
{
    for (unsigned i = first; i < end; ++i) {
        const PixelShaderCacheEntry &entry = deviceCaches.pixelShaderCache[i];
        if ((entry.shader || entry.assemblyFailed) && entry.key == key) {
            deviceRecord.direct3DDevice9->SetPixelShader(entry.shader);
            deviceCaches.currentPixelShaderIndex = i;
            return true;
        }
    }
    return false;
}

} // namespace

void selectPixelShader()
{
    if (!deviceRecord.direct3DDevice9)
        return;
    // Before the device's own entries are filled the ring still starts behind them.
    if (deviceCaches.pixelShaderCacheNext < firstGeneratedPixelShader ||
        deviceCaches.pixelShaderCacheNext >= pixelShaderCacheSize)
        deviceCaches.pixelShaderCacheNext = firstGeneratedPixelShader;

    const ShaderKey key = currentShaderKey();
    // The ring has wrapped once: the entries behind the next one are filled too.
    if (useCachedShader(key, firstGeneratedPixelShader, deviceCaches.pixelShaderCacheNext) ||
        useCachedShader(key, deviceCaches.pixelShaderCacheNext, pixelShaderCacheSize))
        return;

    d9::IDirect3DPixelShader9 *shader = nullptr;
    try {
        shader = assemblePixelShader(buildShaderText(key));
    } catch (...) {
        // Out of memory for the text: no exception may leave a COM method, and the next
        // flush may find the memory.
        deviceRecord.direct3DDevice9->SetPixelShader(nullptr);
        return;
    }
    // A failed text is cached as well, with no shader: Direct3D 9 draws that state on its
    // fixed-function path, and the failure is reported once.
    PixelShaderCacheEntry &entry = deviceCaches.pixelShaderCache[deviceCaches.pixelShaderCacheNext];
    if (entry.shader)
        entry.shader->Release();
    entry.shader = shader;
    entry.assemblyFailed = shader == nullptr;
    entry.key = key;
    deviceRecord.direct3DDevice9->SetPixelShader(shader);
    deviceCaches.currentPixelShaderIndex = deviceCaches.pixelShaderCacheNext;
    if (++deviceCaches.pixelShaderCacheNext >= pixelShaderCacheSize)
        deviceCaches.pixelShaderCacheNext = firstGeneratedPixelShader;
}
