// What GetDisplayMode, GetMonitorFrequency and GetVerticalBlankStatus report once the game
// has set a display mode: the first interface the mode the game asked for, the later ones the
// screen's own. The device is windowed (normal cooperative level), so the screen keeps its
// mode.
#include <gtest/gtest.h>
#include <windows.h>
#include <ddraw.h>

namespace {

// Registering the class again in the second test fails harmlessly, since the window is created by
// class name.
HWND makeGameWindow()
{
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"MethodsModeTestGame";
    RegisterClassW(&windowClass);
    return CreateWindowW(L"MethodsModeTestGame", L"game", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 5, 5, 300, 200,
                         nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

// Empties the thread's queue without waiting. The tests call it after each mode change, so
// messages sent to the window are handled before anything is checked.
void pumpMessages()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);
}

DEVMODEA screenMode()
{
    DEVMODEA mode = {};
    // EnumDisplaySettingsA needs the structure's size filled in. If the call failed, the other
    // fields would remain zero.
    mode.dmSize = sizeof(mode);
    EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode);
    return mode;
}

// The three pointers are interfaces of one DirectDraw object, so a mode set through one can be
// read through another. Each holds its own reference and is released on its own.
class ModeReports : public testing::Test {
protected:
    void SetUp() override
    {
        window = makeGameWindow();
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), DD_OK);
        ASSERT_EQ(dd->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void **>(&dd2)), S_OK);
        ASSERT_EQ(dd->QueryInterface(IID_IDirectDraw7, reinterpret_cast<void **>(&dd7)), S_OK);
        ASSERT_EQ(dd->SetCooperativeLevel(window, DDSCL_NORMAL), DD_OK);
    }
    void TearDown() override
    {
        if (dd7)
            dd7->Release();
        if (dd2)
            dd2->Release();
        if (dd)
            dd->Release();
        DestroyWindow(window);
        pumpMessages();
    }

    DDSURFACEDESC versionOneMode()
    {
        DDSURFACEDESC desc = {};
        // DirectDraw checks the size to learn which version of the structure it was given, so it
        // is set before the call.
        desc.dwSize = sizeof(desc);
        EXPECT_EQ(dd->GetDisplayMode(&desc), DD_OK);
        return desc;
    }

    HWND window = nullptr;
    IDirectDraw *dd = nullptr;
    IDirectDraw2 *dd2 = nullptr;
    IDirectDraw7 *dd7 = nullptr;
};

