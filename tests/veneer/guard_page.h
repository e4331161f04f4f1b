#pragma once
// Memory that ends right where an inaccessible page begins: a read or write one byte past
// the end faults, so a test sees at once when the library reaches past what it was given.
#include <windows.h>
#include <cstddef>

class GuardedBuffer {
public:
    explicit GuardedBuffer(size_t bytes) : size(bytes)
    {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        page = info.dwPageSize;
        size_t usable = (bytes + page - 1) / page * page;
        base = static_cast<BYTE *>(VirtualAlloc(nullptr, usable + page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old;
        VirtualProtect(base + usable, page, PAGE_NOACCESS, &old);
        data = base + usable - bytes;
    }
    ~GuardedBuffer() { VirtualFree(base, 0, MEM_RELEASE); }
    GuardedBuffer(const GuardedBuffer &) = delete;
    GuardedBuffer &operator=(const GuardedBuffer &) = delete;

    template <typename T>
    T *as() { return reinterpret_cast<T *>(data); }
    BYTE *bytes() { return data; }
    size_t length() const { return size; }

private:
    BYTE *base = nullptr;
    BYTE *data = nullptr;
    size_t size = 0;
    size_t page = 4096;
};
