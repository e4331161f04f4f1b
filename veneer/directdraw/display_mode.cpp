// Cooperative level, display mode and the Direct3D 9 device lifecycle.
#include <algorithm>

#include "common/api_lock.h"
#include "common/direct3d9_helpers.h"
#include "directdraw/device_lifecycle.h"
#include "directdraw/directdraw.h"
#include "directdraw/presentation.h"
#include "directdraw/process_state.h"
#include "directdraw/surface.h"
#include "directdraw/settings.h"
#include "directdraw/window_hooks.h"
#include "directdraw/window_proc.h"

namespace {

// Whether the current device was made for a windowed cooperative level: SetDisplayMode's
// fast path is only taken when nothing that device creation reads has changed.
LONG deviceMadeForWindowedLevel = -1;

// The form of the request changes more than its arguments. directDraw1 carries no refresh rate, so
// 60 is stored for it; it also replaces the activate hook and may switch the device to software
// vertex processing. directDraw2 compares and stores the refresh rate it is given.
enum class DisplayModeForm { directDraw1, directDraw2 };

d9::D3DDEVTYPE chooseDeviceType()
{
    // A d3dref9.dll beside the game's executable asks for the reference rasteriser.
    char path[MAX_PATH + 16] = "";
    // The buffer is 16 bytes longer than the limit given here, so the 12 bytes of "d3dref9.dll"
    // and its terminator still fit after the longest path accepted. A length of MAX_PATH means the
    // path was cut short, and the hardware device is taken.
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        deviceRecord.useReferenceDevice = 0;
        return d9::D3DDEVTYPE_HAL;
    }
    char *lastSeparator = strrchr(path, '\\');
    char *end = lastSeparator ? lastSeparator + 1 : path;
    strcpy(end, "d3dref9.dll");
    // Loading the DLL is just the test for its presence, so the module is freed again at once.
    HMODULE probe = LoadLibraryA(path);
    if (probe) {
        FreeLibrary(probe);
        deviceRecord.useReferenceDevice = 1;
        return d9::D3DDEVTYPE_REF;
    }
    deviceRecord.useReferenceDevice = 0;
    return d9::D3DDEVTYPE_HAL;
}

void readCapabilities(d9::D3DDEVTYPE type)
{
    d9::D3DCAPS9 caps = {};
    if (FAILED(deviceRecord.direct3D9->GetDeviceCaps(0, type, &caps))) {
        // With no capabilities to read, clipping of transformed vertices counts as absent, which
        // sends a directDraw1 device to software vertex processing in changeDisplayMode.
        deviceRecord.clipTransformedVertices = false;
        return;
    }
    if (caps.PixelShaderVersion >= D3DPS_VERSION(2, 0))
        deviceRecord.pixelShader20Available = true;
    deviceRecord.clipTransformedVertices = (caps.PrimitiveMiscCaps & D3DPMISCCAPS_CLIPTLVERTS) != 0;

    deviceRecord.depthTextureFormat = DepthTextureFormat::none;
    const DWORD depthFormats[] = {MAKEFOURCC('D', 'F', '1', '6'), MAKEFOURCC('D', 'F', '2', '4'),
                                  MAKEFOURCC('I', 'N', 'T', 'Z')};
    // The loop does not stop at a hit, so the last supported format wins. With DF16 and INTZ both
    // available, i = 0 stores 1 and i = 2 then overwrites it with 3. With none available the value
    // stays DepthTextureFormat::none.
    for (LONG i = 0; i < 3; ++i) {
        if (deviceRecord.direct3D9->CheckDeviceFormat(0, type, d9::D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL,
                                         d9::D3DRTYPE_TEXTURE,
                                         static_cast<d9::D3DFORMAT>(depthFormats[i])) == D3D_OK)
            deviceRecord.depthTextureFormat = DepthTextureFormat(i + 1);
    }
}

// The presentation setting can force a window whatever the game asked for; under
// PresentationSetting::application the cooperative level decides. That is why changeDisplayMode
// compares the level with the one the device was made for.
bool windowedPresentation()
{
    return settings.presentationSetting == PresentationSetting::windowed ||
           (settings.presentationSetting == PresentationSetting::application && gameWindowRecord.cooperativeWindowed);
}

