#pragma once
#include <windows.h>

class DirectDrawObject;

// Process-wide records of the library's entry points.
extern HINSTANCE dllInstance;
extern HANDLE modeChangeEvent;

using GetWriteWatchFunction = UINT(WINAPI *)(DWORD, PVOID, SIZE_T, PVOID *, ULONG_PTR *, ULONG *);
using ResetWriteWatchFunction = UINT(WINAPI *)(LPVOID, SIZE_T);
extern GetWriteWatchFunction getWriteWatchProc;
extern ResetWriteWatchFunction resetWriteWatchProc;

constexpr DWORD videoMemoryTotal = 0x10000000;
extern LONG freeVideoMemory;

// Changed only by interlocked exchange: the presentation timer reads them without the lock.
extern volatile LONG presentPending;
extern volatile LONG deviceLost;

// Device-side records used by the DirectDraw object.
extern HWND gameWindow;
extern DirectDrawObject *deviceOwner;

// Loads the write-watch functions once; false when the system lacks them.
bool lookUpWriteWatchOnce();
// Looks them up again (the class factory's entry does so on every call).
bool lookUpWriteWatch();
