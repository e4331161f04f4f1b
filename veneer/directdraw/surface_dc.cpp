// Device contexts of surfaces.
#include "directdraw/surface.h"

HRESULT STDMETHODCALLTYPE SurfaceObject::GetDC(HDC *lphDC)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::ReleaseDC(HDC hDC)
{
    return E_NOTIMPL;
}
