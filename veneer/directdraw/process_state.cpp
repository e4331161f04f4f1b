/*
 * Defines the three process-wide records with their resets, and fetches the two write-watch
 * functions from kernel32 into libraryRecord. A reset only overwrites its record: it releases no
 * interface and closes no handle, so what the record held must be let go beforehand.
 */
#include "directdraw/process_state.h"

LibraryRecord libraryRecord;
GameWindowRecord gameWindowRecord;
DeviceRecord deviceRecord = {nullptr, nullptr, {}, nullptr, false, false, false, DepthTextureFormat::none,
                             nullptr, nullptr, nullptr, nullptr, 0, {}, 0, 0, LONG(videoMemoryTotal)};

void resetLibraryRecord()
{
    libraryRecord = {};
}

void resetGameWindowRecord()
{
    gameWindowRecord = {};
}

void resetDeviceRecord()
{
    deviceRecord = {};
    // The empty initialiser leaves 0 here, which would read as video memory used up.
    deviceRecord.freeVideoMemory = LONG(videoMemoryTotal);
}

bool lookUpWriteWatch()
{
    HMODULE kernel = LoadLibraryA("kernel32.dll");
    if (!kernel)
        return false;
    libraryRecord.getWriteWatchProc = reinterpret_cast<GetWriteWatchFunction>(
        reinterpret_cast<void *>(GetProcAddress(kernel, "GetWriteWatch")));
    libraryRecord.resetWriteWatchProc = reinterpret_cast<ResetWriteWatchFunction>(
        reinterpret_cast<void *>(GetProcAddress(kernel, "ResetWriteWatch")));
    bool found = libraryRecord.getWriteWatchProc && libraryRecord.resetWriteWatchProc;
    // kernel32 stays mapped for the life of the process; the pointers stay valid after the
    // library count drops back.
    FreeLibrary(kernel);
    return found;
}

bool lookUpWriteWatchOnce()
{
    // One missing pointer is enough to look both up again.
    if (libraryRecord.getWriteWatchProc && libraryRecord.resetWriteWatchProc)
        return true;
    return lookUpWriteWatch();
}