// Reads the display size, refresh rate and presentation settings, so loadSettings has to run
// first. The result stays in deviceRecord, where prepareFallback patches it between creation
// tries.
void fillPresentParameters()
{
    d9::D3DPRESENT_PARAMETERS &p = deviceRecord.presentParameters;
    p = {};
    p.BackBufferWidth = settings.displayWidth;
    p.BackBufferHeight = settings.displayHeight;
    p.BackBufferFormat = d9::D3DFMT_A8R8G8B8;
    p.BackBufferCount = 1;
    switch (settings.antialiasingSetting) {
    case AntialiasingSetting::msaa2x: p.MultiSampleType = d9::D3DMULTISAMPLE_2_SAMPLES; break;
    case AntialiasingSetting::msaa4x: p.MultiSampleType = d9::D3DMULTISAMPLE_4_SAMPLES; break;
    case AntialiasingSetting::msaa8x: p.MultiSampleType = d9::D3DMULTISAMPLE_8_SAMPLES; break;
    default: p.MultiSampleType = d9::D3DMULTISAMPLE_NONE; break;
    }
    p.MultiSampleQuality = 0;
    // Direct3D 9 accepts multisampling only with the DISCARD swap effect, so the antialiasing
    // cases above depend on this line.
    p.SwapEffect = d9::D3DSWAPEFFECT_DISCARD;
    // With no device window named here, Direct3D presents to the focus window, which
    // tryCreateDevice passes as the game window.
    p.hDeviceWindow = nullptr;
    p.Windowed = windowedPresentation() ? TRUE : FALSE;
    // No depth buffer comes with the device, so the format on the next line is ignored and
    // changeDisplayMode clears the colour target alone.
    p.EnableAutoDepthStencil = FALSE;
    p.AutoDepthStencilFormat = d9::D3DFMT_D16;
    p.Flags = 0;
    // Direct3D 9 requires a refresh rate of 0 for a windowed swap chain; a non-zero value would
    // make CreateDevice fail.
    p.FullScreen_RefreshRateInHz = p.Windowed ? 0 : settings.displayRefreshRate;
    p.PresentationInterval = (p.Windowed || settings.vsyncSetting == VsyncSetting::disabled)
                                 ? D3DPRESENT_INTERVAL_IMMEDIATE
                                 : D3DPRESENT_INTERVAL_ONE;
}

// One CreateDevice try after the first: the settings of the fallback attempt, the back buffer
// and the window resized to the new display mode.
void prepareFallback(DWORD attempt)
{
    // The size, and in full screen the refresh rate, are copied over afterwards. The multisample
    // type, Windowed and the presentation interval keep what fillPresentParameters chose for the
    // first try.
    loadSettings(attempt);
    deviceRecord.presentParameters.BackBufferWidth = settings.displayWidth;
    deviceRecord.presentParameters.BackBufferHeight = settings.displayHeight;
    if (!deviceRecord.presentParameters.Windowed)
        deviceRecord.presentParameters.FullScreen_RefreshRateInHz = settings.displayRefreshRate;
    SetWindowPos(gameWindowRecord.gameWindow, HWND_NOTOPMOST, 0, 0, settings.displayWidth, settings.displayHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED | SWP_SHOWWINDOW);
}

// Makes the device on the game window with the current present parameters. A failed try leaves
// direct3DDevice9 null, so a null test on it tells whether a device exists.
HRESULT tryCreateDevice(d9::D3DDEVTYPE type)
{
    d9::IDirect3DDevice9 *device = nullptr;
    // Mixed vertex processing is what lets changeDisplayMode turn on software processing later.
    // FPU_PRESERVE keeps the calling thread's floating-point precision, which Direct3D 9 would
    // otherwise lower to single.
    HRESULT result = deviceRecord.direct3D9->CreateDevice(0, type, gameWindowRecord.gameWindow,
                                             D3DCREATE_MIXED_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE,
                                             &deviceRecord.presentParameters, &device);
    deviceRecord.direct3DDevice9 = SUCCEEDED(result) ? device : nullptr;
    return result;
}

