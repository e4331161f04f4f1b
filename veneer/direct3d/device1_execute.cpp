// IDirect3DDevice::Execute: the decoded steps of an execute buffer carried out on the shared
// device state. Every line and triangle instruction is drawn on its own, from copies of the
// buffer's vertices; the game's memory is never written.
#include "direct3d/device1.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "common/api_lock.h"
#include "core/vertex_format.h"
#include "direct3d/device_state.h"
#include "direct3d/draw_batch.h"
#include "direct3d/execute_buffer_object.h"
#include "direct3d/light.h"
#include "direct3d/material.h"
#include "direct3d/texture_stage.h"
#include "direct3d/viewport.h"
#include "direct3d/viewport_device.h"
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
// A clipped triangle becomes at most two, drawn without indices.
static_assert(size_t(trianglesPerDraw) * 6 * sizeof(TlVertex) <= batchVertexByteRoom,
              "a part of clipped triangles fits the batch");
static_assert(size_t(executeVertexLimit) * sizeof(TlVertex) <= batchVertexByteRoom,
              "every vertex a triangle can name fits the batch");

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

// The lights the viewport's list holds, as the version 2 and 3 devices send them to
// Direct3D 9: the first eight active ones.
constexpr unsigned sceneLightLimit = 8;

// The game's pre-transformed coordinates on Direct3D 9's pixel centres; those mapped here
// are already there.
TlVertex onPixelCentres(const TlVertex &from, uint8_t place)
{
    TlVertex vertex = from;
    if (place == VertexPlace::Given) {
        vertex.sx -= pixelCentreShift;
        vertex.sy -= pixelCentreShift;
    }
    return vertex;
}

// What a draw does with a triangle, line or point.
enum class DrawUse : uint8_t { AsItIs, Clip, Leave };

// By VertexPlace, in unclipped and in clipped execution. Unclipped, a vertex short of the
// near plane is left to the rasteriser as it is, and one behind the eye, which has no place
// on the screen, leaves out what uses it.
constexpr DrawUse slotUses[][2] = {
    {DrawUse::Leave, DrawUse::Leave},   // None
    {DrawUse::AsItIs, DrawUse::AsItIs}, // Given
    {DrawUse::AsItIs, DrawUse::AsItIs}, // InFront
    {DrawUse::AsItIs, DrawUse::Clip},   // BeforeNear
    {DrawUse::Leave, DrawUse::Clip},    // BehindEye
};

DrawUse slotUse(uint8_t place, bool clipping)
{
    return place < sizeof slotUses / sizeof slotUses[0] ? slotUses[place][clipping ? 1 : 0] : DrawUse::Leave;
}

// A primitive is clipped when a corner asks for it; a corner the game gave has no clip-space
// position to clip from, so such a mixed primitive is left out.
DrawUse primitiveUse(const std::vector<uint8_t> &places, const uint16_t *corners, unsigned count, bool clipping)
{
    bool clip = false, given = false;
    for (unsigned k = 0; k < count; ++k) {
        const uint8_t place = places[corners[k]];
        const DrawUse use = slotUse(place, clipping);
        if (use == DrawUse::Leave)
            return DrawUse::Leave;
        clip |= use == DrawUse::Clip;
        given |= place == VertexPlace::Given;
    }
    if (!clip)
        return DrawUse::AsItIs;
    return given ? DrawUse::Leave : DrawUse::Clip;
}

SceneLight sceneLight(const D3DLIGHT2 &l)
{
    SceneLight light = {};
    light.type = l.dltType;
    light.colour[0] = l.dcvColor.r;
    light.colour[1] = l.dcvColor.g;
    light.colour[2] = l.dcvColor.b;
    light.position[0] = l.dvPosition.x;
    light.position[1] = l.dvPosition.y;
    light.position[2] = l.dvPosition.z;
    light.direction[0] = l.dvDirection.x;
    light.direction[1] = l.dvDirection.y;
    light.direction[2] = l.dvDirection.z;
    light.range = l.dvRange;
    // As the light reaches Direct3D 9: a point light without range and with plain constant
    // attenuation lights everything.
    if (l.dltType == D3DLIGHT_POINT && l.dvRange == 0.0f && l.dvAttenuation0 == 1.0f)
        light.range = std::sqrt(FLT_MAX);
    light.falloff = l.dvFalloff;
    light.attenuation[0] = l.dvAttenuation0;
    light.attenuation[1] = l.dvAttenuation1;
    light.attenuation[2] = l.dvAttenuation2;
    light.theta = l.dvTheta;
    light.phi = l.dvPhi;
    return light;
}

