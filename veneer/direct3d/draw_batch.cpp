/*
 * Collects the draws of the devices into one shared vertex and index batch and sends them to
 * Direct3D 9 with as few calls as it can. A draw is checked, copied and moved onto pixel centres,
 * and triangle lists of the same format are merged. Anything that cannot merge flushes the batch
 * first, so draws reach Direct3D 9 in the order they were made. Because appended draws are issued
 * later, device state they depend on must not change until the batch is flushed. Helpers at the
 * end pack strided arrays and keep a render target's pixel copies in step around a draw.
 */
#include "direct3d/draw_batch.h"

#include <stdint.h>

#include "core/vertex_format.h"
#include "direct3d/device_state.h"
#include "direct3d/pixel_shader.h"
#include "common/api_lock.h"
#include "directdraw/process_state.h"
#include "directdraw/surface.h"
#include "directdraw/surface_upload.h"

// About 3 MB in static storage, so it starts zeroed and must not be copied onto a stack.
DrawBatch drawBatch;

// Clears the type, stride and format as well as the counts, whereas flushBatch clears just the
// counts; after this the next draw matches no earlier format.
void DrawBatch::reset()
{
    vertexCount = indexCount = primitiveCount = 0;
    primitiveType = stride = fvf = 0;
}

namespace {

// One user-pointer draw, wrapped in a scene unless the game has one open.
void drawUserPointer(DWORD primitiveType, DWORD primitiveCount, const BYTE *vertices,
                     DWORD vertexCount, DWORD stride, DWORD fvf, const WORD *indices,
                     DWORD indexCount)
{
    deviceRecord.direct3DDevice9->SetFVF(fvf);
    if (!drawingState.insideScene)
        deviceRecord.direct3DDevice9->BeginScene();
    const auto type = static_cast<d9::D3DPRIMITIVETYPE>(primitiveType);
    // An index count of 0 is what marks a draw without indices, so the pointer itself is not
    // looked at.
    if (indexCount)
        deviceRecord.direct3DDevice9->DrawIndexedPrimitiveUP(type, 0, vertexCount, primitiveCount, indices,
                                                d9::D3DFMT_INDEX16, vertices, stride);
    else
        deviceRecord.direct3DDevice9->DrawPrimitiveUP(type, primitiveCount, vertices, stride);
    if (!drawingState.insideScene)
        deviceRecord.direct3DDevice9->EndScene();
}

void shiftPretransformed(BYTE *vertices, DWORD vertexCount, DWORD stride, DWORD fvf)
{
    // The whole position field is compared, since a blend-weight format such as XYZB1 shares the
    // XYZRHW bit and must not be shifted.
    if ((fvf & Fvf::PositionMask) != Fvf::XyzRhw)
        return;
    for (DWORD i = 0; i < vertexCount; ++i) {
        float xy[2];
        BYTE *vertex = vertices + static_cast<size_t>(i) * stride;
        // Position comes first in a vertex; memcpy is used because packed vertices need not be
        // aligned for float access.
        memcpy(xy, vertex, sizeof xy);
        xy[0] -= pixelCentreShift;
        xy[1] -= pixelCentreShift;
        memcpy(vertex, xy, sizeof xy);
    }
}

// A draw that does not fit the batch even alone: drawn at once from a copy of its own, so
// that the shift of pre-transformed vertices leaves the game's memory alone.
HRESULT drawOwnCopy(DWORD primitiveType, DWORD primitiveCount, DWORD fvf, DWORD stride,
                    const BYTE *vertices, DWORD vertexCount, const WORD *indices, DWORD indexCount)
{
    // size_t is 32 bits wide in the shipped library.
    const uint64_t wideBytes = static_cast<uint64_t>(vertexCount) * stride;
    if (wideBytes > SIZE_MAX)
        return DDERR_INVALIDPARAMS;
    const size_t bytes = static_cast<size_t>(wideBytes);
    BYTE *copy = static_cast<BYTE *>(malloc(bytes));
    if (!copy)
        return DDERR_OUTOFMEMORY;
    memcpy(copy, vertices, bytes);
    shiftPretransformed(copy, vertexCount, stride, fvf);
    // On a lost device the draw is skipped and the caller still gets DD_OK.
    if (deviceRecord.direct3DDevice9->TestCooperativeLevel() == D3D_OK)
        drawUserPointer(primitiveType, primitiveCount, copy, vertexCount, stride, fvf, indices,
                        indexCount);
    // Direct3D 9 has finished with user-pointer vertices once the draw call returns, so the copy
    // can go at once.
    free(copy);
    return DD_OK;
}

HRESULT appendDraw(DWORD primitiveType, DWORD fvf, const void *source, DWORD vertexCount,
                   bool indexed, const WORD *indices, DWORD indexCount)
{
    if (!primitiveTypeKnown(primitiveType) ||
        !drawCountsWithinLimits(primitiveType, vertexCount, indexCount, indexed))
        return DDERR_INVALIDPARAMS;
    // Without a device, a draw with a known type and valid counts succeeds and does nothing;
    // format, pointers and indices go unchecked.
    if (!deviceRecord.direct3DDevice9)
        return DD_OK;
    if (!fvfIsDrawable(fvf))
        return DDERR_INVALIDPARAMS;
    const DWORD stride = strideFromFvf(fvf);
    // A format without any vertex data describes nothing to draw.
    if (stride == 0)
        return DDERR_INVALIDPARAMS;
    const DWORD primitiveCount = primitiveCountFor(primitiveType, indexed ? indexCount : vertexCount);
    // This comes before the pointer check, so a draw too short for one primitive succeeds even
    // with null pointers.
    if (primitiveCount == 0)
        return DD_OK;
    // Only whole triangles: a trailing partial one would shift every triangle of the draws
    // merged after it.
    if (primitiveType == PrimitiveType::TriangleList) {
        // A list of 7 vertices makes 2 triangles, so 6 are kept. An indexed draw trims its indices
        // and keeps its vertices.
        if (indexed)
            indexCount = primitiveCount * 3;
        else
            vertexCount = primitiveCount * 3;
    }
    if (!source || vertexCount == 0 || (indexed && !indices))
        return DDERR_INVALIDPARAMS;
    if (indexed) {
        // Once merged, an index past this draw's own vertices would reach those of another draw.
        // Indices trimmed off above are not checked.
        for (DWORD i = 0; i < indexCount; ++i)
            if (indices[i] >= vertexCount)
                return DDERR_INVALIDPARAMS;
    }
    const BYTE *vertices = static_cast<const BYTE *>(source);
    const uint64_t bytes = static_cast<uint64_t>(vertexCount) * stride;

    if (bytes > batchVertexByteRoom || (indexed && indexCount > batchIndexRoom)) {
        // Earlier draws go out first, and the flush also brings the pixel shader up to date for
        // the draw that follows.
        flushBatch();
        return drawOwnCopy(primitiveType, primitiveCount, fvf, stride, vertices, vertexCount,
                           indices, indexCount);
    }

    // Just triangle lists merge, as joined strips or fans would grow triangles between draws.
    // Indexed and unindexed draws stay apart because indexCount decides how the whole batch is
    // drawn. Render states and textures are not compared, so whoever changes them has to flush
    // beforehand.
    const bool joins =
        drawBatch.primitiveType == primitiveType && primitiveType == PrimitiveType::TriangleList &&
        drawBatch.stride == stride && drawBatch.fvf == fvf &&
        (indexed ? (drawBatch.indexCount != 0 || drawBatch.vertexCount == 0)
                 : drawBatch.indexCount == 0) &&
        uint64_t(drawBatch.vertexCount) + vertexCount < batchVertexLimit &&
        static_cast<uint64_t>(drawBatch.vertexCount) * stride + bytes <= batchVertexByteRoom &&
        (!indexed || drawBatch.indexCount + indexCount <= batchIndexRoom);
    if (!joins)
        flushBatch();

    // Zero after a flush, otherwise the number of vertices already waiting.
    const DWORD base = drawBatch.vertexCount;
    BYTE *destination = drawBatch.vertices + static_cast<size_t>(base) * stride;
    memcpy(destination, vertices, static_cast<size_t>(bytes));
    drawBatch.primitiveType = primitiveType;
    drawBatch.stride = stride;
    drawBatch.fvf = fvf;
    // Shifts the new vertices alone; starting at the front of the batch would move earlier ones
    // twice.
    shiftPretransformed(destination, vertexCount, stride, fvf);
    if (indexed) {
        WORD *to = drawBatch.indices + drawBatch.indexCount;
        // Indices are rebased onto the batch: with 4 vertices waiting, 0, 1, 2 become 4, 5, 6.
        for (DWORD i = 0; i < indexCount; ++i)
            to[i] = static_cast<WORD>(indices[i] + base);
    }
    drawBatch.vertexCount += vertexCount;
    drawBatch.primitiveCount += primitiveCount;
    drawBatch.indexCount += indexed ? indexCount : 0;
    return DD_OK;
}

} // namespace