// The creation ladder: the first try with the chosen display mode, then refresh 0, then the
// doubled display, then the desktop. D3DERR_NOTAVAILABLE (a mode the adapter lacks) counts
// as a refused call, like D3DERR_INVALIDCALL.
bool createDeviceWithFallbacks(d9::D3DDEVTYPE type)
{
    // A refused mode moves one rung down, a lost device jumps straight to the desktop try, and
    // another error ends the ladder. For example, D3DERR_INVALIDCALL at A followed by
    // D3DERR_DEVICELOST at B skips C and goes on to D.
    auto refused = [](HRESULT r) { return r == D3DERR_INVALIDCALL || r == D3DERR_NOTAVAILABLE; };
    HRESULT result = tryCreateDevice(type); // A
    if (SUCCEEDED(result))
        return true;
    if (refused(result)) {
        prepareFallback(settingsAttemptDefaultRefresh); // B
        result = tryCreateDevice(type);
        if (SUCCEEDED(result))
            return true;
        if (refused(result)) {
            prepareFallback(settingsAttemptDoubledDisplay); // C
            result = tryCreateDevice(type);
            if (SUCCEEDED(result))
                return true;
            if (!refused(result) && result != D3DERR_DEVICELOST)
                return false;
        } else if (result != D3DERR_DEVICELOST) {
            return false;
        }
    } else if (result != D3DERR_DEVICELOST) {
        return false;
    }
    // Reached after a refusal at C or a lost device at A, B or C. The outcome of this try is the
    // outcome of the whole ladder.
    prepareFallback(settingsAttemptDesktop); // D
    return SUCCEEDED(tryCreateDevice(type));
}

// Makes a 1x1 opaque white texture and binds it to stages 0 to 7, so that a stage with no other
// texture set samples 1.0 in each channel. If creation fails, the stages are left unbound.
void createWhiteTexture()
{
    d9::IDirect3DTexture9 *texture = nullptr;
    if (FAILED(d9::D3DXCreateTexture(deviceRecord.direct3DDevice9, 1, 1, 1, 0, d9::D3DFMT_A8R8G8B8,
                                     d9::D3DPOOL_MANAGED, &texture)) || !texture)
        return;
    d9::D3DLOCKED_RECT locked;
    if (SUCCEEDED(texture->LockRect(0, &locked, nullptr, D3DLOCK_NOSYSLOCK))) {
        *static_cast<DWORD *>(locked.pBits) = 0xFFFFFFFF;
        texture->UnlockRect(0);
    }
    deviceRecord.whiteTexture = texture;
    for (DWORD stage = 0; stage < 8; ++stage)
        deviceRecord.direct3DDevice9->SetTexture(stage, deviceRecord.whiteTexture);
}

void startPresentationTimer()
{
    // An earlier timer is ended first, so that one timer runs at a time and each timeBeginPeriod
    // is matched by one timeEndPeriod.
    stopPresentationTimer();
    // The period is in whole milliseconds, rounded down: 60 Hz gives 16, 144 Hz gives 6, and an
    // unset rate of 0 takes 16 without dividing.
    UINT period = settings.appRefreshRate ? 1000 / settings.appRefreshRate : 16;
    if (period == 0)
        period = 1; // refresh rates above 1000 Hz: a zero delay would make timeSetEvent fail
    timeBeginPeriod(1);
    deviceRecord.presentTimerId = timeSetEvent(period, 1, presentTimerProc, 0, TIME_PERIODIC);
    // stopPresentationTimer does nothing when the id is 0, so the raised timer resolution has to
    // be given back here if timeSetEvent fails.
    if (!deviceRecord.presentTimerId)
        timeEndPeriod(1);
}

