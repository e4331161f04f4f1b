/*
 * Redirects selected user32 imports of the game's modules to replacement functions by overwriting
 * slots in their import address tables, and redraws windows after an activation. patchImports
 * picks a table entry from the operation number, walks the loaded module's import descriptors and
 * swaps the matching slot, keeping the old pointer for the undo. The replacements call user32
 * themselves and read gameWindowRecord to tell the game window from others.
 */
#include "directdraw/window_hooks.h"

#include <string.h>

#include "directdraw/process_state.h"

namespace {

// Nonzero while the matching patch is in place; the saved pointers below are read back only to
// undo it.
LONG setWindowLongPatched, setFocusPatched, setCursorPosPatched;
FARPROC savedSetWindowLongA, savedSetFocus, savedSetCursorPos;

BOOL CALLBACK redrawWindowProc(HWND window, LPARAM)
{
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
    return TRUE;
}

struct PatchEntry {
    const char *moduleName; // nullptr: the game's executable
    const char *function;
    FARPROC replacement;
    LONG *flag;
    FARPROC *saved;
};

// Both operations of a pair share an entry: 3 and 4 each give index 1, SetFocus. The caller must
// have checked that operation is 1 to 6, as the index is not checked here.
const PatchEntry &patchEntryFor(int operation)
{
    static const PatchEntry entries[] = {
        {nullptr, "SetWindowLongA", reinterpret_cast<FARPROC>(&hookSetWindowLongA),
         &setWindowLongPatched, &savedSetWindowLongA},
        {"kestrel.dll", "SetFocus", reinterpret_cast<FARPROC>(&hookSetFocus), &setFocusPatched,
         &savedSetFocus},
        {nullptr, "SetCursorPos", reinterpret_cast<FARPROC>(&hookSetCursorPos),
         &setCursorPosPatched, &savedSetCursorPos},
    };
    return entries[(operation - 1) / 2];
}

// Writes value into one import-address slot, lifting the page protection for the write.
bool writeImportSlot(FARPROC *slot, FARPROC value, FARPROC *previous)
{
    MEMORY_BASIC_INFORMATION region;
    // The region starts at the slot's page and spans pages of equal protection, so the one old
    // value restores them all.
    if (VirtualQuery(slot, &region, sizeof(region)) != sizeof(region))
        return false;
    DWORD oldProtection;
    if (!VirtualProtect(region.BaseAddress, region.RegionSize, PAGE_EXECUTE_READWRITE, &oldProtection))
        return false;
    if (previous)
        *previous = *slot;
    *slot = value;
    DWORD ignored;
    VirtualProtect(region.BaseAddress, region.RegionSize, oldProtection, &ignored);
    return true;
}

} // namespace

LRESULT CALLBACK activateHookProc(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HC_ACTION && lParam) {
        const CWPRETSTRUCT *message = reinterpret_cast<const CWPRETSTRUCT *>(lParam);
        if (message->message == WM_ACTIVATE)
            EnumWindows(redrawWindowProc, 0);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void patchImports(int operation)
{
    if (operation < 1 || operation > 6)
        return;
    const bool patch = (operation & 1) != 0;
    const PatchEntry &entry = patchEntryFor(operation);
    HMODULE module = GetModuleHandleA(entry.moduleName);
    if (!module)
        return;
    // Repeating an operation does nothing. A second patch would otherwise save the replacement as
    // the original, and an undo without a patch would write a null pointer.
    if (patch == (*entry.flag != 0))
        return;

    auto *base = reinterpret_cast<BYTE *>(module);
    auto *dos = reinterpret_cast<IMAGE_DOS_HEADER *>(base);
    auto *nt = reinterpret_cast<IMAGE_NT_HEADERS32 *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &directory =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (directory.VirtualAddress == 0 || directory.Size == 0)
        return;
    auto *descriptor = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR *>(base + directory.VirtualAddress);
    if (descriptor->OriginalFirstThunk == 0)
        return;

    for (; descriptor->OriginalFirstThunk != 0; ++descriptor) {
        const char *dllName = reinterpret_cast<const char *>(base + descriptor->Name);
        if (lstrcmpiA(dllName, "user32.dll") != 0)
            continue;
        // The two arrays run in parallel: the loader overwrites the slots with addresses, so the
        // function names can be read only through OriginalFirstThunk.
        auto *names = reinterpret_cast<IMAGE_THUNK_DATA32 *>(base + descriptor->OriginalFirstThunk);
        auto *slots = reinterpret_cast<FARPROC *>(base + descriptor->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            // An import by ordinal carries no name to compare.
            if (names->u1.Ordinal & IMAGE_ORDINAL_FLAG32)
                continue;
            auto *byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME *>(base + names->u1.AddressOfData);
            if (strcmp(reinterpret_cast<const char *>(byName->Name), entry.function) != 0)
                continue;
            if (patch)
                writeImportSlot(slots, entry.replacement, entry.saved);
            else
                writeImportSlot(slots, *entry.saved, nullptr);
        }
        *entry.flag = patch ? 1 : 0;
        return;
    }
}

LONG WINAPI hookSetWindowLongA(HWND window, int index, LONG value)
{
    // The library owns the game window's style; the game's own changes would undo the
    // placement of the presentation.
    if (window && window == gameWindowRecord.gameWindow && (index == GWL_STYLE || index == GWL_EXSTYLE))
        return GetWindowLongA(window, index);
    return SetWindowLongA(window, index, value);
}

// Leaves the focus where it is and returns the window that has it, ignoring the requested one.
HWND WINAPI hookSetFocus(HWND)
{
    return GetFocus();
}

BOOL WINAPI hookSetCursorPos(int x, int y)
{
    // The game places the cursor in its own screen's coordinates: the client area.
    POINT origin = {0, 0};
    // With the client area at (100, 50), a request for (10, 20) lands on (110, 70). Without a game
    // window the origin stays zero and the coordinates pass unchanged.
    if (gameWindowRecord.gameWindow)
        ClientToScreen(gameWindowRecord.gameWindow, &origin);
    return SetCursorPos(x + origin.x, y + origin.y);
}