void flushBatch()
{
    if (deviceRecord.direct3DDevice9) {
        // Done even when the batch is empty. The flag stays set while there is no device or no
        // pixel shader 2.0.
        if (deviceRecord.pixelShader20Available && drawingState.shaderStateDirty) {
            selectPixelShader();
            drawingState.shaderStateDirty = false;
        }
        if (drawBatch.vertexCount > 0 && deviceRecord.direct3DDevice9->TestCooperativeLevel() == D3D_OK)
            drawUserPointer(drawBatch.primitiveType, drawBatch.primitiveCount, drawBatch.vertices,
                            drawBatch.vertexCount, drawBatch.stride, drawBatch.fvf,
                            drawBatch.indices, drawBatch.indexCount);
    }
    // Emptied whether or not anything was drawn, so draws pending on a lost or missing device are
    // dropped. Type, stride and format remain, letting a matching triangle list join the empty
    // batch without another flush.
    drawBatch.vertexCount = 0;
    drawBatch.primitiveCount = 0;
    drawBatch.indexCount = 0;
}

HRESULT appendToBatch(DWORD primitiveType, DWORD fvf, const void *vertices, DWORD vertexCount,
                      const WORD *indices, DWORD indexCount)
{
    return appendDraw(primitiveType, fvf, vertices, vertexCount, true, indices, indexCount);
}