void placeWindow()
{
    // Unlike windowedPresentation, this looks at the setting alone and not at the cooperative
    // level.
    const bool windowed = settings.presentationSetting == PresentationSetting::windowed;
    DWORD style = windowed ? (WS_VISIBLE | WS_CAPTION | WS_SYSMENU) : WS_POPUP;
    RECT rect = {0, 0, static_cast<LONG>(settings.displayWidth), static_cast<LONG>(settings.displayHeight)};
    // Grows the rectangle from the client size to the outer window size. Its left and top may turn
    // negative, so sizes below are taken as differences.
    AdjustWindowRect(&rect, style, GetMenu(gameWindowRecord.gameWindow) != nullptr);
    RECT work = {};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    LONG x = 0, y = 0;
    if (windowed) {
        if (settings.displayWidth < settings.desktopWidth && settings.displayHeight < settings.desktopHeight) {
            // Centres the framed window against the right and bottom edges of the work area. With
            // work.right at 1920 and a frame 806 wide, x is (1920 - 806) / 2 = 557.
            x = (work.right - (rect.right - rect.left)) / 2;
            y = (work.bottom - (rect.bottom - rect.top)) / 2;
        } else {
            // A display that reaches the desktop size in either direction gets no frame and is cut
            // to the desktop. A 1024x1200 display on a 1920x1080 desktop becomes a 1024x1080 popup
            // at x = 448, y = 0.
            style = WS_POPUP;
            rect.left = rect.top = 0;
            rect.right = static_cast<LONG>(std::min(settings.displayWidth, settings.desktopWidth));
            rect.bottom = static_cast<LONG>(std::min(settings.displayHeight, settings.desktopHeight));
            x = settings.displayWidth < settings.desktopWidth ? (settings.desktopWidth - settings.displayWidth) / 2 : 0;
            y = settings.displayHeight < settings.desktopHeight ? (settings.desktopHeight - settings.displayHeight) / 2 : 0;
        }
    }
    // When the application decides on presentation and its size is shown unscaled, the window's
    // style and place are left as the game set them.
    if (settings.displayWidth == settings.appWidth && settings.displayHeight == settings.appHeight &&
        settings.presentationSetting == PresentationSetting::application)
        return;
    SetWindowLongA(gameWindowRecord.gameWindow, GWL_STYLE, style);
    SetWindowPos(gameWindowRecord.gameWindow, HWND_NOTOPMOST, x, y, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOZORDER | SWP_FRAMECHANGED | SWP_SHOWWINDOW);
}