unsigned viewportLights(const ViewportObject &viewport, SceneLight (&lights)[sceneLightLimit])
{
    unsigned count = 0;
    for (DWORD slot = 0; slot < ViewportObject::lightSlots && count < sceneLightLimit; ++slot) {
        const LightObject *light = viewport.lights[slot];
        if (light && (light->light.dwFlags & D3DLIGHT_ACTIVE))
            lights[count++] = sceneLight(light->light);
    }
    return count;
}

void copyColour(const D3DCOLORVALUE &from, float (&to)[4])
{
    to[0] = from.r;
    to[1] = from.g;
    to[2] = from.b;
    to[3] = from.a;
}

float lightStateFloat(DWORD type)
{
    float value;
    memcpy(&value, &deviceShadow.lightStateShadow[type], sizeof value);
    return value;
}

LONG extentEdge(float value, bool up)
{
    const float rounded = up ? std::ceil(value) : std::floor(value);
    if (!(rounded > -2147483648.0f))
        return LONG_MIN;
    if (!(rounded < 2147483648.0f))
        return LONG_MAX;
    return LONG(rounded);
}

} // namespace

HRESULT Direct3DDeviceObject::execute(IDirect3DExecuteBuffer *buffer, IDirect3DViewport *viewport, DWORD flags)
{
    if (!buffer)
        return E_INVALIDARG;
    if (!deviceRecord.direct3DDevice9)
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
    // A viewport given to this call maps the transformed vertices; without one, the viewport
    // the game added to the device does.
    ViewportObject *mapping = ViewportObject::fromInterface(viewport);
    if (!mapping)
        mapping = ViewportObject::fromInterface(currentViewport);
    nearPlaneClipping = (flags & D3DEXECUTE_UNCLIPPED) == 0;
    const HRESULT carriedOut = runProgram(status, mapping);
    memcpy(&source->data.dsStatus, &status, sizeof status);
    return FAILED(carriedOut) ? carriedOut : resultOf(decoded);
}

HRESULT Direct3DDeviceObject::runProgram(ExecuteStatus &status, ViewportObject *viewport)
{
    transformed.assign(program.vertices.begin(), program.vertices.end());
    places.assign(program.vertices.size(), VertexPlace::Given);
    clipSpace.assign(program.vertices.size(), ClipPosition{0, 0, 0, 0});
    for (size_t i = 0; i < program.steps.size(); ++i) {
        const ExecuteStep &step = program.steps[i];
        HRESULT result = DD_OK;
        switch (step.kind) {
        case ExecuteStepKind::Points:
            drawPoints(step);
            break;
        case ExecuteStepKind::Lines:
            drawLines(step);
            break;
        case ExecuteStepKind::Triangles:
            drawTriangles(step);
            break;
        case ExecuteStepKind::RenderState:
            // A render state never stops the buffer: a texture handle that names no surface
            // binds the white texture and the draws after it go on.
            applyRenderState(step.state, step.value);
            break;
        case ExecuteStepKind::LightState:
            result = ViewportDevice::applyLightState(step.state, step.value);
            break;
        case ExecuteStepKind::TransformState:
        case ExecuteStepKind::MatrixLoad:
        case ExecuteStepKind::MatrixMultiply:
            result = runMatrixStep(step);
            break;
        case ExecuteStepKind::ProcessVertices:
            result = processVertices(step, viewport, status);
            break;
        case ExecuteStepKind::TextureLoad:
            result = loadTexture(step);
            break;
        case ExecuteStepKind::SetStatus:
            status = program.statuses[step.first];
            break;
        default: // branches and EXIT: the decoder has followed them
            break;
        }
        // What a buffer names (a matrix, a material, a texture to load) that does not exist
        // stops it there, as a faulty instruction does; it is looked up among the live
        // objects and never read through.
        if (FAILED(result))
            return result;
    }
    return DD_OK;
}

