#pragma once
#include <windows.h>

// One lock, apiLock, serialises every COM method of the library and the presentation timer.
// A method holds it through ApiLockGuard; the raw calls below are for the places that hand
// the lock across (leave a lock their caller took, or give it up for a wait on a thread that
// takes it), each saying why there.

// Made when the library is loaded (and by the tests, which run without DllMain), deleted
// when it is unloaded.
void initialiseApiLock();
void deleteApiLock();

// A caller inside the library that already holds apiLock sets this bit in the flags of Lock
// and Blt, or passes it as the whole rectangle argument of Unlock; the method then takes
// no lock of its own.
constexpr DWORD internalCallBit = 0x10000000;

void enterApiLock(const char *tag);
void leaveApiLock();

// For a wait on another thread that takes apiLock itself (the hand-over to the game
// window's thread): the calling thread leaves the lock as often as it entered it, which
// may be more than once when a game's enumeration callback calls the library, and later
// takes it back to the same depth. 0 when the caller does not hold it.
DWORD leaveApiLockFully();
void reenterApiLock(DWORD depth);

// The library's one trace point; it writes nothing.
void traceNothing(const char *tag);

// Holds apiLock for a scope. Methods that must leave the lock before calling out to the
// game (AddRef/Release of another object, a message to the game window) call unlock(), and
// lock() to take it back. A guard made with callerHoldsLock (Lock and Unlock under the
// internal-call bit) takes and leaves nothing.
class ApiLockGuard {
public:
    ApiLockGuard() { enterApiLock(""); }
    explicit ApiLockGuard(bool callerHoldsLock) : held(!callerHoldsLock)
    {
        if (held)
            enterApiLock("");
    }
    ~ApiLockGuard() { if (held) leaveApiLock(); }
    void unlock() { if (held) { held = false; leaveApiLock(); } }
    void lock() { if (!held) { enterApiLock(""); held = true; } }
    ApiLockGuard(const ApiLockGuard &) = delete;
    ApiLockGuard &operator=(const ApiLockGuard &) = delete;
private:
    bool held = true;
};
