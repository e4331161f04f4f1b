#include "common/api_lock.h"

namespace {
CRITICAL_SECTION apiLock;

// How often the owning thread has entered apiLock. Changed only by the owner, inside the
// lock, so it needs no lock of its own; 0 whenever nobody holds it.
DWORD apiLockDepth = 0;
} // namespace

void initialiseApiLock()
{
    InitializeCriticalSection(&apiLock);
}

void deleteApiLock()
{
    DeleteCriticalSection(&apiLock);
}

void traceNothing(const char *)
{
}

void enterApiLock(const char *tag)
{
    EnterCriticalSection(&apiLock);
    ++apiLockDepth;
    traceNothing(tag);
}

void leaveApiLock()
{
    --apiLockDepth;
    LeaveCriticalSection(&apiLock);
}

DWORD leaveApiLockFully()
{
    // Succeeds at once when this thread owns the lock (or nobody does): the depth is then
    // this thread's own. Another owner means the caller holds nothing.
    if (!TryEnterCriticalSection(&apiLock))
        return 0;
    const DWORD depth = apiLockDepth;
    LeaveCriticalSection(&apiLock);
    for (DWORD i = 0; i < depth; ++i)
        leaveApiLock();
    return depth;
}

void reenterApiLock(DWORD depth)
{
    for (DWORD i = 0; i < depth; ++i)
        enterApiLock("");
}