// Confines the cursor to the application's width and height, measured from the window's client
// origin. With that origin at (100, 50) and a 640x480 mode, the clip runs from (100, 50) to (740,
// 530). It uses the window's current position, so it has to follow placeWindow.
void clipCursorToApplicationScreen()
{
    POINT topLeft = {0, 0};
    POINT bottomRight = {static_cast<LONG>(settings.appWidth), static_cast<LONG>(settings.appHeight)};
    ClientToScreen(gameWindowRecord.gameWindow, &topLeft);
    ClientToScreen(gameWindowRecord.gameWindow, &bottomRight);
    RECT clip = {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
    ClipCursor(&clip);
}

// Fills desktopGammaRamp from the first source that answers: the screen, then the device, then an
// identity ramp. It needs an existing device for the second source.
void captureDesktopGammaRamp()
{
    HDC screen = GetDC(nullptr);
    BOOL read = screen && GetDeviceGammaRamp(screen, &deviceRecord.desktopGammaRamp);
    if (screen)
        ReleaseDC(nullptr, screen);
    if (read)
        return;
    d9::D3DGAMMARAMP ramp = {};
    deviceRecord.direct3DDevice9->GetGammaRamp(0, &ramp);
    bool allZero = true;
    for (int i = 0; i < 256; ++i) {
        deviceRecord.desktopGammaRamp.red[i] = static_cast<WORD>((ramp.red[i] >> 8) | (ramp.red[i] << 8));
        deviceRecord.desktopGammaRamp.green[i] = static_cast<WORD>((ramp.green[i] >> 8) | (ramp.green[i] << 8));
        deviceRecord.desktopGammaRamp.blue[i] = static_cast<WORD>((ramp.blue[i] >> 8) | (ramp.blue[i] << 8));
        allZero = allZero && !ramp.red[i] && !ramp.green[i] && !ramp.blue[i];
    }
    // The identity spreads 0 to 255 over the full 16-bit range: 255 * 257 is 65535 and 128 * 257
    // is 32896.
    if (allZero) {
        // Neither the screen nor the device could tell: take the identity.
        for (int i = 0; i < 256; ++i)
            deviceRecord.desktopGammaRamp.red[i] = deviceRecord.desktopGammaRamp.green[i] = deviceRecord.desktopGammaRamp.blue[i] =
                static_cast<WORD>(i * 257);
    }
}

// Everything that hangs on the device, the device and IDirect3D9, gone. Under apiLock.
void tearDownDevice(bool removeHook)
{
    // The timer stops before the surfaces, shader caches and device it works alongside are taken
    // away.
    stopPresentationTimer();
    if (removeHook)
        removeActivateHook();
    // Surface resources and shaders belong to the device, so they go before releaseDeviceObjects
    // drops the device itself.
    releaseEverySurfaceResources();
    emptyShaderCaches();
    InterlockedExchange(&deviceRecord.presentPending, 0);
    InterlockedExchange(&deviceRecord.deviceLost, 0);
    releaseDeviceObjects();
    // setCooperativeLevel stores 0 or 1 as the level, so -1 matches neither and the next mode
    // change builds a device.
    deviceMadeForWindowedLevel = -1;
}

// Either keeps the present device, hands the request to the window's thread, or tears everything
// down and builds it again. Once the teardown has begun, a failure leaves no device behind, so
// repeating the same request goes through the full path again.
HRESULT changeDisplayMode(DirectDrawObject *object, DisplayModeForm form, DWORD width, DWORD height,
                       DWORD bitsPerPixel, DWORD refreshRate)
{
    // No device can show a screen without pixels; nothing is torn down for such a request.
    if (width == 0 || height == 0 || bitsPerPixel == 0)
        return DDERR_INVALIDMODE;
    ApiLockGuard lock;
    // directDraw1 has no rate to compare, so a mode of the same size set earlier through
    // directDraw2 at, say, 75 Hz counts as the same and keeps its rate.
    const bool sameMode = settings.appWidth == width && settings.appHeight == height &&
                          (form == DisplayModeForm::directDraw1 || settings.appRefreshRate == refreshRate);
    if (sameMode && deviceRecord.direct3DDevice9 && deviceMadeForWindowedLevel == gameWindowRecord.cooperativeWindowed) {
        // Colour depth is not part of the comparison: the back buffer is A8R8G8B8 for any
        // requested depth, so a change from 16 to 32 bits needs no new device. A lost device fails
        // the test below and falls through to the rebuild.
        settings.appBitsPerPixel = bitsPerPixel;
        if (SUCCEEDED(deviceRecord.direct3DDevice9->TestCooperativeLevel()))
            return DD_OK;
    }
    if (!IsWindow(gameWindowRecord.gameWindow))
        gameWindowRecord.gameWindow = GetActiveWindow();
    if (IsWindow(gameWindowRecord.gameWindow))
        installGameWindowProc();
    if (offGameWindowThread()) {
        // The request travels with the hand-over: written into the application mode here, it
        // would make the window thread's call find the same mode and keep the old device.
        const DisplayModeRequest request = {
            form == DisplayModeForm::directDraw1 ? DirectDrawForm::directDraw1 : DirectDrawForm::directDraw2,
            width, height, bitsPerPixel, refreshRate};
        // The window's thread needs apiLock to carry out the change, so waiting for it with the
        // lock held would block both.
        lock.unlock();
        // A window thread that never took the request up has set no mode.
        return handOverToWindowThread(object, handOverSetDisplayMode, 1000, DDERR_UNSUPPORTEDMODE, &request);
    }

    // A directDraw2 change leaves an installed activate hook in place, since only the directDraw1
    // branch below installs a new one.
    tearDownDevice(form == DisplayModeForm::directDraw1);

    deviceRecord.direct3D9 = d9::Direct3DCreate9(D3D_SDK_VERSION);
    if (!deviceRecord.direct3D9)
        return DDERR_UNSUPPORTEDMODE;
    d9::D3DDEVTYPE type = chooseDeviceType();
    readCapabilities(type);

    // The application mode is written on the window's thread alone, after the comparison above has
    // used the old values and the old device is gone.
    settings.appWidth = width;
    settings.appHeight = height;
    settings.appBitsPerPixel = bitsPerPixel;
    settings.appRefreshRate = form == DisplayModeForm::directDraw2 ? refreshRate : 60;
    loadSettings(settingsAttemptFirst);
    fillPresentParameters();
    // The window takes its place before the device is made on it: under Wine a windowed
    // swap chain keeps presenting at the size its window had at creation. (Placed again
    // below, for a fallback that changed the display mode.)
    placeWindow();
    if (!createDeviceWithFallbacks(type))
        return DDERR_UNSUPPORTEDMODE;
    deviceRecord.deviceOwner = object;
    deviceMadeForWindowedLevel = gameWindowRecord.cooperativeWindowed;
    // A device that cannot clip already transformed vertices in hardware has them processed in
    // software for directDraw1.
    if (form == DisplayModeForm::directDraw1 && !deviceRecord.clipTransformedVertices)
        deviceRecord.direct3DDevice9->SetSoftwareVertexProcessing(TRUE);
    startPresentationTimer();
    if (form == DisplayModeForm::directDraw1) {
        removeActivateHook();
        gameWindowRecord.activateHook = SetWindowsHookExA(WH_CALLWNDPROCRET, activateHookProc, nullptr, GetCurrentThreadId());
    }
    createDepthReadbackSurfaces();
    createWhiteTexture();
    if (deviceRecord.pixelShader20Available) {
        fillPresentationCacheEntries();
        loadPresentationEffect();
    }
    // Only the back buffer exists: the device has no depth buffer to clear.
    deviceRecord.direct3DDevice9->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    // The surfaces lost their resources in tearDownDevice and can get new ones only now that a
    // device exists.
    recreateEverySurfaceResources();
    placeWindow();
    SetForegroundWindow(gameWindowRecord.gameWindow);
    if (settings.presentationSetting == PresentationSetting::windowed)
        EnableMenuItem(GetSystemMenu(gameWindowRecord.gameWindow, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_DISABLED | MF_GRAYED);
    clipCursorToApplicationScreen();
    replayDeviceState(object);
    captureDesktopGammaRamp();
    // The guard is released by hand before applyGammaSetting, which comes last because
    // captureDesktopGammaRamp must have stored the desktop's ramp first.
    lock.unlock();
    applyGammaSetting(object);
    return DD_OK;
}

} // namespace

// The zero test makes repeated calls harmless and keeps timeEndPeriod paired with the
// timeBeginPeriod of a timer that really started.
void stopPresentationTimer()
{
    if (!deviceRecord.presentTimerId)
        return;
    timeKillEvent(deviceRecord.presentTimerId);
    timeEndPeriod(1);
    deviceRecord.presentTimerId = 0;
}

// Clearing the handle lets tearDownDevice, changeDisplayMode and DllMain each call this without
// knowing whether a hook is installed.
void removeActivateHook()
{
    if (!gameWindowRecord.activateHook)
        return;
    UnhookWindowsHookEx(gameWindowRecord.activateHook);
    gameWindowRecord.activateHook = nullptr;
}

// Releases in order of dependence: the objects made on the device, then the device, then the
// IDirect3D9 that made it.
void releaseDeviceObjects()
{
    releaseAndClear(deviceRecord.presentEffect);
    releaseAndClear(deviceRecord.depthReadbackCopy);
    releaseAndClear(deviceRecord.depthReadbackTarget);
    releaseAndClear(deviceRecord.whiteTexture);
    releaseAndClear(deviceRecord.direct3DDevice9);
    releaseAndClear(deviceRecord.direct3D9);
}

HRESULT DirectDrawObject::setCooperativeLevel(HWND window, DWORD flags)
{
    if (flags == 0)
        return E_INVALIDARG;
    // An exclusive level belongs to a window: without one there is nothing to make the
    // device on, and the thread's active window need not be the game's.
    if ((flags & DDSCL_EXCLUSIVE) && !IsWindow(window))
        return DDERR_INVALIDPARAMS;
    ApiLockGuard lock;
    // The window procedure is given back to the previously subclassed window before another window
    // may take its place; changeDisplayMode installs it again for the new one.
    if (IsWindow(gameWindowRecord.subclassedWindow) && gameWindowRecord.windowSubclassed) {
        gameWindowRecord.windowSubclassed = 0;
        SetWindowLongA(gameWindowRecord.subclassedWindow, GWL_WNDPROC, reinterpret_cast<LONG>(gameWindowRecord.originalWindowProc));
        gameWindowRecord.subclassedWindow = nullptr;
    }
    gameWindowRecord.gameWindow = IsWindow(window) ? window : GetActiveWindow();
    // Either flag makes the level full screen (0); a plain DDSCL_NORMAL gives 1. The value feeds
    // windowedPresentation and the fast path of changeDisplayMode.
    gameWindowRecord.cooperativeWindowed = (flags & (DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE)) ? 0 : 1;
    if (flags != cooperativeLevelFlags && IsWindow(gameWindowRecord.gameWindow)) {
        // Applies when a full-screen or exclusive level replaces a different earlier one. The
        // flags are 0 before the first level and after restoreDisplayMode, so no mode is set from
        // here in those cases.
        if (cooperativeLevelFlags != 0 && (flags & (DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE))) {
            DEVMODEA mode = {};
            mode.dmSize = sizeof(mode);
            // A current mode equal to the desktop's shows that no other display mode is in force,
            // so the desktop size is set as the application's mode.
            if (EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode) &&
                mode.dmPelsWidth == settings.desktopWidth && mode.dmPelsHeight == settings.desktopHeight) {
                // The values are copied while the lock is held, because the call below runs after
                // it is released.
                DWORD width = settings.desktopWidth, height = settings.desktopHeight;
                DWORD bits = settings.appBitsPerPixel, refresh = settings.appRefreshRate;
                lock.unlock();
                static_cast<IDirectDraw2 *>(this)->SetDisplayMode(width, height, bits, refresh, 0);
                lock.lock();
            }
        }
        cooperativeLevelFlags = flags;
    }
    return DD_OK;
}

