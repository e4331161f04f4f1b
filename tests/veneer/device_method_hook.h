#pragma once
// Puts a function of the test in one place of a COM object's method table, for as long as
// the hook lives. The object gets a copy of its table with that one entry changed; the
// platform's own table is never written. For observing what the library sends to a
// Direct3D 9 device that under Wine keeps no trace of it (GetGammaRamp, for one, reads
// nothing back), and for answers the device cannot be made to give (a lost device).
#include <windows.h>

#include <vector>

class MethodHook {
public:
    // index: the method's place in the interface's published order; methodCount: how many
    // methods the interface has, all copied.
    MethodHook(void *object, size_t index, void *replacement, size_t methodCount)
        : object(static_cast<void ***>(object)), original(*this->object),
          table(original, original + methodCount)
    {
        table[index] = replacement;
        *this->object = table.data();
    }
    ~MethodHook() { *object = original; }
    MethodHook(const MethodHook &) = delete;
    MethodHook &operator=(const MethodHook &) = delete;

    // The method that was in the table before.
    template <typename Function>
    Function originalAt(size_t index) const { return reinterpret_cast<Function>(original[index]); }

private:
    void ***object;
    void **original;
    std::vector<void *> table;
};

// Places in IDirect3DDevice9's published method order, and its size.
constexpr size_t deviceTestCooperativeLevelIndex = 3;
constexpr size_t deviceSetGammaRampIndex = 21;
constexpr size_t deviceMethodCount = 119;
