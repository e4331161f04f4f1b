#pragma once
#include "common/com_object.h"
#include "common/platform.h"
#include "core/execute_buffer.h"
#include "core/matrix_table.h"
#include "core/near_plane_clip.h"
#include "core/vertex_processing.h"
#include "direct3d/device_core.h"
#include "direct3d/device_methods.h"

class SurfaceObject;
class ExecuteBufferObject;
class ViewportObject;

// IDirect3DDevice, the version-1 device: it draws only through execute buffers, whose
// instructions it carries out on the shared device state. It holds no reference on its render
// target, its viewport or its DirectDraw object.
class Direct3DDeviceObject final : public DeviceFront<Direct3DDeviceObject, Device1Version, DeviceCore> {
public:
    // A device drawing into `target` (or into nothing, for nullptr): the target becomes
    // Direct3D 9's render target with its depth buffer, and the shadow state is replayed with
    // specular highlights on. Call with apiLock held. Returns nullptr when memory runs out.
    static Direct3DDeviceObject *create(SurfaceObject *target);


    MatrixTable matrixTable;
    // The viewport last passed to AddViewport, without a reference: an Execute given no
    // viewport of its own maps its vertices onto this one.
    IDirect3DViewport *currentViewport = nullptr;
    // The matrix handles STATETRANSFORM selected for the world, view and projection
    // transforms; 0 stands for the identity.
    uint32_t transformHandles[3] = {};

    // The routines of IDirect3DDevice that are this version's own; DeviceMethods calls them
    // under apiLock.
    HRESULT createExecuteBuffer(D3DEXECUTEBUFFERDESC *desc, IDirect3DExecuteBuffer **buffer, IUnknown *outer);
    HRESULT execute(IDirect3DExecuteBuffer *buffer, IDirect3DViewport *viewport, DWORD flags);
    HRESULT addViewport(IDirect3DViewport *viewport);
    void deleteViewport(IDirect3DViewport *viewport);
    HRESULT createMatrix(D3DMATRIXHANDLE *handle);
    HRESULT setMatrix(D3DMATRIXHANDLE handle, const D3DMATRIX *matrix);
    HRESULT getMatrix(D3DMATRIXHANDLE handle, D3DMATRIX *matrix);
    HRESULT deleteMatrix(D3DMATRIXHANDLE handle);

private:
    explicit Direct3DDeviceObject(SurfaceObject *target) : DeviceFront(nullptr)
    {
        renderTarget = target;
    }
    ~Direct3DDeviceObject() = default;

    // The interpreter (device1_execute.cpp): carries out the decoded steps in order and
    // answers the first failure of one of them.
    HRESULT runProgram(ExecuteStatus &status, ViewportObject *viewport);
    HRESULT processVertices(const ExecuteStep &step, ViewportObject *viewport, ExecuteStatus &status);
    HRESULT runMatrixStep(const ExecuteStep &step);
    HRESULT loadTexture(const ExecuteStep &step);
    bool matrixOf(uint32_t handle, Matrix4 &matrix) const;
    void drawPoints(const ExecuteStep &step);
    void drawLines(const ExecuteStep &step);
    void drawTriangles(const ExecuteStep &step);
    void drawClippedTriangles(const uint16_t *triangles, uint32_t count);
    void applyTextureColorKey();

    // Kept from call to call so that its storage is reused.
    ExecuteProgram program;
    // The transformed vertices the draws index: each Execute starts them as the buffer's
    // vertex range read as D3DTLVERTEX, and PROCESSVERTICES writes its slots. places tells
    // for each slot where it stands (VertexPlace): given by the game, or transformed here in
    // front of the near plane, short of it or behind the eye, in which case clipSpace holds
    // the position a triangle or line using it is clipped from.
    std::vector<TlVertex> transformed;
    std::vector<uint8_t> places;
    std::vector<ClipPosition> clipSpace;
    // How this Execute's PROCESSVERTICES mapped clip space onto the screen, for the corners
    // clipping makes.
    ViewportMapping sceneMapping = {};
    // The game did not ask for unclipped execution: what reaches past the near plane is
    // clipped there.
    bool nearPlaneClipping = true;

    friend class ComObject<Direct3DDeviceObject, DeviceMethods<Direct3DDeviceObject, Device1Version>>;
};
