#pragma once
// For the tests that link the library's objects: the process's Direct3D 9 device made by the
// test itself, as SetDisplayMode would make it, on a hidden window of the test's own.
#include <gtest/gtest.h>

#include "common/direct3d9_helpers.h"
#include "common/platform.h"
#include "directdraw/process_state.h"

// A width x height windowed HAL device with an A8R8G8B8 back buffer; it becomes direct3D9 and
// direct3DDevice9. Call from a test or fixture (it asserts).
inline void createWindowedTestDevice(const char *windowClassName, UINT width, UINT height, HWND *window)
{
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = windowClassName;
    RegisterClassA(&windowClass);
    *window = CreateWindowA(windowClassName, windowClassName, WS_OVERLAPPEDWINDOW, 0, 0, width, height, nullptr,
                            nullptr, windowClass.hInstance, nullptr);
    ASSERT_NE(*window, nullptr);
    deviceRecord.direct3D9 = d9::Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(deviceRecord.direct3D9, nullptr);
    d9::D3DPRESENT_PARAMETERS parameters = {};
    parameters.Windowed = TRUE;
    parameters.SwapEffect = d9::D3DSWAPEFFECT_DISCARD;
    parameters.BackBufferFormat = d9::D3DFMT_A8R8G8B8;
    parameters.BackBufferWidth = width;
    parameters.BackBufferHeight = height;
    ASSERT_EQ(deviceRecord.direct3D9->CreateDevice(D3DADAPTER_DEFAULT, d9::D3DDEVTYPE_HAL, *window,
                                      D3DCREATE_SOFTWARE_VERTEXPROCESSING, &parameters, &deviceRecord.direct3DDevice9),
              D3D_OK);
}

// Releases what createWindowedTestDevice made and destroys the window.
inline void destroyWindowedTestDevice(HWND *window)
{
    releaseAndClear(deviceRecord.direct3DDevice9);
    releaseAndClear(deviceRecord.direct3D9);
    if (*window)
        DestroyWindow(*window);
    *window = nullptr;
}
