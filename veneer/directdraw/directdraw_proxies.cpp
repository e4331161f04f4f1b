// Later interface versions reach the object through the base of their own version, with
// the arguments and the result unchanged.
#include "directdraw/directdraw.h"

// The cast selects the object's base for this version, and the call then runs through that base's
// method table. Naming the version matters because other DirectDraw versions declare methods of
// the same name, some with different parameter types. count.object is dereferenced without a
// check, so the proxy must have a live object behind it. The forwarder takes no lock itself;
// compact() takes apiLock and answers E_NOTIMPL.
HRESULT STDMETHODCALLTYPE DirectDraw2Proxy::Compact()
{
    return static_cast<IDirectDraw2 *>(count.object)->Compact();
}

// The object ignores the flags and the outer unknown, so passing a non-null pUnkOuter is not
// refused. A null lplpDDClipper gives E_INVALIDARG. If no clipper can be made, the caller's
// pointer is set to null and the result is E_OUTOFMEMORY.
HRESULT STDMETHODCALLTYPE DirectDraw2Proxy::CreateClipper(DWORD dwFlags, LPDIRECTDRAWCLIPPER *lplpDDClipper, IUnknown *pUnkOuter)
{
    return static_cast<IDirectDraw2 *>(count.object)->CreateClipper(dwFlags, lplpDDClipper, pUnkOuter);
}

// Both lpColorTable and lplpDDPalette must be non-null. That test comes before anything is
// written, so after E_INVALIDARG the caller's pointer keeps its old value, while after
// E_OUTOFMEMORY it is null.
HRESULT STDMETHODCALLTYPE DirectDraw2Proxy::CreatePalette(DWORD dwFlags, LPPALETTEENTRY lpColorTable, LPDIRECTDRAWPALETTE *lplpDDPalette, IUnknown *pUnkOuter)
{
    return static_cast<IDirectDraw2 *>(count.object)->CreatePalette(dwFlags, lpColorTable, lplpDDPalette, pUnkOuter);
}

// This version speaks the 108-byte DDSURFACEDESC and the first surface interface. The IDirectDraw4
// and IDirectDraw7 methods of the same name take the 124-byte descriptor and return other surface
// interfaces, so the call cannot be sent through those bases.
HRESULT STDMETHODCALLTYPE DirectDraw2Proxy::CreateSurface(LPDDSURFACEDESC lpDDSurfaceDesc, LPDIRECTDRAWSURFACE *lplpDDSurface, IUnknown *pUnkOuter)
{
    return static_cast<IDirectDraw2 *>(count.object)->CreateSurface(lpDDSurfaceDesc, lplpDDSurface, pUnkOuter);
}

HRESULT STDMETHODCALLTYPE DirectDraw2Proxy::DuplicateSurface(LPDIRECTDRAWSURFACE lpDDSurface, LPDIRECTDRAWSURFACE *lplpDupDDSurface)
{
    return static_cast<IDirectDraw2 *>(count.object)->DuplicateSurface(lpDDSurface, lplpDupDDSurface);
}

// The callback receives short descriptors. With no filter, an adapter mode of 640x480 produces
// 320x240 and then 640x480 at 8 bits (pitches 320 and 640), the same pair at 16 bits (640 and
// 1280) and again at 32 bits (1280 and 2560). DDENUMRET_CANCEL ends the sequence at once, and the
// result is still DD_OK.
HRESULT STDMETHODCALLTYPE DirectDraw2Proxy::EnumDisplayModes(DWORD dwFlags, LPDDSURFACEDESC lpDDSurfaceDesc, LPVOID lpContext, LPDDENUMMODESCALLBACK lpEnumModesCallback)
{
    return static_cast<IDirectDraw2 *>(count.object)->EnumDisplayModes(dwFlags, lpDDSurfaceDesc, lpContext, lpEnumModesCallback);
}

HRESULT STDMETHODCALLTYPE DirectDraw2Proxy::EnumSurfaces(DWORD dwFlags, LPDDSURFACEDESC lpDDSD, LPVOID lpContext, LPDDENUMSURFACESCALLBACK lpEnumSurfacesCallback)
{
    return static_cast<IDirectDraw2 *>(count.object)->EnumSurfaces(dwFlags, lpDDSD, lpContext, lpEnumSurfacesCallback);
}