bool Direct3DDeviceObject::matrixOf(uint32_t handle, Matrix4 &matrix) const
{
    static_assert(sizeof(Matrix4) == sizeof(float[matrixFloats]), "a matrix is 16 floats");
    if (handle == 0) {
        memcpy(&matrix, identityMatrix, sizeof matrix);
        return true;
    }
    float values[matrixFloats];
    if (matrixTable.getMatrix(handle, values) != MatrixResult::Ok)
        return false;
    memcpy(&matrix, values, sizeof matrix);
    return true;
}

HRESULT Direct3DDeviceObject::runMatrixStep(const ExecuteStep &step)
{
    if (step.kind == ExecuteStepKind::TransformState) {
        if (step.state < D3DTRANSFORMSTATE_WORLD || step.state > D3DTRANSFORMSTATE_PROJECTION ||
            (step.value != 0 && !matrixTable.isInUse(step.value)))
            return DDERR_INVALIDPARAMS;
        transformHandles[step.state - D3DTRANSFORMSTATE_WORLD] = step.value;
        return DD_OK;
    }
    Matrix4 result;
    if (step.kind == ExecuteStepKind::MatrixLoad) {
        if (!matrixOf(step.value, result))
            return DDERR_INVALIDPARAMS;
    } else {
        Matrix4 first, second;
        if (!matrixOf(step.value, first) || !matrixOf(step.operand, second))
            return DDERR_INVALIDPARAMS;
        result = multiplyMatrices(first, second);
    }
    float values[matrixFloats];
    memcpy(values, &result, sizeof values);
    return matrixTable.setMatrix(step.state, values) == MatrixResult::Ok ? DD_OK : DDERR_INVALIDPARAMS;
}

HRESULT Direct3DDeviceObject::processVertices(const ExecuteStep &step, ViewportObject *viewport,
                                              ExecuteStatus &status)
{
    static const SceneRecord records[] = {SceneRecord::Vertex, SceneRecord::LitVertex,
                                          SceneRecord::TransformedVertex};
    const SceneRecord kind = records[step.state & ProcessVerticesFlag::OperationMask];
    SceneProcessing setup = {};
    SceneLight lights[sceneLightLimit];
    SceneMaterial material = {};
    if (kind != SceneRecord::TransformedVertex) {
        // Without a viewport nothing says where on the screen the vertices go.
        if (!viewport)
            return DDERR_INVALIDPARAMS;
        Matrix4 world, view, projection;
        if (!matrixOf(transformHandles[0], world) || !matrixOf(transformHandles[1], view) ||
            !matrixOf(transformHandles[2], projection))
            return DDERR_INVALIDPARAMS;
        setup.world = world;
        setup.combined = multiplyMatrices(multiplyMatrices(world, view), projection);
        setup.mapping = viewport->screenMapping();
        sceneMapping = setup.mapping;
    }
    if (kind == SceneRecord::Vertex) {
        // Without a selected material the vertices are not lit.
        if (const MaterialObject *selected =
                MaterialObject::fromHandle(deviceShadow.lightStateShadow[D3DLIGHTSTATE_MATERIAL])) {
            copyColour(selected->material.dcvDiffuse, material.diffuse);
            copyColour(selected->material.dcvAmbient, material.ambient);
            copyColour(selected->material.dcvEmissive, material.emissive);
            setup.material = &material;
        }
        setup.lights = lights;
        setup.lightCount = viewportLights(*viewport, lights);
        const DWORD ambient = deviceShadow.lightStateShadow[D3DLIGHTSTATE_AMBIENT];
        for (int c = 0; c < 3; ++c)
            setup.ambientLight[c] = float((ambient >> (16 - 8 * c)) & 0xFF) / 255.0f;
        setup.fog = {deviceShadow.lightStateShadow[D3DLIGHTSTATE_FOGMODE], lightStateFloat(D3DLIGHTSTATE_FOGSTART),
                     lightStateFloat(D3DLIGHTSTATE_FOGEND), lightStateFloat(D3DLIGHTSTATE_FOGDENSITY)};
    }
    setup.keepColours = (step.state & ProcessVerticesFlag::NoColor) != 0;
    setup.extents = (step.state & ProcessVerticesFlag::UpdateExtents) != 0;

    ScreenExtent extent = {FLT_MAX, -FLT_MAX, FLT_MAX, -FLT_MAX};
    processSceneVertices(setup, kind, reinterpret_cast<const uint8_t *>(program.vertices.data() + step.first),
                         reinterpret_cast<uint8_t *>(transformed.data() + step.operand),
                         places.data() + step.operand, clipSpace.data() + step.operand, step.count, extent);
    if (setup.extents && extent.minX <= extent.maxX) {
        ExecuteRect &rect = status.extent;
        rect.x1 = std::min<LONG>(rect.x1, extentEdge(extent.minX, false));
        rect.y1 = std::min<LONG>(rect.y1, extentEdge(extent.minY, false));
        rect.x2 = std::max<LONG>(rect.x2, extentEdge(extent.maxX, true));
        rect.y2 = std::max<LONG>(rect.y2, extentEdge(extent.maxY, true));
    }
    return DD_OK;
}

