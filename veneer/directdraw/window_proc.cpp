#include "directdraw/window_proc.h"

#include "common/api_lock.h"
#include "directdraw/directdraw.h"
#include "directdraw/process_state.h"
#include "directdraw/settings.h"

namespace {

// The hand-over in progress: the window procedure obeys message 0x500 only for it, so that
// a stray message (from the game, or one that arrives after its sender withdrew it) changes
// nothing. Under apiLock.
struct HandOver {
    DirectDrawObject *object = nullptr;
    WPARAM operation = 0;
    DisplayModeRequest request = {};
    bool started = false;
    bool finished = false;
    HRESULT result = DD_OK;
};
HandOver handOver;
// One hand-over at a time: each sender waits for its own operation.
CRITICAL_SECTION handOverSerialiser;

void clipCursorToGameScreen(HWND window)
{
    if (GetForegroundWindow() != window) {
        ClipCursor(nullptr);
        return;
    }
    RECT client;
    GetClientRect(window, &client);
    POINT topLeft = {client.left, client.top};
    POINT bottomRight = {client.right, client.bottom};
    ClientToScreen(window, &topLeft);
    ClientToScreen(window, &bottomRight);
    RECT clip = {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
    if (topLeft.x == 0 && topLeft.y == 0)
        clip = {0, 0, static_cast<LONG>(settings.appWidth), static_cast<LONG>(settings.appHeight)};
    ClipCursor(&clip);
}

} // namespace

void initialiseHandOver()
{
    InitializeCriticalSection(&handOverSerialiser);
}

void deleteHandOver()
{
    DeleteCriticalSection(&handOverSerialiser);
}

void removeGameWindowProc()
{
    if (gameWindowRecord.windowSubclassed &&
        GetWindowLongA(gameWindowRecord.subclassedWindow, GWL_WNDPROC) == reinterpret_cast<LONG>(&gameWindowProc)) {
        gameWindowRecord.windowSubclassed = 0;
        SetWindowLongA(gameWindowRecord.subclassedWindow, GWL_WNDPROC, reinterpret_cast<LONG>(gameWindowRecord.originalWindowProc));
        gameWindowRecord.subclassedWindow = nullptr;
    }
}

bool offGameWindowThread()
{
    return IsWindow(gameWindowRecord.gameWindow) && GetWindowThreadProcessId(gameWindowRecord.gameWindow, nullptr) != GetCurrentThreadId();
}

void installGameWindowProc()
{
    if (gameWindowRecord.windowSubclassed)
        return;
    gameWindowRecord.windowSubclassed = 1;
    gameWindowRecord.subclassedWindow = gameWindowRecord.gameWindow;
    gameWindowRecord.originalWindowProc = reinterpret_cast<WNDPROC>(
        SetWindowLongA(gameWindowRecord.gameWindow, GWL_WNDPROC, reinterpret_cast<LONG>(&gameWindowProc)));
}

HRESULT handOverToWindowThread(DirectDrawObject *object, HandOverOperation operation, DWORD timeoutMs,
                               HRESULT notCarriedOut, const DisplayModeRequest *request)
{
    // Handed across: held at any depth, the lock would keep the window thread out until the
    // wait ran out, so the caller's hold is given up here and taken back to the same depth
    // before returning.
    const DWORD depth = leaveApiLockFully();
    EnterCriticalSection(&handOverSerialiser);
    ApiLockGuard lock;
    installGameWindowProc();
    HWND window = gameWindowRecord.gameWindow;
    handOver = HandOver();
    handOver.object = object;
    handOver.operation = operation;
    if (request)
        handOver.request = *request;
    handOver.result = notCarriedOut;
    lock.unlock();

    ResetEvent(libraryRecord.modeChangeEvent);
    // SendMessageTimeout rather than SendMessage: a window thread that no longer pumps
    // messages must not hang the caller for ever.
    DWORD_PTR ignored;
    SendMessageTimeoutA(window, handOverMessage, operation, reinterpret_cast<LPARAM>(object),
                        SMTO_NORMAL, timeoutMs, &ignored);
    WaitForSingleObject(libraryRecord.modeChangeEvent, timeoutMs);

    lock.lock();
    // Begun is as good as done: the window thread runs the library's own code, which does
    // not wait for this thread, so its answer comes.
    while (handOver.started && !handOver.finished) {
        lock.unlock();
        WaitForSingleObject(libraryRecord.modeChangeEvent, 50);
        lock.lock();
    }
    HRESULT result = handOver.result;
    handOver = HandOver();
    lock.unlock();
    LeaveCriticalSection(&handOverSerialiser);
    reenterApiLock(depth);
    return result;
}

LRESULT CALLBACK gameWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_ACTIVATE || message == WM_MOVE)
        clipCursorToGameScreen(window);

    const bool onWindowThread = GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId();
    const bool handOverOperation = message == handOverMessage && onWindowThread &&
                                   wParam >= handOverSetDisplayMode && wParam <= handOverRestoreAllSurfaces;
    if (handOverOperation && lParam) {
        ApiLockGuard lock;
        DirectDrawObject *object = reinterpret_cast<DirectDrawObject *>(lParam);
        const bool expected = handOver.object == object && handOver.operation == wParam && !handOver.started;
        const DisplayModeRequest request = handOver.request;
        if (expected)
            handOver.started = true;
        lock.unlock();
        if (expected) {
            HRESULT result = DD_OK;
            if (wParam == handOverSetDisplayMode)
                result = object->setDisplayMode(request.form, request.width, request.height,
                                                request.bitsPerPixel, request.refreshRate, 0);
            else if (wParam == handOverRestoreDisplayMode)
                result = object->restoreDisplayMode();
            else
                result = object->restoreAllSurfaces();
            lock.lock();
            handOver.result = result;
            handOver.finished = true;
            lock.unlock();
            SetEvent(libraryRecord.modeChangeEvent);
        }
    }

    LRESULT result = CallWindowProcA(gameWindowRecord.originalWindowProc, window, message, wParam, lParam);
    if (handOverOperation)
        SetEvent(libraryRecord.modeChangeEvent);
    return result;
}