// IDirectDraw's form takes no refresh rate.
HRESULT DirectDrawObject::setDisplayMode(DirectDrawForm form, DWORD width, DWORD height, DWORD bitsPerPixel,
                                         DWORD refreshRate, DWORD)
{
    // A mode the game asks for stays, whatever its window's size (CreateSurface sets the flag
    // again after the calls it makes itself).
    {
        // The inner block ends this guard before changeDisplayMode, which takes apiLock itself and
        // must be able to let it go while another thread does the work.
        ApiLockGuard lock;
        modeFollowsWindow = false;
    }
    if (form == DirectDrawForm::directDraw1)
        return changeDisplayMode(this, DisplayModeForm::directDraw1, width, height, bitsPerPixel, 0);
    return changeDisplayMode(this, DisplayModeForm::directDraw2, width, height, bitsPerPixel, refreshRate);
}

// Undoes what a mode change set up: the device, timer and hook, then the window procedure and the
// cursor clip. Off the window's thread the work is handed over with the lock released.
HRESULT DirectDrawObject::restoreDisplayMode()
{
    ApiLockGuard lock;
    if (offGameWindowThread()) {
        lock.unlock();
        return handOverToWindowThread(this, handOverRestoreDisplayMode, 10000, DD_OK);
    }
    tearDownDevice(true);
    removeGameWindowProc();
    ClipCursor(nullptr);
    // With the flags back at 0, the next setCooperativeLevel counts as a first one and sets no
    // display mode by itself.
    cooperativeLevelFlags = 0;
    return DD_OK;
}