TEST_F(ModeReports, VersionOneReportsTheModeAskedForAndVersionSevenTheScreen)
{
    // Read before the mode is set; the later comparison then also shows that SetDisplayMode left
    // the screen's size and rate alone.
    DEVMODEA screen = screenMode();
    ASSERT_EQ(dd->SetDisplayMode(800, 600, 16), DD_OK);
    pumpMessages();

    DDSURFACEDESC asked = versionOneMode();
    EXPECT_EQ(asked.dwSize, 108u);
    // Height, width, pitch and pixel format (0x2 + 0x4 + 0x8 + 0x1000). The refresh rate is filled
    // in below although its flag is not set here.
    EXPECT_EQ(asked.dwFlags, 0x100Eu);
    EXPECT_EQ(asked.dwWidth, 800u);
    EXPECT_EQ(asked.dwHeight, 600u);
    // 800 pixels of 2 bytes each.
    EXPECT_EQ(asked.lPitch, 1600);
    EXPECT_EQ(asked.dwRefreshRate, 60u); // the first interface's SetDisplayMode asks for 60 Hz
    EXPECT_EQ(asked.ddpfPixelFormat.dwFlags, DWORD(DDPF_RGB));
    EXPECT_EQ(asked.ddpfPixelFormat.dwRGBBitCount, 16u);
    EXPECT_EQ(asked.ddpfPixelFormat.dwRBitMask, 0xF800u);
    EXPECT_EQ(asked.ddpfPixelFormat.dwGBitMask, 0x07E0u);
    EXPECT_EQ(asked.ddpfPixelFormat.dwBBitMask, 0x001Fu);

    DDSURFACEDESC2 real = {};
    real.dwSize = sizeof(real);
    ASSERT_EQ(dd7->GetDisplayMode(&real), DD_OK);
    // The same flags as above plus 0x40000, the one for the refresh rate.
    EXPECT_EQ(real.dwFlags, 0x4100Eu);
    EXPECT_EQ(real.dwWidth, screen.dmPelsWidth);
    EXPECT_EQ(real.dwHeight, screen.dmPelsHeight);
    EXPECT_EQ(real.dwRefreshRate, screen.dmDisplayFrequency);
    // A mixture: the width is the screen's, but the 2 bytes per pixel come from the 16-bit mode
    // asked for.
    EXPECT_EQ(real.lPitch, LONG(2 * screen.dmPelsWidth));
    EXPECT_EQ(real.ddpfPixelFormat.dwRGBBitCount, 16u);
    EXPECT_EQ(real.ddpfPixelFormat.dwRBitMask, 0xF800u);

    DWORD frequency = 0;
    EXPECT_EQ(dd->GetMonitorFrequency(&frequency), DD_OK);
    EXPECT_EQ(frequency, 60u);
    // With a device the blank status comes from it; any answer is a boolean.
    WINBOOL inBlank = 7;
    // The 7 set beforehand is neither TRUE nor FALSE, so a call that wrote nothing would fail the
    // check below.
    EXPECT_EQ(dd7->GetVerticalBlankStatus(&inBlank), DD_OK);
    EXPECT_TRUE(inBlank == TRUE || inBlank == FALSE);
}

TEST_F(ModeReports, AnEightBitModeIsReportedAsPlainRgb)
{
    ASSERT_EQ(dd2->SetDisplayMode(640, 480, 8, 75, 0), DD_OK);
    pumpMessages();
    DDSURFACEDESC asked = versionOneMode();
    EXPECT_EQ(asked.dwWidth, 640u);
    EXPECT_EQ(asked.lPitch, 640);
    EXPECT_EQ(asked.dwRefreshRate, 75u);
    // Compared for equality, so a palette flag beside DDPF_RGB would fail. The masks split the
    // byte into 3 bits of red, 2 of green and 3 of blue.
    EXPECT_EQ(asked.ddpfPixelFormat.dwFlags, DWORD(DDPF_RGB));
    EXPECT_EQ(asked.ddpfPixelFormat.dwRGBBitCount, 8u);
    EXPECT_EQ(asked.ddpfPixelFormat.dwRBitMask, 0xE0u);
    EXPECT_EQ(asked.ddpfPixelFormat.dwGBitMask, 0x18u);
    EXPECT_EQ(asked.ddpfPixelFormat.dwBBitMask, 0x07u);
    DWORD frequency = 0;
    // Set through version 2 and read through version 7: the frequency is that of the mode asked
    // for, whichever interface is used.
    EXPECT_EQ(dd7->GetMonitorFrequency(&frequency), DD_OK);
    EXPECT_EQ(frequency, 75u);

    // A 32-bit mode has the X8R8G8B8 masks.
    ASSERT_EQ(dd2->SetDisplayMode(640, 480, 32, 0, 0), DD_OK);
    pumpMessages();
    asked = versionOneMode();
    // 640 pixels of 4 bytes each, so the second SetDisplayMode has replaced the 8-bit record.
    EXPECT_EQ(asked.lPitch, 2560);
    EXPECT_EQ(asked.ddpfPixelFormat.dwRBitMask, 0xFF0000u);
    EXPECT_EQ(asked.ddpfPixelFormat.dwGBitMask, 0xFF00u);
    EXPECT_EQ(asked.ddpfPixelFormat.dwBBitMask, 0xFFu);
}

} // namespace
