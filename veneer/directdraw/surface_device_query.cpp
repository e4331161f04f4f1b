// QueryInterface(IID_IDirect3DDevice) on a surface, which makes a version 1 device on the first
// back buffer. The devices are not served yet.
#include "directdraw/surface.h"

HRESULT queryDirect3DDeviceFromSurface(void **ppv)
{
    *ppv = nullptr;
    return E_NOINTERFACE;
}