// The object changes nothing here and reports DD_OK.
HRESULT STDMETHODCALLTYPE DirectDraw2Proxy::FlipToGDISurface()
{
    return static_cast<IDirectDraw2 *>(count.object)->FlipToGDISurface();
}

// One of the two pointers may be null, but not both. Each structure's dwSize must be set before
// the call, because it limits the copy: 316 copies 316 bytes, while 400 copies the 380 that exist
// and still reports 400.
HRESULT STDMETHODCALLTYPE DirectDraw2Proxy::GetCaps(LPDDCAPS lpDDDriverCaps, LPDDCAPS lpDDHELCaps)
{
    return static_cast<IDirectDraw2 *>(count.object)->GetCaps(lpDDDriverCaps, lpDDHELCaps);
}

// The caller must set dwSize to 108 or 124 first; any other value gives DDERR_INVALIDPARAMS. The
// answer comes from the settings, not the screen: 640x480 at 16 bits gives a pitch of 16 / 8 * 640
// = 1280. The refresh rate field is filled in, but DDSD_REFRESHRATE is not among the flags.
HRESULT STDMETHODCALLTYPE DirectDraw2Proxy::GetDisplayMode(LPDDSURFACEDESC lpDDSurfaceDesc)
{
    return static_cast<IDirectDraw2 *>(count.object)->GetDisplayMode(lpDDSurfaceDesc);
}

// The count is set to 0 if its pointer is given, the code array is left untouched, and the result
// is E_NOTIMPL.
HRESULT STDMETHODCALLTYPE DirectDraw2Proxy::GetFourCCCodes(LPDWORD lpNumCodes, LPDWORD lpCodes)
{
    return static_cast<IDirectDraw2 *>(count.object)->GetFourCCCodes(lpNumCodes, lpCodes);
}

HRESULT STDMETHODCALLTYPE DirectDraw2Proxy::GetGDISurface(LPDIRECTDRAWSURFACE *lplpGDIDDSurface)
{
    return static_cast<IDirectDraw2 *>(count.object)->GetGDISurface(lplpGDIDDSurface);
}

// The figure is the refresh rate held in the settings; the monitor is not asked.
HRESULT STDMETHODCALLTYPE DirectDraw2Proxy::GetMonitorFrequency(LPDWORD lpdwFrequency)
{
    return static_cast<IDirectDraw2 *>(count.object)->GetMonitorFrequency(lpdwFrequency);
}

HRESULT STDMETHODCALLTYPE DirectDraw2Proxy::GetScanLine(LPDWORD lpdwScanLine)
{
    return static_cast<IDirectDraw2 *>(count.object)->GetScanLine(lpdwScanLine);
}

// The state comes from the Direct3D 9 device's raster status. While there is no device the zeroed
// status stands, so the caller reads FALSE with DD_OK.
HRESULT STDMETHODCALLTYPE DirectDraw2Proxy::GetVerticalBlankStatus(WINBOOL *lpbIsInVB)
{
    return static_cast<IDirectDraw2 *>(count.object)->GetVerticalBlankStatus(lpbIsInVB);
}

// The GUID is ignored and the result is DD_OK, however often it is called.
HRESULT STDMETHODCALLTYPE DirectDraw2Proxy::Initialize(GUID *lpGUID)
{
    return static_cast<IDirectDraw2 *>(count.object)->Initialize(lpGUID);
}

HRESULT STDMETHODCALLTYPE DirectDraw2Proxy::RestoreDisplayMode()
{
    return static_cast<IDirectDraw2 *>(count.object)->RestoreDisplayMode();
}

HRESULT STDMETHODCALLTYPE DirectDraw2Proxy::SetCooperativeLevel(HWND hWnd, DWORD dwFlags)
{
    return static_cast<IDirectDraw2 *>(count.object)->SetCooperativeLevel(hWnd, dwFlags);
}

// The refresh rate and flags parameters start with this version; the first IDirectDraw takes only
// width, height and depth.
HRESULT STDMETHODCALLTYPE DirectDraw2Proxy::SetDisplayMode(DWORD dwWidth, DWORD dwHeight, DWORD dwBPP, DWORD dwRefreshRate, DWORD dwFlags)
{
    return static_cast<IDirectDraw2 *>(count.object)->SetDisplayMode(dwWidth, dwHeight, dwBPP, dwRefreshRate, dwFlags);
}

