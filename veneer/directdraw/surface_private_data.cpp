// The private data a game keeps on a surface: up to privateDataSlots records, each a tag and
// a copy of the caller's bytes. The bytes are stored as given; an IUnknown pointer among
// them (DDSPD_IUNKNOWNPOINTER) is not AddRef'd.
#include <new>

#include "common/api_lock.h"
#include "directdraw/surface.h"

namespace {

void freeRecordData(PrivateDataRecord &record)
{
    if (record.data)
        VirtualFree(record.data, 0, MEM_RELEASE);
    record.data = nullptr;
}

} // namespace

HRESULT SurfaceObject::setPrivateData(REFGUID tag, LPVOID pData, DWORD cbSize, DWORD dwFlags)
{
    ApiLockGuard lock;
    if (!pData)
        return E_INVALIDARG;
    PrivateDataRecord **entry = nullptr;
    for (PrivateDataRecord *&record : privateData) {
        if (record && record->tag == tag) {
            entry = &record;
            break;
        }
    }
    if (!entry) {
        for (PrivateDataRecord *&record : privateData) {
            if (!record) {
                entry = &record;
                break;
            }
        }
    }
    if (!entry)
        return E_OUTOFMEMORY;

    // The copy is made first, so that a size the system cannot give leaves the old record
    // as it was.
    void *copy = nullptr;
    if (cbSize) {
        copy = VirtualAlloc(nullptr, cbSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        if (!copy)
            return E_OUTOFMEMORY;
        memcpy(copy, pData, cbSize);
    }
    if (!*entry) {
        *entry = new (std::nothrow) PrivateDataRecord{};
        if (!*entry) {
            if (copy)
                VirtualFree(copy, 0, MEM_RELEASE);
            return E_OUTOFMEMORY;
        }
    }
    PrivateDataRecord &record = **entry;
    freeRecordData(record);
    record.tag = tag;
    record.data = copy;
    record.size = cbSize;
    record.flags = dwFlags;
    return DD_OK;
}

HRESULT SurfaceObject::getPrivateData(REFGUID tag, LPVOID pBuffer, LPDWORD pcbBufferSize)
{
    ApiLockGuard lock;
    if (!pBuffer || !pcbBufferSize)
        return E_INVALIDARG;
    for (PrivateDataRecord *record : privateData) {
        if (!record || record->tag != tag)
            continue;
        if (*pcbBufferSize < record->size) {
            *pcbBufferSize = record->size;
            return DDERR_MOREDATA;
        }
        if (record->size)
            memcpy(pBuffer, record->data, record->size);
        return DD_OK;
    }
    return DDERR_NOTFOUND;
}

HRESULT SurfaceObject::freePrivateData(REFGUID tag)
{
    ApiLockGuard lock;
    // tag may lie inside the record freed here (the final Release passes each record's own).
    for (PrivateDataRecord *&record : privateData) {
        if (!record || record->tag != tag)
            continue;
        PrivateDataRecord *freed = record;
        record = nullptr;
        freeRecordData(*freed);
        delete freed;
        return DD_OK;
    }
    return DDERR_NOTFOUND;
}