HRESULT Direct3DDeviceObject::loadTexture(const ExecuteStep &step)
{
    // Texture handles are the addresses of our surfaces; neither is read through before it
    // is found among them.
    SurfaceObject *destination = surfaceFromInterface(reinterpret_cast<const void *>(uintptr_t(step.state)));
    SurfaceObject *source = surfaceFromInterface(reinterpret_cast<const void *>(uintptr_t(step.value)));
    if (!destination || !source)
        return DDERR_INVALIDPARAMS;
    flushBatch();
    return destination->Load(static_cast<IDirect3DTexture *>(source));
}

// A texture with a source colour key is always keyed in an execute buffer, whatever
// COLORKEYENABLE says. A handle whose surface the game has released since keys nothing, even
// once a new surface has taken its address, until the handle is set again.
void Direct3DDeviceObject::applyTextureColorKey()
{
    const uint32_t handle = deviceShadow.renderStateShadow[RenderState7::TextureHandle];
    SurfaceObject *texture = handle && !drawingState.textureHandleStale
                                 ? surfaceFromInterface(reinterpret_cast<const void *>(uintptr_t(handle)))
                                 : nullptr;
    const bool keyed = texture && (texture->surfaceDesc.dwFlags & DDSD_CKSRCBLT);
    if (keyed)
        loadColorKeyConstants(texture);
    if (keyed != drawingState.colorKeyActive) {
        drawingState.colorKeyActive = keyed;
        drawingState.shaderStateDirty = true;
    }
}

void Direct3DDeviceObject::drawPoints(const ExecuteStep &step)
{
    flushBatch();
    applyTextureColorKey();
    flushBatch();
    // A POINT record names at most 65,535 vertices, which fit the batch at once.
    BYTE *to = drawBatch.vertices;
    DWORD drawn = 0;
    for (uint32_t i = 0; i < step.count; ++i) {
        const uint32_t number = step.first + i;
        // A point is drawn only where it is; none is clipped.
        if (slotUse(places[number], nearPlaneClipping) != DrawUse::AsItIs)
            continue;
        const TlVertex vertex = onPixelCentres(transformed[number], places[number]);
        memcpy(to, &vertex, sizeof vertex);
        to += sizeof vertex;
        ++drawn;
    }
    if (!drawn)
        return;
    drawBatch.primitiveType = D3DPT_POINTLIST;
    drawBatch.stride = sizeof(TlVertex);
    drawBatch.fvf = tlVertexFormat;
    drawBatch.vertexCount = drawn;
    drawBatch.primitiveCount = drawn;
    drawBatch.indexCount = 0;
    flushBatch();
    markDrawnInto(liveRenderTarget());
}