// Returns DD_OK at once; neither the flags nor the event handle is looked at.
HRESULT STDMETHODCALLTYPE DirectDraw2Proxy::WaitForVerticalBlank(DWORD dwFlags, HANDLE hEvent)
{
    return static_cast<IDirectDraw2 *>(count.object)->WaitForVerticalBlank(dwFlags, hEvent);
}

// The object does not read the caps, so the figures are the same for every kind of memory asked
// about. Either output pointer may be null.
HRESULT STDMETHODCALLTYPE DirectDraw2Proxy::GetAvailableVidMem(LPDDSCAPS lpDDCaps, LPDWORD lpdwTotal, LPDWORD lpdwFree)
{
    return static_cast<IDirectDraw2 *>(count.object)->GetAvailableVidMem(lpDDCaps, lpdwTotal, lpdwFree);
}

// From here on the calls go through the IDirectDraw4 base, whose methods use DDSURFACEDESC2 and
// IDirectDrawSurface4 where version 2 has the older types.
HRESULT STDMETHODCALLTYPE DirectDraw4Proxy::Compact()
{
    return static_cast<IDirectDraw4 *>(count.object)->Compact();
}

HRESULT STDMETHODCALLTYPE DirectDraw4Proxy::CreateClipper(DWORD dwFlags, LPDIRECTDRAWCLIPPER *lplpDDClipper, IUnknown *pUnkOuter)
{
    return static_cast<IDirectDraw4 *>(count.object)->CreateClipper(dwFlags, lplpDDClipper, pUnkOuter);
}

HRESULT STDMETHODCALLTYPE DirectDraw4Proxy::CreatePalette(DWORD dwFlags, LPPALETTEENTRY lpColorTable, LPDIRECTDRAWPALETTE *lplpDDPalette, IUnknown *pUnkOuter)
{
    return static_cast<IDirectDraw4 *>(count.object)->CreatePalette(dwFlags, lpColorTable, lplpDDPalette, pUnkOuter);
}

HRESULT STDMETHODCALLTYPE DirectDraw4Proxy::CreateSurface(LPDDSURFACEDESC2 lpDDSurfaceDesc, LPDIRECTDRAWSURFACE4 *lplpDDSurface, IUnknown *pUnkOuter)
{
    return static_cast<IDirectDraw4 *>(count.object)->CreateSurface(lpDDSurfaceDesc, lplpDDSurface, pUnkOuter);
}

HRESULT STDMETHODCALLTYPE DirectDraw4Proxy::DuplicateSurface(LPDIRECTDRAWSURFACE4 lpDDSurface, LPDIRECTDRAWSURFACE4 *lplpDupDDSurface)
{
    return static_cast<IDirectDraw4 *>(count.object)->DuplicateSurface(lpDDSurface, lplpDupDDSurface);
}

// Without DDEDM_REFRESHRATES, neighbouring modes that differ only in rate are merged: 640x480 at
// 60 and 75 Hz is reported once per depth, with rate 0. With the flag both are reported with their
// own rates. The callback runs while apiLock is held, so other threads' locked calls wait until it
// returns.
HRESULT STDMETHODCALLTYPE DirectDraw4Proxy::EnumDisplayModes(DWORD dwFlags, LPDDSURFACEDESC2 lpDDSurfaceDesc, LPVOID lpContext, LPDDENUMMODESCALLBACK2 lpEnumModesCallback)
{
    return static_cast<IDirectDraw4 *>(count.object)->EnumDisplayModes(dwFlags, lpDDSurfaceDesc, lpContext, lpEnumModesCallback);
}

// The callback type belongs to this version: it is handed an IDirectDrawSurface4 and a
// DDSURFACEDESC2, so it must reach the object through the matching base.
HRESULT STDMETHODCALLTYPE DirectDraw4Proxy::EnumSurfaces(DWORD dwFlags, LPDDSURFACEDESC2 lpDDSD, LPVOID lpContext, LPDDENUMSURFACESCALLBACK2 lpEnumSurfacesCallback)
{
    return static_cast<IDirectDraw4 *>(count.object)->EnumSurfaces(dwFlags, lpDDSD, lpContext, lpEnumSurfacesCallback);
}

