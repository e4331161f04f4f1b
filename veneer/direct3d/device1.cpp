// IDirect3DDevice: creation on a surface, capabilities and texture formats, execute buffers,
// viewports, matrix handles and scenes. Execute is in device1_execute.cpp.
#include "direct3d/device1.h"

#include <cstring>
#include <new>

#include "common/api_lock.h"
#include "direct3d/device7.h"
#include "direct3d/device_caps.h"
#include "direct3d/device_state.h"
#include "direct3d/execute_buffer_object.h"
#include "direct3d/viewport.h"
#include "directdraw/directdraw.h"
#include "directdraw/process_state.h"
#include "directdraw/surface.h"

namespace {


// Every failure other than a full table is answered as a bad argument.
HRESULT matrixResult(MatrixResult result)
{
    switch (result) {
    case MatrixResult::Ok: return DD_OK;
    case MatrixResult::NoFreeHandle: return E_OUTOFMEMORY;
    default: return E_INVALIDARG;
    }
}

} // namespace

Direct3DDeviceObject *Direct3DDeviceObject::create(SurfaceObject *target)
{
    auto *device = new (std::nothrow) Direct3DDeviceObject(target);
    if (!device || !target)
        return device;
    // A version-7 device on the same surface does what every device does on creation: the
    // surface becomes the render target with its chain's depth buffer, the shadow gets its
    // defaults and is replayed. This device stays registered meanwhile, so the temporary
    // one's release leaves the shadow as it is.
    Direct3DDevice7Object *setup = Direct3DDevice7Object::create(
        static_cast<IDirect3D7 *>(target->owner), target->surface7Proxy);
    if (!setup) {
        delete device;
        return nullptr;
    }
    // A surface outside any chain has only its own depth buffer, which the chain lookup does
    // not see.
    if (!target->rootSurface && target->zBuffer && target->zBuffer->renderTarget && deviceRecord.direct3DDevice9)
        deviceRecord.direct3DDevice9->SetDepthStencilSurface(target->zBuffer->renderTarget);
    setup->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, TRUE);
    setup->Release();
    deviceShadow.shadowInitialised = true;
    return device;
}

HRESULT Direct3DDeviceObject::createExecuteBuffer(D3DEXECUTEBUFFERDESC *desc, IDirect3DExecuteBuffer **buffer, IUnknown *outer)
{
    if (!desc || !buffer)
        return E_INVALIDARG;
    ExecuteBufferObject *created = nullptr;
    const HRESULT result = ExecuteBufferObject::create(*desc, &created);
    *buffer = created;
    return result;
}

HRESULT Direct3DDeviceObject::addViewport(IDirect3DViewport *viewport)
{
    if (!viewport)
        return DDERR_INVALIDOBJECT;
    currentViewport = viewport;
    if (ViewportObject *found = ViewportObject::fromInterface(viewport))
        found->attachDevice(this);
    return DD_OK;
}

void Direct3DDeviceObject::deleteViewport(IDirect3DViewport *viewport)
{
    if (ViewportObject *found = ViewportObject::fromInterface(viewport))
        found->detachDevice(this);
    currentViewport = nullptr;
}

HRESULT Direct3DDeviceObject::createMatrix(D3DMATRIXHANDLE *handle)
{
    if (!handle)
        return E_INVALIDARG;
    uint32_t created = 0;
    const MatrixResult result = matrixTable.createMatrix(created);
    if (result == MatrixResult::Ok)
        *handle = created;
    return matrixResult(result);
}

HRESULT Direct3DDeviceObject::setMatrix(D3DMATRIXHANDLE handle, const D3DMATRIX *matrix)
{
    if (!matrix)
        return E_INVALIDARG;
    float values[matrixFloats];
    memcpy(values, matrix, sizeof values);
    return matrixResult(matrixTable.setMatrix(handle, values));
}

HRESULT Direct3DDeviceObject::getMatrix(D3DMATRIXHANDLE handle, D3DMATRIX *matrix)
{
    if (!matrix)
        return E_INVALIDARG;
    float values[matrixFloats];
    const MatrixResult result = matrixTable.getMatrix(handle, values);
    if (result == MatrixResult::Ok)
        memcpy(matrix, values, sizeof values);
    return matrixResult(result);
}

HRESULT Direct3DDeviceObject::deleteMatrix(D3DMATRIXHANDLE handle)
{
    return matrixResult(matrixTable.deleteMatrix(handle));
}