void Direct3DDeviceObject::drawLines(const ExecuteStep &step)
{
    flushBatch();
    applyTextureColorKey();
    flushBatch();
    // Lines are drawn as one-pixel quads on Direct3D 9's pixel centres already, and from both
    // sides.
    deviceRecord.direct3DDevice9->SetRenderState(d9::D3DRS_CULLMODE, d9::D3DCULL_NONE);
    const uint16_t *numbers = program.indices.data() + step.first;
    for (uint32_t done = 0; done < step.count;) {
        const uint32_t part = std::min(step.count - done, linesPerDraw);
        BYTE *to = drawBatch.vertices;
        DWORD drawn = 0;
        for (uint32_t i = 0; i < part; ++i) {
            const uint16_t *line = numbers + size_t(done + i) * 2;
            const DrawUse use = primitiveUse(places, line, 2, nearPlaneClipping);
            if (use == DrawUse::Leave)
                continue;
            TlVertex ends[clippedCornerRoom] = {transformed[line[0]], transformed[line[1]]};
            if (use == DrawUse::Clip) {
                const ClipCorner corners[2] = {{clipSpace[line[0]], ends[0]}, {clipSpace[line[1]], ends[1]}};
                if (clipAtNearPlane(corners, 2, sceneMapping, ends) != 2)
                    continue;
            }
            const std::array<TlVertex, 6> quad = lineQuadVertices(ends[0], ends[1]);
            memcpy(to, quad.data(), lineVertexBytes);
            to += lineVertexBytes;
            ++drawn;
        }
        if (drawn)
            drawFromBatch(drawn * 6, drawn * 2, 0);
        done += part;
    }
    deviceRecord.direct3DDevice9->SetRenderState(d9::D3DRS_CULLMODE,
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
        done += part;
        bool clipped = false;
        for (uint32_t t = 0; t < part && !clipped; ++t)
            clipped = primitiveUse(places, first + size_t(t) * 3, 3, nearPlaneClipping) == DrawUse::Clip;
        if (clipped) {
            drawClippedTriangles(first, part);
            continue;
        }
        const uint16_t *end = first + size_t(part) * 3;
        const uint16_t lowest = *std::min_element(first, end);
        const uint16_t highest = *std::max_element(first, end);
        const DWORD vertexCount = DWORD(highest) - lowest + 1;

        BYTE *to = drawBatch.vertices;
        for (DWORD i = 0; i < vertexCount; ++i, to += sizeof(TlVertex)) {
            const TlVertex vertex = onPixelCentres(transformed[lowest + i], places[lowest + i]);
            memcpy(to, &vertex, sizeof vertex);
        }
        DWORD drawn = 0;
        for (uint32_t t = 0; t < part; ++t) {
            const uint16_t *triangle = first + size_t(t) * 3;
            if (primitiveUse(places, triangle, 3, nearPlaneClipping) != DrawUse::AsItIs)
                continue;
            for (int k = 0; k < 3; ++k)
                drawBatch.indices[drawn * 3 + k] = WORD(triangle[k] - lowest);
            ++drawn;
        }
        if (drawn)
            drawFromBatch(vertexCount, drawn, drawn * 3);
    }
    markDrawnInto(liveRenderTarget());
}

// A part with triangles that reach past the near plane: each is written out whole, in the
// order of the buffer (a game drawing back to front relies on it), the clipped ones as the
// fan of their part in front.
void Direct3DDeviceObject::drawClippedTriangles(const uint16_t *triangles, uint32_t count)
{
    TlVertex *to = reinterpret_cast<TlVertex *>(drawBatch.vertices);
    DWORD written = 0;
    for (uint32_t t = 0; t < count; ++t) {
        const uint16_t *triangle = triangles + size_t(t) * 3;
        const DrawUse use = primitiveUse(places, triangle, 3, nearPlaneClipping);
        if (use == DrawUse::AsItIs) {
            for (int k = 0; k < 3; ++k)
                to[written++] = onPixelCentres(transformed[triangle[k]], places[triangle[k]]);
            continue;
        }
        if (use != DrawUse::Clip)
            continue;
        ClipCorner corners[3];
        for (int k = 0; k < 3; ++k)
            corners[k] = {clipSpace[triangle[k]], transformed[triangle[k]]};
        TlVertex kept[clippedCornerRoom];
        const unsigned keptCount = clipAtNearPlane(corners, 3, sceneMapping, kept);
        for (unsigned k = 1; k + 1 < keptCount; ++k) {
            to[written++] = kept[0];
            to[written++] = kept[k];
            to[written++] = kept[k + 1];
        }
    }
    if (written)
        drawFromBatch(written, written / 3, 0);
}
