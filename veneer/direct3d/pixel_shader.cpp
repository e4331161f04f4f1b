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
            MessageBoxA(gameWindow, static_cast<const char *>(errors->GetBufferPointer()), nullptr,
                        MB_OK);
        MessageBoxA(gameWindow, text.c_str(), nullptr, MB_OK);
        if (errors)
            errors->Release();
        if (code)
            code->Release();
        return nullptr;
    }
    d9::IDirect3DPixelShader9 *shader = nullptr;
    direct3DDevice9->CreatePixelShader(static_cast<const DWORD *>(code->GetBufferPointer()),
                                       &shader);
    code->Release();
    if (errors) // warnings
        errors->Release();
    return shader;
}

void selectPixelShader()
{
    if (!direct3DDevice9)
        return;
    // Before the device's own entries are filled the ring still starts behind them.
    if (deviceCaches.pixelShaderCacheNext < firstGeneratedPixelShader ||
        deviceCaches.pixelShaderCacheNext >= pixelShaderCacheSize)
        deviceCaches.pixelShaderCacheNext = firstGeneratedPixelShader;

    const ShaderKey key = currentShaderKey();
    for (unsigned i = firstGeneratedPixelShader; i < deviceCaches.pixelShaderCacheNext; ++i) {
        if (deviceCaches.pixelShaderCache[i].shader && deviceCaches.pixelShaderCache[i].key == key) {
            direct3DDevice9->SetPixelShader(deviceCaches.pixelShaderCache[i].shader);
            deviceCaches.currentPixelShaderIndex = i;
            return;
        }
    }
    // The ring has wrapped once: the entries behind the next one are filled too.
    for (unsigned i = deviceCaches.pixelShaderCacheNext; i < pixelShaderCacheSize; ++i) {
        if (deviceCaches.pixelShaderCache[i].shader && deviceCaches.pixelShaderCache[i].key == key) {
            direct3DDevice9->SetPixelShader(deviceCaches.pixelShaderCache[i].shader);
            deviceCaches.currentPixelShaderIndex = i;
            return;
        }
    }

    d9::IDirect3DPixelShader9 *shader = nullptr;
    try {
        shader = assemblePixelShader(buildShaderText(key));
    } catch (...) {
        // Out of memory for the text: no exception may leave a COM method.
    }
    if (!shader) {
        // Nothing is cached for a failed text, so the next change of state tries again; until
        // then Direct3D 9 draws on its fixed-function path.
        direct3DDevice9->SetPixelShader(nullptr);
        return;
    }
    PixelShaderCacheEntry &entry = deviceCaches.pixelShaderCache[deviceCaches.pixelShaderCacheNext];
    if (entry.shader)
        entry.shader->Release();
    entry.shader = shader;
    entry.key = key;
    direct3DDevice9->SetPixelShader(shader);
    deviceCaches.currentPixelShaderIndex = deviceCaches.pixelShaderCacheNext;
    if (++deviceCaches.pixelShaderCacheNext >= pixelShaderCacheSize)
        deviceCaches.pixelShaderCacheNext = firstGeneratedPixelShader;
}