HRESULT STDMETHODCALLTYPE DirectDraw4Proxy::FlipToGDISurface()
{
    return static_cast<IDirectDraw4 *>(count.object)->FlipToGDISurface();
}

HRESULT STDMETHODCALLTYPE DirectDraw4Proxy::GetCaps(LPDDCAPS lpDDDriverCaps, LPDDCAPS lpDDHELCaps)
{
    return static_cast<IDirectDraw4 *>(count.object)->GetCaps(lpDDDriverCaps, lpDDHELCaps);
}

// Size and rate come from the screen here, but the depth still comes from the settings. On a
// 1920x1080 desktop at 60 Hz, a game that asked for 640x480 at 16 bits reads 1920x1080, 60 Hz, 16
// bits and a pitch of 16 / 8 * 1920 = 3840.
HRESULT STDMETHODCALLTYPE DirectDraw4Proxy::GetDisplayMode(LPDDSURFACEDESC2 lpDDSurfaceDesc)
{
    return static_cast<IDirectDraw4 *>(count.object)->GetDisplayMode(lpDDSurfaceDesc);
}

HRESULT STDMETHODCALLTYPE DirectDraw4Proxy::GetFourCCCodes(LPDWORD lpNumCodes, LPDWORD lpCodes)
{
    return static_cast<IDirectDraw4 *>(count.object)->GetFourCCCodes(lpNumCodes, lpCodes);
}

HRESULT STDMETHODCALLTYPE DirectDraw4Proxy::GetGDISurface(LPDIRECTDRAWSURFACE4 *lplpGDIDDSurface)
{
    return static_cast<IDirectDraw4 *>(count.object)->GetGDISurface(lplpGDIDDSurface);
}

HRESULT STDMETHODCALLTYPE DirectDraw4Proxy::GetMonitorFrequency(LPDWORD lpdwFrequency)
{
    return static_cast<IDirectDraw4 *>(count.object)->GetMonitorFrequency(lpdwFrequency);
}

HRESULT STDMETHODCALLTYPE DirectDraw4Proxy::GetScanLine(LPDWORD lpdwScanLine)
{
    return static_cast<IDirectDraw4 *>(count.object)->GetScanLine(lpdwScanLine);
}

HRESULT STDMETHODCALLTYPE DirectDraw4Proxy::GetVerticalBlankStatus(WINBOOL *lpbIsInVB)
{
    return static_cast<IDirectDraw4 *>(count.object)->GetVerticalBlankStatus(lpbIsInVB);
}

HRESULT STDMETHODCALLTYPE DirectDraw4Proxy::Initialize(GUID *lpGUID)
{
    return static_cast<IDirectDraw4 *>(count.object)->Initialize(lpGUID);
}

HRESULT STDMETHODCALLTYPE DirectDraw4Proxy::RestoreDisplayMode()
{
    return static_cast<IDirectDraw4 *>(count.object)->RestoreDisplayMode();
}

HRESULT STDMETHODCALLTYPE DirectDraw4Proxy::SetCooperativeLevel(HWND hWnd, DWORD dwFlags)
{
    return static_cast<IDirectDraw4 *>(count.object)->SetCooperativeLevel(hWnd, dwFlags);
}

HRESULT STDMETHODCALLTYPE DirectDraw4Proxy::SetDisplayMode(DWORD dwWidth, DWORD dwHeight, DWORD dwBPP, DWORD dwRefreshRate, DWORD dwFlags)
{
    return static_cast<IDirectDraw4 *>(count.object)->SetDisplayMode(dwWidth, dwHeight, dwBPP, dwRefreshRate, dwFlags);
}

HRESULT STDMETHODCALLTYPE DirectDraw4Proxy::WaitForVerticalBlank(DWORD dwFlags, HANDLE hEvent)
{
    return static_cast<IDirectDraw4 *>(count.object)->WaitForVerticalBlank(dwFlags, hEvent);
}

