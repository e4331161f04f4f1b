// IDirect3DDevice::Execute: the decoded steps of an execute buffer carried out on the shared
// device state. Every line and triangle instruction is drawn on its own, from copies of the
// buffer's vertices; the game's memory is never written.
#include "direct3d/device1.h"

#include <algorithm>
#include <cstring>

#include "common/api_lock.h"
#include "core/vertex_format.h"
#include "direct3d/device_state.h"
#include "direct3d/draw_batch.h"
#include "direct3d/execute_buffer_object.h"
#include "direct3d/texture_stage.h"
#include "directdraw/process_state.h"
#include "directdraw/surface.h"

namespace {

constexpr DWORD tlVertexFormat = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;
static_assert(sizeof(D3DTLVERTEX) == sizeof(TlVertex), "execute-buffer vertices are D3DTLVERTEX");
static_assert(sizeof(D3DEXECUTEDATA) == sizeof(ExecuteData), "the execute data is read whole");

constexpr size_t lineVertexBytes = 6 * sizeof(TlVertex);
// The most lines and triangles one draw of the batch can hold; bigger instructions are drawn
// in parts.
constexpr unsigned linesPerDraw = batchVertexByteRoom / lineVertexBytes;
constexpr unsigned trianglesPerDraw = batchIndexRoom / 3;
static_assert(size_t(executeVertexLimit) * sizeof(TlVertex) <= batchVertexByteRoom,
              "every vertex a triangle can name fits the batch");

// Moves Direct3D 7's pre-transformed coordinates onto Direct3D 9's pixel centres, as the
// other draws of pre-transformed vertices do.
constexpr float pixelCentreShift = 0.49f;

HRESULT resultOf(ExecuteResult result)
{
    switch (result) {
    case ExecuteResult::Ok: return DD_OK;
    case ExecuteResult::OutOfMemory: return E_OUTOFMEMORY;
    default: return DDERR_INVALIDPARAMS;
    }
}

// The batch is empty here (each draw flushes first): the part is written into it whole and
// drawn at once.
void drawFromBatch(DWORD vertexCount, DWORD primitiveCount, DWORD indexCount)
{
    drawBatch.primitiveType = D3DPT_TRIANGLELIST;
    drawBatch.stride = sizeof(TlVertex);
    drawBatch.fvf = tlVertexFormat;
    drawBatch.vertexCount = vertexCount;
    drawBatch.primitiveCount = primitiveCount;
    drawBatch.indexCount = indexCount;
    flushBatch();
}

} // namespace

HRESULT STDMETHODCALLTYPE Direct3DDeviceObject::Execute(IDirect3DExecuteBuffer *buffer, IDirect3DViewport *viewport, DWORD flags)
{
    ApiLockGuard lock;
    if (!buffer)
        return E_INVALIDARG;
    if (!direct3DDevice9)
        return DD_OK;
    ExecuteBufferObject *source = executeBufferFromInterface(buffer);
    if (!source)
        return DDERR_INVALIDPARAMS;

    ExecuteData data;
    memcpy(&data, &source->data, sizeof data);
    const ExecuteResult decoded =
        decodeExecuteBuffer(source->memory, source->desc.dwBufferSize, data, program);
    ExecuteStatus status = data.status;
    // The surface's own pixels (a postponed Unlock, blits since) go under the buffer's drawing.
    completeDeferredUpload(liveRenderTarget());
    const HRESULT carriedOut = runProgram(status);
    memcpy(&source->data.dsStatus, &status, sizeof status);
    return FAILED(carriedOut) ? carriedOut : resultOf(decoded);
}