HRESULT appendToBatch(DWORD primitiveType, DWORD fvf, const void *vertices, DWORD vertexCount)
{
    return appendDraw(primitiveType, fvf, vertices, vertexCount, false, nullptr, 0);
}

BYTE *interleaveStridedVertices(DWORD fvf, const D3DDRAWPRIMITIVESTRIDEDDATA &data,
                                DWORD vertexCount)
{
    if (!fvfIsDrawable(fvf))
        return nullptr;
    const DWORD stride = strideFromFvf(fvf);
    const uint64_t bytes = static_cast<uint64_t>(vertexCount) * stride;
    if (bytes > 0x7FFFFFFF)
        return nullptr;
    // At least one byte is requested, so zero vertices still give a pointer to free. Zeroed memory
    // supplies the value of missing arrays.
    BYTE *packed = static_cast<BYTE *>(calloc(bytes ? static_cast<size_t>(bytes) : 1, 1));
    if (!packed)
        return nullptr;

    // One run of bytes within the packed vertex. Parts are listed in the format's memory order:
    // position, normal, reserved, diffuse, specular, texture coordinates.
    struct Part {
        const D3DDP_PTRSTRIDE *source; // nullptr: no array, the bytes stay zero
        DWORD size;
    };
    Part parts[4 + D3DDP_MAXTEXCOORD];
    unsigned partCount = 0;
    // The position with its blend weights, as one part of the position array.
    parts[partCount++] = {&data.position, strideFromFvf(fvf & Fvf::PositionMask)};
    if (fvf & Fvf::Normal)
        parts[partCount++] = {&data.normal, 12};
    if (fvf & Fvf::Reserved1)
        parts[partCount++] = {nullptr, 4};
    if (fvf & Fvf::Diffuse)
        parts[partCount++] = {&data.diffuse, 4};
    if (fvf & Fvf::Specular)
        parts[partCount++] = {&data.specular, 4};
    const unsigned sets = texCoordSetCount(fvf);
    for (unsigned set = 0; set < sets; ++set)
        parts[partCount++] = {&data.textureCoords[set], texCoordSetSize(fvf, set)};

    BYTE *destination = packed;
    for (DWORD i = 0; i < vertexCount; ++i) {
        for (unsigned p = 0; p < partCount; ++p) {
            const Part &part = parts[p];
            if (part.source && part.source->lpvData)
                memcpy(destination,
                       static_cast<const BYTE *>(part.source->lpvData) +
                           static_cast<size_t>(i) * part.source->dwStride,
                       part.size);
            // Advances even when nothing was copied, keeping later parts in place. For XYZ,
            // diffuse and one two-float texture set, the parts start at 0, 12 and 16 in a 24-byte
            // vertex.
            destination += part.size;
        }
    }
    return packed;
}

// ---- The render target of a draw ----------------------------------------------------

namespace {

// Where the postponed upload of a back buffer happens: its IDirectDrawSurface4 Unlock, under
// the lock this routine's callers already hold.
void uploadPostponedPixels(SurfaceObject *surface)
{
    surface->unlockUnderApiLock(SurfaceForm::surface4);
}

} // namespace

void completeDeferredUpload(SurfaceObject *renderTarget)
{
    if (!renderTarget)
        return;
    if (renderTarget->uploadDeferred) {
        // Raised just for this one unlock and lowered straight after, so later unlocks do not see
        // it.
        renderTarget->forcedUpload = 1;
        uploadPostponedPixels(renderTarget);
        renderTarget->forcedUpload = 0;
    }
    // Blits since the last upload wrote only the staging copy: the draw goes on top of them.
    uploadStagingAhead(*renderTarget);
}

void markDrawnInto(SurfaceObject *renderTarget)
{
    if (!renderTarget)
        return;
    renderTarget->gpuWritten = 1;
    // Reads the depth-write state as it is now, so call this before that state changes. Any value
    // other than 1 leaves the Z buffer unmarked.
    if (deviceShadow.renderStateShadow[RenderState7::ZWriteEnable] == 1 && renderTarget->zBuffer)
        renderTarget->zBuffer->gpuWritten = 1;
}