// The caps type changes from DDSCAPS to DDSCAPS2 in this version. The object's shared method takes
// it as a plain const void pointer, which suits both.
HRESULT STDMETHODCALLTYPE DirectDraw4Proxy::GetAvailableVidMem(LPDDSCAPS2 lpDDCaps, LPDWORD lpdwTotal, LPDWORD lpdwFree)
{
    return static_cast<IDirectDraw4 *>(count.object)->GetAvailableVidMem(lpDDCaps, lpdwTotal, lpdwFree);
}

// This method and the three after it have no counterpart in IDirectDraw2, so DirectDraw2Proxy does
// not forward them.
HRESULT STDMETHODCALLTYPE DirectDraw4Proxy::GetSurfaceFromDC(HDC hdc, LPDIRECTDRAWSURFACE4 *pSurf)
{
    return static_cast<IDirectDraw4 *>(count.object)->GetSurfaceFromDC(hdc, pSurf);
}

HRESULT STDMETHODCALLTYPE DirectDraw4Proxy::RestoreAllSurfaces()
{
    return static_cast<IDirectDraw4 *>(count.object)->RestoreAllSurfaces();
}

HRESULT STDMETHODCALLTYPE DirectDraw4Proxy::TestCooperativeLevel()
{
    return static_cast<IDirectDraw4 *>(count.object)->TestCooperativeLevel();
}

// The identifier has no size field, so only the interface version tells the object how much to
// write. This base gets the 1064-byte layout; sending the call through IDirectDraw7 would write
// 1072 bytes, 8 past the end of the caller's structure.
HRESULT STDMETHODCALLTYPE DirectDraw4Proxy::GetDeviceIdentifier(LPDDDEVICEIDENTIFIER pDDDI, DWORD dwFlags)
{
    return static_cast<IDirectDraw4 *>(count.object)->GetDeviceIdentifier(pDDDI, dwFlags);
}

// The IDirectDraw7 base serves from here up to EvaluateMode. Surfaces are now IDirectDrawSurface7
// pointers, while the descriptor stays DDSURFACEDESC2.
HRESULT STDMETHODCALLTYPE DirectDraw7Proxy::Compact()
{
    return static_cast<IDirectDraw7 *>(count.object)->Compact();
}

HRESULT STDMETHODCALLTYPE DirectDraw7Proxy::CreateClipper(DWORD dwFlags, LPDIRECTDRAWCLIPPER *lplpDDClipper, IUnknown *pUnkOuter)
{
    return static_cast<IDirectDraw7 *>(count.object)->CreateClipper(dwFlags, lplpDDClipper, pUnkOuter);
}

HRESULT STDMETHODCALLTYPE DirectDraw7Proxy::CreatePalette(DWORD dwFlags, LPPALETTEENTRY lpColorTable, LPDIRECTDRAWPALETTE *lplpDDPalette, IUnknown *pUnkOuter)
{
    return static_cast<IDirectDraw7 *>(count.object)->CreatePalette(dwFlags, lpColorTable, lplpDDPalette, pUnkOuter);
}

HRESULT STDMETHODCALLTYPE DirectDraw7Proxy::CreateSurface(LPDDSURFACEDESC2 lpDDSurfaceDesc, LPDIRECTDRAWSURFACE7 *lplpDDSurface, IUnknown *pUnkOuter)
{
    return static_cast<IDirectDraw7 *>(count.object)->CreateSurface(lpDDSurfaceDesc, lplpDDSurface, pUnkOuter);
}

HRESULT STDMETHODCALLTYPE DirectDraw7Proxy::DuplicateSurface(LPDIRECTDRAWSURFACE7 lpDDSurface, LPDIRECTDRAWSURFACE7 *lplpDupDDSurface)
{
    return static_cast<IDirectDraw7 *>(count.object)->DuplicateSurface(lpDDSurface, lplpDupDDSurface);
}

// The callback type is the same as in version 4, so both versions share the long-descriptor
// enumeration.
HRESULT STDMETHODCALLTYPE DirectDraw7Proxy::EnumDisplayModes(DWORD dwFlags, LPDDSURFACEDESC2 lpDDSurfaceDesc, LPVOID lpContext, LPDDENUMMODESCALLBACK2 lpEnumModesCallback)
{
    return static_cast<IDirectDraw7 *>(count.object)->EnumDisplayModes(dwFlags, lpDDSurfaceDesc, lpContext, lpEnumModesCallback);
}

