#include "common/api_lock.h"

CRITICAL_SECTION apiLock;

void traceNothing(const char *)
{
}

void enterApiLock(const char *tag)
{
    EnterCriticalSection(&apiLock);
    traceNothing(tag);
}

void leaveApiLock()
{
    LeaveCriticalSection(&apiLock);
}
