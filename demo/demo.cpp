// A small DirectDraw program: a 640x480 8-bit screen drawn with Lock and Unlock, animated by
// moving shapes and by rotating the palette, as DirectDraw games of its time drew.
//   demo.exe [seconds]     runs for that many seconds (default: until the window is closed)
#include <windows.h>
#include <ddraw.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

namespace {

// The display mode, the window's client area and the drawing all use this size. The shapes are
// written without clipping, so their paths have to be checked again when it changes.
constexpr int screenWidth = 640;
constexpr int screenHeight = 480;

// Cleared by the window procedure, which runs on the main loop's own thread while it dispatches
// messages.
bool running = true;

LRESULT CALLBACK demoWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_KEYDOWN:
        // DestroyWindow sends WM_DESTROY before it returns, so running is already false when the
        // dispatch of this key ends.
        if (wParam == VK_ESCAPE)
            DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        running = false;
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

// Colours 0-127: a sky-to-sea gradient that the animation rotates; 128-255: fixed colours
// of the shapes.
void buildPalette(PALETTEENTRY *entries, int phase)
{
    for (int i = 0; i < 128; ++i) {
        // t goes from 0 to 1 over the 128 steps, one full sine period, so the last colour meets
        // the first without a seam. wave stays within 0 to 1, which keeps blue at 255 at most.
        double t = (i + phase) % 128 / 127.0;
        double wave = 0.5 + 0.5 * sin(t * 6.2831853);
        entries[i].peRed = static_cast<BYTE>(40 + 60 * wave);
        entries[i].peGreen = static_cast<BYTE>(60 + 120 * wave);
        entries[i].peBlue = static_cast<BYTE>(120 + 135 * wave);
        entries[i].peFlags = 0;
    }
    // The four colours repeat through the upper half: 128 is the sun's yellow, 129 the block's red
    // and 131 its dark border.
    const BYTE shapes[][3] = {{255, 220, 40}, {230, 60, 50}, {250, 250, 250}, {20, 20, 30}};
    for (int i = 128; i < 256; ++i) {
        const BYTE *c = shapes[(i - 128) % 4];
        entries[i].peRed = c[0];
        entries[i].peGreen = c[1];
        entries[i].peBlue = c[2];
        entries[i].peFlags = 0;
    }
}

void drawFrame(BYTE *pixels, LONG pitch, int frame)
{
    // Background: bands that the palette rotation sets in motion.
    for (int y = 0; y < screenHeight; ++y) {
        // Rows are pitch bytes apart, which may be more than the 640 bytes drawn.
        BYTE *row = pixels + y * pitch;
        // The mask keeps the background within the rotating colours: a sum of 130 becomes 2.
        for (int x = 0; x < screenWidth; ++x)
            row[x] = static_cast<BYTE>(((x / 8 + y / 4) + static_cast<int>(16 * sin((x + y) * 0.02))) & 127);
    }
    // A sun that travels across the sky and a bouncing block.
    int sunX = 60 + (frame * 3) % (screenWidth - 120);
    // With sunX between 60 and 579 and a radius of 40, the sun covers columns 20 to 619 and rows
    // 70 to 150.
    int sunY = 110;
    for (int y = -40; y <= 40; ++y)
        for (int x = -40; x <= 40; ++x)
            if (x * x + y * y <= 1600)
                pixels[(sunY + y) * pitch + sunX + x] = 128;
    // The left edge swings between 40 and 480 and the top between 300 and 380, so the 120x60 block
    // ends before column 600 and row 440.
    int blockX = 40 + static_cast<int>((screenWidth - 200) * (0.5 + 0.5 * sin(frame * 0.05)));
    int blockY = 300 + static_cast<int>(80 * fabs(sin(frame * 0.11)));
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 120; ++x)
            pixels[(blockY + y) * pitch + blockX + x] =
                (x < 4 || y < 4 || x >= 116 || y >= 56) ? 131 : 129;
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int)
{
    // 0 means no time limit; an argument of 5 gives 5000.
    DWORD runMs = commandLine && *commandLine ? static_cast<DWORD>(atoi(commandLine)) * 1000 : 0;

    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = demoWindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.lpszClassName = "VeneerDemo";
    RegisterClassA(&windowClass);
    // A client area of the screen's size, so that the picture is shown pixel for pixel.
    RECT windowRect = {0, 0, screenWidth, screenHeight};
    AdjustWindowRect(&windowRect, WS_OVERLAPPEDWINDOW, FALSE);
    HWND window = CreateWindowA("VeneerDemo", "Veneer demo", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                windowRect.right - windowRect.left, windowRect.bottom - windowRect.top, nullptr, nullptr, instance,
                                nullptr);
    if (!window)
        return 1;

    IDirectDraw *directDraw = nullptr;
    if (FAILED(DirectDrawCreate(nullptr, &directDraw, nullptr))) {
        MessageBoxA(window, "DirectDrawCreate failed.", "Veneer demo", MB_ICONERROR);
        return 1;
    }
    // DirectDraw refuses to create surfaces before a cooperative level is set.
    directDraw->SetCooperativeLevel(window, DDSCL_NORMAL);
    HRESULT result = directDraw->SetDisplayMode(screenWidth, screenHeight, 8);
    if (FAILED(result)) {
        fprintf(stderr, "SetDisplayMode failed: 0x%08lx\n", static_cast<unsigned long>(result));
        directDraw->Release();
        return 1;
    }

    DDSURFACEDESC desc = {};
    // DirectDraw checks dwSize to recognise the structure. A primary surface gets no width or
    // height here, as it takes them from the display mode.
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    IDirectDrawSurface *primary = nullptr;
    if (FAILED(directDraw->CreateSurface(&desc, &primary, nullptr))) {
        fprintf(stderr, "CreateSurface failed\n");
        directDraw->Release();
        return 1;
    }
    PALETTEENTRY entries[256];
    buildPalette(entries, 0);
    IDirectDrawPalette *palette = nullptr;
    // Without DDPCAPS_ALLOW256 not all 256 entries could be defined. If creation fails, palette
    // stays null and the loop draws without rotating colours.
    directDraw->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, entries, &palette, nullptr);
    if (palette)
        primary->SetPalette(palette);

    DWORD start = GetTickCount();
    int frame = 0;
    MSG message;
    while (running) {
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        // The messages just handled may have destroyed the window, so nothing more is drawn.
        if (!running)
            break;
        DDSURFACEDESC locked = {};
        locked.dwSize = sizeof(locked);
        // The pointer and pitch hold only until Unlock, so they are fetched anew for each frame. A
        // failed Lock skips the drawing, but the frame still counts.
        if (SUCCEEDED(primary->Lock(nullptr, &locked, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr))) {
            drawFrame(static_cast<BYTE *>(locked.lpSurface), locked.lPitch, frame);
            primary->Unlock(locked.lpSurface);
        }
        // Every second frame shifts the gradient by one entry, so a full turn takes 256 frames.
        // Only the first 128 entries are sent, as the shapes' colours stay the same.
        if (palette && frame % 2 == 0) {
            buildPalette(entries, frame / 2);
            palette->SetEntries(0, 0, 128, entries);
        }
        ++frame;
        Sleep(16);
        // The unsigned subtraction stays right when the tick count wraps around to 0.
        if (runMs && GetTickCount() - start >= runMs)
            break;
    }
    printf("demo: %d frames\n", frame);
    if (palette)
        palette->Release();
    primary->Release();
    directDraw->RestoreDisplayMode();
    directDraw->Release();
    // The window still exists when the time limit ended the loop, but not after Escape or a close.
    if (IsWindow(window))
        DestroyWindow(window);
    return 0;
}