HRESULT STDMETHODCALLTYPE DirectDraw7Proxy::EnumSurfaces(DWORD dwFlags, LPDDSURFACEDESC2 lpDDSD, LPVOID lpContext, LPDDENUMSURFACESCALLBACK7 lpEnumSurfacesCallback)
{
    return static_cast<IDirectDraw7 *>(count.object)->EnumSurfaces(dwFlags, lpDDSD, lpContext, lpEnumSurfacesCallback);
}

HRESULT STDMETHODCALLTYPE DirectDraw7Proxy::FlipToGDISurface()
{
    return static_cast<IDirectDraw7 *>(count.object)->FlipToGDISurface();
}

HRESULT STDMETHODCALLTYPE DirectDraw7Proxy::GetCaps(LPDDCAPS lpDDDriverCaps, LPDDCAPS lpDDHELCaps)
{
    return static_cast<IDirectDraw7 *>(count.object)->GetCaps(lpDDDriverCaps, lpDDHELCaps);
}

// If Windows cannot report the current screen settings, size and rate fall back to the mode the
// game asked for, and the call still succeeds.
HRESULT STDMETHODCALLTYPE DirectDraw7Proxy::GetDisplayMode(LPDDSURFACEDESC2 lpDDSurfaceDesc)
{
    return static_cast<IDirectDraw7 *>(count.object)->GetDisplayMode(lpDDSurfaceDesc);
}

HRESULT STDMETHODCALLTYPE DirectDraw7Proxy::GetFourCCCodes(LPDWORD lpNumCodes, LPDWORD lpCodes)
{
    return static_cast<IDirectDraw7 *>(count.object)->GetFourCCCodes(lpNumCodes, lpCodes);
}

HRESULT STDMETHODCALLTYPE DirectDraw7Proxy::GetGDISurface(LPDIRECTDRAWSURFACE7 *lplpGDIDDSurface)
{
    return static_cast<IDirectDraw7 *>(count.object)->GetGDISurface(lplpGDIDDSurface);
}

HRESULT STDMETHODCALLTYPE DirectDraw7Proxy::GetMonitorFrequency(LPDWORD lpdwFrequency)
{
    return static_cast<IDirectDraw7 *>(count.object)->GetMonitorFrequency(lpdwFrequency);
}

HRESULT STDMETHODCALLTYPE DirectDraw7Proxy::GetScanLine(LPDWORD lpdwScanLine)
{
    return static_cast<IDirectDraw7 *>(count.object)->GetScanLine(lpdwScanLine);
}

HRESULT STDMETHODCALLTYPE DirectDraw7Proxy::GetVerticalBlankStatus(WINBOOL *lpbIsInVB)
{
    return static_cast<IDirectDraw7 *>(count.object)->GetVerticalBlankStatus(lpbIsInVB);
}

HRESULT STDMETHODCALLTYPE DirectDraw7Proxy::Initialize(GUID *lpGUID)
{
    return static_cast<IDirectDraw7 *>(count.object)->Initialize(lpGUID);
}

HRESULT STDMETHODCALLTYPE DirectDraw7Proxy::RestoreDisplayMode()
{
    return static_cast<IDirectDraw7 *>(count.object)->RestoreDisplayMode();
}

HRESULT STDMETHODCALLTYPE DirectDraw7Proxy::SetCooperativeLevel(HWND hWnd, DWORD dwFlags)
{
    return static_cast<IDirectDraw7 *>(count.object)->SetCooperativeLevel(hWnd, dwFlags);
}

HRESULT STDMETHODCALLTYPE DirectDraw7Proxy::SetDisplayMode(DWORD dwWidth, DWORD dwHeight, DWORD dwBPP, DWORD dwRefreshRate, DWORD dwFlags)
{
    return static_cast<IDirectDraw7 *>(count.object)->SetDisplayMode(dwWidth, dwHeight, dwBPP, dwRefreshRate, dwFlags);
}

HRESULT STDMETHODCALLTYPE DirectDraw7Proxy::WaitForVerticalBlank(DWORD dwFlags, HANDLE hEvent)
{
    return static_cast<IDirectDraw7 *>(count.object)->WaitForVerticalBlank(dwFlags, hEvent);
}

