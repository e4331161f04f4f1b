// Cooperative level, display mode and the Direct3D 9 device lifecycle.
#include "directdraw/directdraw.h"

HRESULT STDMETHODCALLTYPE DirectDrawObject::RestoreDisplayMode()
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::SetCooperativeLevel(HWND hWnd, DWORD dwFlags)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::SetDisplayMode(DWORD dwWidth, DWORD dwHeight, DWORD dwBPP)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::SetDisplayMode(DWORD dwWidth, DWORD dwHeight, DWORD dwBPP, DWORD dwRefreshRate, DWORD dwFlags)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::RestoreAllSurfaces()
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::TestCooperativeLevel()
{
    return E_NOTIMPL;
}