HRESULT Direct3DDeviceObject::runProgram(ExecuteStatus &status)
{
    for (size_t i = 0; i < program.steps.size(); ++i) {
        const ExecuteStep &step = program.steps[i];
        switch (step.kind) {
        case ExecuteStepKind::Point:
            flushBatch();
            break;
        case ExecuteStepKind::Lines:
            drawLines(step);
            break;
        case ExecuteStepKind::Triangles:
            drawTriangles(step);
            break;
        case ExecuteStepKind::RenderState: {
            const HRESULT result = applyRenderState(step.state, step.value);
            if (FAILED(result))
                return result;
            break;
        }
        case ExecuteStepKind::SetStatus:
            status.flags = step.state;
            status.status = step.value;
            break;
        default: // lights, transforms, branches and EXIT: nothing more to do here
            break;
        }
    }
    // Every step ran: the decoder's status is the whole record the last SETSTATUS left.
    status = program.status;
    return DD_OK;
}

// A texture with a source colour key is always keyed in an execute buffer, whatever
// COLORKEYENABLE says. A handle whose surface the game has released since keys nothing.
void Direct3DDeviceObject::applyTextureColorKey()
{
    const uint32_t handle = deviceShadow.renderStateShadow[RenderState7::TextureHandle];
    SurfaceObject *texture =
        handle ? surfaceFromInterface(reinterpret_cast<const void *>(uintptr_t(handle))) : nullptr;
    const bool keyed = texture && (texture->surfaceDesc.dwFlags & DDSD_CKSRCBLT);
    if (keyed)
        loadColorKeyConstants(texture);
    if (keyed != drawingState.colorKeyActive) {
        drawingState.colorKeyActive = keyed;
        drawingState.shaderStateDirty = true;
    }
}

void Direct3DDeviceObject::drawLines(const ExecuteStep &step)
{
    flushBatch();
    applyTextureColorKey();
    flushBatch();
    // Lines are drawn as one-pixel quads on Direct3D 9's pixel centres already, and from both
    // sides.
    direct3DDevice9->SetRenderState(d9::D3DRS_CULLMODE, d9::D3DCULL_NONE);
    const uint16_t *numbers = program.indices.data() + step.first;
    for (uint32_t done = 0; done < step.count;) {
        const uint32_t part = std::min(step.count - done, linesPerDraw);
        BYTE *to = drawBatch.vertices;
        for (uint32_t i = 0; i < part; ++i, to += lineVertexBytes) {
            const uint16_t *line = numbers + size_t(done + i) * 2;
            const std::array<TlVertex, 6> quad =
                lineQuadVertices(program.vertices[line[0]], program.vertices[line[1]]);
            memcpy(to, quad.data(), lineVertexBytes);
        }
        drawFromBatch(part * 6, part * 2, 0);
        done += part;
    }
    direct3DDevice9->SetRenderState(d9::D3DRS_CULLMODE,
                                    deviceShadow.renderStateShadow[RenderState7::CullMode]);
    markDrawnInto(liveRenderTarget());
}

void Direct3DDeviceObject::drawTriangles(const ExecuteStep &step)
{
    flushBatch();
    applyTextureColorKey();
    flushBatch();
    const uint16_t *numbers = program.indices.data() + step.first;
    for (uint32_t done = 0; done < step.count;) {
        const uint32_t part = std::min(step.count - done, trianglesPerDraw);
        const uint16_t *first = numbers + size_t(done) * 3;
        const uint16_t *end = first + size_t(part) * 3;
        const uint16_t lowest = *std::min_element(first, end);
        const uint16_t highest = *std::max_element(first, end);
        const DWORD vertexCount = DWORD(highest) - lowest + 1;

        BYTE *to = drawBatch.vertices;
        for (DWORD i = 0; i < vertexCount; ++i, to += sizeof(TlVertex)) {
            TlVertex vertex = program.vertices[lowest + i];
            vertex.sx -= pixelCentreShift;
            vertex.sy -= pixelCentreShift;
            memcpy(to, &vertex, sizeof vertex);
        }
        for (size_t i = 0; i < size_t(part) * 3; ++i)
            drawBatch.indices[i] = WORD(first[i] - lowest);
        drawFromBatch(vertexCount, part, part * 3);
        done += part;
    }
    markDrawnInto(liveRenderTarget());
}
