#pragma once
// The one process-wide batch of pending vertices that every device version, the
// presentation and the depth write-back append to, and flushBatch, the one routine that sends
// it to Direct3D 9. Everything here runs with apiLock held.
#include "common/platform.h"
#include "direct3d/device_caches.h"

class SurfaceObject;

constexpr unsigned batchVertexByteRoom = 3000000;
constexpr unsigned batchIndexRoom = 16000;
// A draw joins the batch only while the batch stays below this many vertices, which keeps
// the rebased indices of an indexed batch within 16 bits.
constexpr unsigned batchVertexLimit = 30000;

struct DrawBatch {
    BYTE vertices[batchVertexByteRoom];
    WORD indices[batchIndexRoom];
    DWORD vertexCount;
    DWORD indexCount; // 0 for a batch drawn without indices
    DWORD primitiveCount;
    DWORD primitiveType;
    DWORD stride;
    DWORD fvf;

    // Empty, as at load (the vertex and index rooms keep their bytes).
    void reset();
};
extern DrawBatch drawBatch;


// Brings the vertex declaration and pixel shader up to date when the state changed, draws
// what the batch holds and empties it.
void flushBatch();

// Appends one draw, flushing first when the draw cannot join the batch. A draw too large for the batch's rooms
// is drawn at once from a copy of its own. Pre-transformed vertices are moved onto
// Direct3D 9's pixel centres. Returns DDERR_INVALIDPARAMS, with nothing appended, for an
// unknown primitive type, counts past Direct3D 7's limits, a missing vertex pointer, a vertex format the batch cannot carry or an index that lies past
// the draw's vertices.
HRESULT appendToBatch(DWORD primitiveType, DWORD fvf, const void *vertices, DWORD vertexCount);
HRESULT appendToBatch(DWORD primitiveType, DWORD fvf, const void *vertices, DWORD vertexCount,
                      const WORD *indices, DWORD indexCount);

// Carries out the upload that an Unlock of the render target postponed, so that a draw or
// clear lands on the game's latest pixels.
void completeDeferredUpload(SurfaceObject *renderTarget);

// Records that Direct3D 9 now holds newer contents of the render target (and, while depth
// writes are on, of its Z buffer) than their pixel memory.
void markDrawnInto(SurfaceObject *renderTarget);

// Interleaves the arrays of a strided draw into packed vertices of the format's stride. A
// missing array leaves its bytes zero. Returns nullptr when memory runs out; free() the
// result.
BYTE *interleaveStridedVertices(DWORD fvf, const D3DDRAWPRIMITIVESTRIDEDDATA &data,
                                DWORD vertexCount);
