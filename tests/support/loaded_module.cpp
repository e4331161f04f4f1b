/*
 * Identifies the ddraw.dll this process has loaded by the product name in its version resource.
 * The check looks the module up by name, reads the string through productNameOfModule and, on a
 * mismatch, puts a one-line reason into why. Each failed lookup gives an empty name.
 */
#include "loaded_module.h"

#include <vector>

std::wstring productNameOfModule(HMODULE module)
{
    HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(VS_VERSION_INFO), MAKEINTRESOURCEW(16));
    if (!info)
        return L"";
    HGLOBAL handle = LoadResource(module, info);
    DWORD size = SizeofResource(module, info);
    const void *data = handle ? LockResource(handle) : nullptr;
    if (!data || size == 0)
        return L"";
    // VerQueryValue wants a writable copy of the block.
    std::vector<BYTE> copy(static_cast<const BYTE *>(data), static_cast<const BYTE *>(data) + size);

    struct Translation { WORD language, codePage; } *translations = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(copy.data(), L"\\VarFileInfo\\Translation",
                        reinterpret_cast<void **>(&translations), &length) ||
        length < sizeof(Translation))
        return L"";
    wchar_t key[64];
    // The first translation picks the string table: language 0x0409 with code page 0x04B0 gives
    // 040904b0.
    wsprintfW(key, L"\\StringFileInfo\\%04x%04x\\ProductName", translations[0].language,
              translations[0].codePage);
    wchar_t *name = nullptr;
    if (!VerQueryValueW(copy.data(), key, reinterpret_cast<void **>(&name), &length) || !name)
        return L"";
    // name points into copy, so the text must be copied out before that buffer goes.
    return std::wstring(name);
}

bool loadedDdrawIsVeneer(std::string *why)
{
    HMODULE module = GetModuleHandleW(L"ddraw.dll");
    if (!module) {
        *why = "ddraw.dll is not loaded in this process";
        return false;
    }
    std::wstring product = productNameOfModule(module);
    if (product != L"Veneer") {
        *why = "the loaded ddraw.dll is not Veneer (its product name is \"" +
               std::string(product.begin(), product.end()) + "\")";
        return false;
    }
    return true;
}
