#pragma once
// Holds one reference on a COM interface and releases it when the holder goes, so that a
// failed assertion leaks nothing into the next test.
#include <windows.h>

template <typename Interface>
class ComHolder {
public:
    ComHolder() = default;
    explicit ComHolder(Interface *held) : held(held) {}
    ~ComHolder() { reset(); }
    ComHolder(const ComHolder &) = delete;
    ComHolder &operator=(const ComHolder &) = delete;

    Interface *get() const { return held; }
    Interface *operator->() const { return held; }
    explicit operator bool() const { return held != nullptr; }
    // For an out-parameter: whatever was held is released first.
    Interface **out()
    {
        reset();
        return &held;
    }
    void **outVoid() { return reinterpret_cast<void **>(out()); }
    // Gives the reference up to the caller, who releases it.
    Interface *detach()
    {
        Interface *given = held;
        held = nullptr;
        return given;
    }
    void reset()
    {
        if (held)
            held->Release();
        held = nullptr;
    }

private:
    Interface *held = nullptr;
};
