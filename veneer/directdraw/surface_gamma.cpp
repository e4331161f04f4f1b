// IDirectDrawGammaControl of surfaces.
#include "directdraw/surface.h"

HRESULT STDMETHODCALLTYPE SurfaceObject::GetGammaRamp(DWORD dwFlags, LPDDGAMMARAMP lpGammaRamp)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::SetGammaRamp(DWORD dwFlags, LPDDGAMMARAMP lpGammaRamp)
{
    return E_NOTIMPL;
}