HRESULT STDMETHODCALLTYPE DirectDraw7Proxy::GetAvailableVidMem(LPDDSCAPS2 lpDDCaps, LPDWORD lpdwTotal, LPDWORD lpdwFree)
{
    return static_cast<IDirectDraw7 *>(count.object)->GetAvailableVidMem(lpDDCaps, lpdwTotal, lpdwFree);
}

HRESULT STDMETHODCALLTYPE DirectDraw7Proxy::GetSurfaceFromDC(HDC hdc, LPDIRECTDRAWSURFACE7 *pSurf)
{
    return static_cast<IDirectDraw7 *>(count.object)->GetSurfaceFromDC(hdc, pSurf);
}

HRESULT STDMETHODCALLTYPE DirectDraw7Proxy::RestoreAllSurfaces()
{
    return static_cast<IDirectDraw7 *>(count.object)->RestoreAllSurfaces();
}

HRESULT STDMETHODCALLTYPE DirectDraw7Proxy::TestCooperativeLevel()
{
    return static_cast<IDirectDraw7 *>(count.object)->TestCooperativeLevel();
}

// The structure is cleared before it is filled, so fields the object does not set read as zero.
// This version's longer layout also gets dwWHQLLevel, set to 1.
HRESULT STDMETHODCALLTYPE DirectDraw7Proxy::GetDeviceIdentifier(LPDDDEVICEIDENTIFIER2 pDDDI, DWORD dwFlags)
{
    return static_cast<IDirectDraw7 *>(count.object)->GetDeviceIdentifier(pDDDI, dwFlags);
}

// The object answers E_NOTIMPL without reading the list of modes.
HRESULT STDMETHODCALLTYPE DirectDraw7Proxy::StartModeTest(LPSIZE pModes, DWORD dwNumModes, DWORD dwFlags)
{
    return static_cast<IDirectDraw7 *>(count.object)->StartModeTest(pModes, dwNumModes, dwFlags);
}

// The result is E_NOTIMPL and pTimeout is not written, so the caller must not read a timeout from
// it.
HRESULT STDMETHODCALLTYPE DirectDraw7Proxy::EvaluateMode(DWORD dwFlags, DWORD *pTimeout)
{
    return static_cast<IDirectDraw7 *>(count.object)->EvaluateMode(dwFlags, pTimeout);
}

// This proxy also forwards Direct3D 7 methods. From here on the cast names the object's IDirect3D7
// base instead, because IDirectDraw7 does not declare these methods.
HRESULT STDMETHODCALLTYPE DirectDraw7Proxy::EnumDevices(LPD3DENUMDEVICESCALLBACK7 cb, void *ctx)
{
    return static_cast<IDirect3D7 *>(count.object)->EnumDevices(cb, ctx);
}

// The surface pointer is passed on exactly as the game gave it, with no conversion here, so the
// object has to accept whatever IDirectDrawSurface7 pointer the game holds.
HRESULT STDMETHODCALLTYPE DirectDraw7Proxy::CreateDevice(REFCLSID rclsid, IDirectDrawSurface7 *surface, struct IDirect3DDevice7 **device)
{
    return static_cast<IDirect3D7 *>(count.object)->CreateDevice(rclsid, surface, device);
}

HRESULT STDMETHODCALLTYPE DirectDraw7Proxy::CreateVertexBuffer(D3DVERTEXBUFFERDESC *desc, struct IDirect3DVertexBuffer7 **buffer, DWORD flags)
{
    return static_cast<IDirect3D7 *>(count.object)->CreateVertexBuffer(desc, buffer, flags);
}

// The callback and its context go straight through, so the object calls the game's function
// directly and the proxy takes no part in the enumeration.
HRESULT STDMETHODCALLTYPE DirectDraw7Proxy::EnumZBufferFormats(REFCLSID device_iid, LPD3DENUMPIXELFORMATSCALLBACK cb, void *ctx)
{
    return static_cast<IDirect3D7 *>(count.object)->EnumZBufferFormats(device_iid, cb, ctx);
}

HRESULT STDMETHODCALLTYPE DirectDraw7Proxy::EvictManagedTextures()
{
    return static_cast<IDirect3D7 *>(count.object)->EvictManagedTextures();
}
