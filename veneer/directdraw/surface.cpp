// Creation, reference counting and the final Release of surfaces; the surface table and the
// resolver of surface pointers.
#include "directdraw/surface.h"

#include <algorithm>
#include <new>
#include <unordered_map>

#include "common/api_lock.h"
#include "core/surface_layout.h"
#include "direct3d/device_state.h"
#include "direct3d/texture_stage.h"
#include "directdraw/clipper.h"
#include "directdraw/directdraw.h"
#include "directdraw/process_state.h"

// Private requests that travel through QueryInterface: they release or recreate the surface's
// resources, answer S_OK, write nothing through ppv and add no reference.
const GUID ReleaseResourcesIID = {0x02020202, 0x0202, 0x0202, {2, 2, 2, 2, 2, 2, 2, 2}};
const GUID RecreateResourcesIID = {0x03030303, 0x0303, 0x0303, {3, 3, 3, 3, 3, 3, 3, 3}};

// Slots below count may be null, as a surface that goes away empties its slot without lowering
// count. A walk over the table has to test each slot.
SurfaceTableRecord surfaceTable;

namespace {

// Every interface address of every live surface, so that a pointer a game passes is
// recognised without reading the memory it points at.
using InterfaceRegistry = std::unordered_map<const void *, SurfaceObject *>;

InterfaceRegistry &interfaceRegistry()
{
    // Built on first use, so it does not depend on the order in which the globals of different
    // source files are constructed.
    static InterfaceRegistry registry;
    return registry;
}

// Visits 13 addresses: eight bases of the surface itself and its five proxies. The casts matter,
// as each base sits at its own address inside the object, and the key must be the address a game
// holds for that interface. The proxies must exist.
template <typename Visit>
void forEachInterfaceOf(SurfaceObject *surface, Visit visit)
{
    visit(static_cast<IDirectDrawSurface *>(surface));
    visit(static_cast<IDirectDrawSurface2 *>(surface));
    visit(static_cast<IDirectDrawSurface3 *>(surface));
    visit(static_cast<IDirectDrawSurface4 *>(surface));
    visit(static_cast<IDirectDrawSurface7 *>(surface));
    visit(static_cast<IDirect3DTexture *>(surface));
    visit(static_cast<IDirect3DTexture2 *>(surface));
    visit(static_cast<IDirectDrawGammaControl *>(surface));
    visit(static_cast<IDirectDrawSurface2 *>(surface->surface2Proxy));
    visit(static_cast<IDirectDrawSurface3 *>(surface->surface3Proxy));
    visit(static_cast<IDirectDrawSurface4 *>(surface->surface4Proxy));
    visit(static_cast<IDirectDrawSurface7 *>(surface->surface7Proxy));
    visit(static_cast<IDirectDrawGammaControl *>(surface->gammaControlProxy));
}

bool registerInterfaces(SurfaceObject *surface)
{
    ApiLockGuard lock;
    // Inserting into the map can throw when memory runs out. The exception stops here, and all 13
    // addresses are erased again; erasing one that was not inserted yet does nothing.
    try {
        forEachInterfaceOf(surface, [&](const void *address) {
            interfaceRegistry()[address] = surface;
        });
        return true;
    } catch (...) {
        forEachInterfaceOf(surface, [&](const void *address) {
            interfaceRegistry().erase(address);
        });
        return false;
    }
}

// Must run before the surface is deleted, as the addresses to erase are read from its proxy
// members.
void unregisterInterfaces(SurfaceObject *surface)
{
    ApiLockGuard lock;
    forEachInterfaceOf(surface, [&](const void *address) { interfaceRegistry().erase(address); });
}

constexpr DWORD caps3DKinds = DDSCAPS_TEXTURE | DDSCAPS_3DDEVICE | DDSCAPS_ZBUFFER;

// Frees GetDC's memory DC and its DIB. The DIB is still selected into the DC: the DC goes
// first, or the bitmap would not be freed.
void freeDeviceContext(SurfaceDcState &dcState)
{
    if (dcState.dc)
        DeleteDC(dcState.dc);
    if (dcState.bitmap)
        DeleteObject(dcState.bitmap);
    free(dcState.bitmapInfo);
    // Emptied, so that a second call finds nothing to free: relayPixels and destroy both come here
    // for the same surface.
    dcState = {};
}

// The pixels' block and, for memory that is compared, the copy it is compared with, both
// zeroed; the copy from the heap, as a block of its own would reserve 64 KiB of the address
// space for every small texture and mip level. Both or neither: false, with nothing held,
// when either cannot be had.
bool allocatePixels(SIZE_T bytes, bool compared, BYTE *&pixels, BYTE *&copy)
{
    pixels = static_cast<BYTE *>(VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    copy = compared && pixels ? static_cast<BYTE *>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes))
                              : nullptr;
    if (pixels && (!compared || copy))
        return true;
    if (pixels)
        VirtualFree(pixels, 0, MEM_RELEASE);
    pixels = copy = nullptr;
    return false;
}

} // namespace

// Adds no reference, and its own lock ends on return: a caller that goes on using the surface
// needs apiLock or a reference of its own to keep it alive.
SurfaceObject *surfaceFromInterface(const void *anyInterface)
{
    if (!anyInterface)
        return nullptr;
    ApiLockGuard lock;
    auto found = interfaceRegistry().find(anyInterface);
    return found == interfaceRegistry().end() ? nullptr : found->second;
}

// Frees the proxies only. Pixel memory, the comparison copy, resources and held references are
// given back by destroy, or by create when it fails early.
SurfaceObject::~SurfaceObject()
{
    delete surface2Proxy;
    delete surface3Proxy;
    delete surface4Proxy;
    delete surface7Proxy;
    delete gammaControlProxy;
}

// Builds a surface in stages: proxies, completed descriptor, pixel memory, registration,
// resources, table entry, then the chains. Up to registration a failure is undone by hand; after
// it, by Release. buildFlipChain and buildMipChain call back into create for the next surface of
// the chain, so one call can make many. On failure *out stays nullptr.
HRESULT SurfaceObject::create(DirectDrawObject *owner, SurfaceObject *rootSurface,
                              const DDSURFACEDESC2 &descriptor, DWORD defaultWidth,
                              DWORD defaultHeight, DWORD defaultBitsPerPixel, SurfaceObject **out)
{
    // CreateSurface holds the lock already; SetDisplayMode's passing gamma surface is made
    // without it.
    ApiLockGuard lock;
    *out = nullptr;
    SurfaceObject *surface = new (std::nothrow) SurfaceObject;
    if (!surface)
        return DDERR_OUTOFMEMORY;
    // All five are tried before the check: deleting a null pointer does nothing, so one delete of
    // the surface undoes whichever of them were made.
    surface->surface2Proxy = new (std::nothrow) Surface2Proxy(surface);
    surface->surface3Proxy = new (std::nothrow) Surface3Proxy(surface);
    surface->surface4Proxy = new (std::nothrow) Surface4Proxy(surface);
    surface->surface7Proxy = new (std::nothrow) Surface7Proxy(surface);
    surface->gammaControlProxy = new (std::nothrow) GammaControlProxy(surface);
    if (!surface->surface2Proxy || !surface->surface3Proxy || !surface->surface4Proxy ||
        !surface->surface7Proxy || !surface->gammaControlProxy) {
        delete surface;
        return DDERR_OUTOFMEMORY;
    }
    surface->owner = owner;
    surface->rootSurface = rootSurface;
    surface->uniquenessValue = DWORD(rand());
    // The identity ramp: 257 * i spreads 0 to 255 evenly over 16 bits, so 128 becomes 32896 and
    // 255 becomes 65535.
    for (int i = 0; i < 256; i++)
        surface->gammaRamp.red[i] = surface->gammaRamp.green[i] = surface->gammaRamp.blue[i] =
            WORD(257 * i);

    HRESULT result = surface->completeDescriptor(descriptor, defaultWidth, defaultHeight,
                                                 defaultBitsPerPixel);
    if (FAILED(result)) {
        delete surface;
        return result;
    }
    if (surface->surfaceDesc.dwFlags & DDSD_LPSURFACE) {
        // The pitch the game gave its buffer, not the one the descriptor now reports.
        DDSURFACEDESC2 asked = surface->surfaceDesc;
        // completeDescriptor may have set DDSD_PITCH itself, so the flag is taken from the
        // caller's descriptor along with the value: a buffer given without a pitch must not look
        // as if it came with one.
        asked.dwFlags = (asked.dwFlags & ~DWORD(DDSD_PITCH)) | (descriptor.dwFlags & DDSD_PITCH);
        asked.lPitch = descriptor.lPitch;
        result = surface->takeCallerMemory(asked, true);
        if (FAILED(result)) {
            delete surface;
            return result;
        }
    }
    if (!surface->pixelMemoryIsCallers) {
        // No surface's memory is write-watched: under Wine every first write to a watched page
        // after a reset faults. What has Direct3D 9 objects compares with a copy instead;
        // block-compressed pixels are copied whole, and plain surfaces upload nothing.
        const DWORD caps = surface->surfaceDesc.ddsCaps.dwCaps;
        // A primary surface qualifies through the DDSCAPS_3DDEVICE that completeDescriptor gave
        // it; a Z buffer, which lost that flag there, through its own.
        const bool compared = (caps & (DDSCAPS_3DDEVICE | DDSCAPS_TEXTURE | DDSCAPS_ZBUFFER)) &&
                              surface->surfaceDesc.ddpfPixelFormat.dwFourCC == 0;
        if (!allocatePixels(surface->pixelMemoryBytes, compared, surface->pixelMemory, surface->convertedCopy)) {
            delete surface;
            return DDERR_OUTOFMEMORY;
        }
        // A Z buffer's pixels and copy are both zero: until the game writes, Unlock leaves the
        // device's depth alone (its write-back draws the whole buffer).
        if (caps & DDSCAPS_ZBUFFER)
            surface->convertedCopyStale = 0;
    }
    // Comes after the last step that is undone by a plain delete. The destructor does not free
    // pixel memory, so a failure here has to free the block and the copy first, and leaves memory
    // the game supplied alone.
    if (!registerInterfaces(surface)) {
        if (!surface->pixelMemoryIsCallers)
            VirtualFree(surface->pixelMemory, 0, MEM_RELEASE);
        if (surface->convertedCopy)
            HeapFree(GetProcessHeap(), 0, surface->convertedCopy);
        delete surface;
        return DDERR_OUTOFMEMORY;
    }
    surface->surfaceDesc.lpSurface = surface->pixelMemory;
    surface->createResources(true);
    surface->enterSurfaceTable();
    surface->chargeVideoMemory();

    // From here on the surface is complete: a chain that cannot be finished takes it down
    // through the ordinary final Release, with whatever part of the chain exists.
    result = surface->buildFlipChain(defaultWidth, defaultHeight, defaultBitsPerPixel);
    if (SUCCEEDED(result))
        result = surface->buildMipChain();
    if (FAILED(result)) {
        surface->Release();
        return result;
    }
    *out = surface;
    return DD_OK;
}

// Settles the descriptor in order: caps, size, pixel format, limits, memory layout, Direct3D
// format. Each step reads what the earlier ones decided; the palette search, for one, needs the
// final caps. It works directly on surfaceDesc, so after an error the members are half filled and
// the surface is only fit to be deleted, as create does.
HRESULT SurfaceObject::completeDescriptor(const DDSURFACEDESC2 &descriptor, DWORD defaultWidth,
                                          DWORD defaultHeight, DWORD defaultBitsPerPixel)
{
    DDSURFACEDESC2 &desc = surfaceDesc;
    desc = descriptor;
    desc.dwSize = sizeof(DDSURFACEDESC2);
    DWORD &caps = desc.ddsCaps.dwCaps;

    // Caps set without the flag are still honoured; a descriptor with neither describes the
    // primary surface.
    if (!(desc.dwFlags & DDSD_CAPS)) {
        desc.dwFlags |= DDSD_CAPS;
        if (caps == 0)
            caps = DDSCAPS_PRIMARYSURFACE;
    }
    // Compares the whole value, not one bit: system memory as the only cap means a plain
    // off-screen surface, while system memory with DDSCAPS_TEXTURE stays as it is.
    if (caps == DDSCAPS_SYSTEMMEMORY)
        caps |= DDSCAPS_OFFSCREENPLAIN;
    if (!(caps & (DDSCAPS_SYSTEMMEMORY | DDSCAPS_VIDEOMEMORY)))
        caps |= DDSCAPS_SYSTEMMEMORY;
    if (caps & DDSCAPS_PRIMARYSURFACE)
        caps |= DDSCAPS_3DDEVICE;
    // Follows the primary-surface rule, so that the Z-buffer flag wins when both are set.
    if (caps & DDSCAPS_ZBUFFER)
        caps &= ~DDSCAPS_3DDEVICE;

    if (!(desc.dwFlags & DDSD_WIDTH)) {
        desc.dwFlags |= DDSD_WIDTH;
        desc.dwWidth = defaultWidth;
    }
    if (!(desc.dwFlags & DDSD_HEIGHT)) {
        desc.dwFlags |= DDSD_HEIGHT;
        desc.dwHeight = defaultHeight;
    }

    DDPIXELFORMAT &format = desc.ddpfPixelFormat;
    // A FourCC that is not block-compressed falls back to an uncompressed format of the default
    // depth. From here on a non-zero dwFourCC means block compression, which the pitch, layout and
    // format choices below rely on.
    if (format.dwFourCC != 0 && !isBlockCompressedFourCC(format.dwFourCC)) {
        format.dwFourCC = 0;
        format.dwRGBBitCount = defaultBitsPerPixel;
    }
    if (!(desc.dwFlags & DDSD_PIXELFORMAT)) {
        desc.dwFlags |= DDSD_PIXELFORMAT;
        format = {};
        format.dwSize = sizeof(DDPIXELFORMAT);
        format.dwFlags = DDPF_RGB;
        format.dwRGBBitCount = defaultBitsPerPixel;
        if (defaultBitsPerPixel == 8) {
            format.dwFlags = DDPF_RGB | DDPF_PALETTEINDEXED8;
            format.dwRBitMask = 0xE0;
            format.dwGBitMask = 0x18;
            format.dwBBitMask = 0x07;
            // An 8-bit off-screen surface shows through the palette of the screen.
            if (!(caps & DDSCAPS_PRIMARYSURFACE)) {
                for (LONG i = 0; i < surfaceTable.count; i++) {
                    SurfaceObject *other = surfaceTable.slots[i];
                    if (other && (other->surfaceDesc.ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE) &&
                        other->palette) {
                        // Taken without AddRef, as surfaces do not own their palette. The search
                        // stops at the first primary surface that has one.
                        palette = other->palette;
                        break;
                    }
                }
            }
        } else if (defaultBitsPerPixel == 16) {
            format.dwRBitMask = 0xF800;
            format.dwGBitMask = 0x07E0;
            format.dwBBitMask = 0x001F;
        } else {
            format.dwRBitMask = 0x00FF0000;
            format.dwGBitMask = 0x0000FF00;
            format.dwBBitMask = 0x000000FF;
        }
    }

    const bool blockCompressed = format.dwFourCC != 0;
    // Block-compressed formats are exempt, as their FourCC and not a bit count defines them.
    if (!blockCompressed && format.dwRGBBitCount < minBitsPerPixel)
        return DDERR_INVALIDPIXELFORMAT;
    // This count and the mip count below decide how deep create calls itself through the chain
    // builders, so both are bounded before anything is allocated.
    if ((desc.dwFlags & DDSD_BACKBUFFERCOUNT) && desc.dwBackBufferCount > maxBackBufferCount)
        return DDERR_INVALIDPARAMS;
    if ((desc.dwFlags & DDSD_MIPMAPCOUNT) &&
        desc.dwMipMapCount > fullMipChainLength(desc.dwWidth, desc.dwHeight))
        return DDERR_INVALIDPARAMS;
    auto layout = surfaceLayout(desc.dwWidth, desc.dwHeight, format.dwRGBBitCount, format.dwFourCC);
    if (!layout)
        return DDERR_INVALIDPARAMS;

    // Direct3D 9 names its block-compressed formats by the FourCC itself, so that value is used
    // directly.
    d3dFormat = blockCompressed
                    ? format.dwFourCC
                    : formatForPixelFormat(format.dwRGBBitCount, format.dwFlags, format.dwRBitMask,
                                           format.dwGBitMask, format.dwBBitMask,
                                           format.dwRGBAlphaBitMask);

    // The rows are always packed: whatever pitch or size the caller named, the descriptor
    // reports the layout of the memory that is really there.
    if (blockCompressed) {
        desc.dwFlags = (desc.dwFlags & ~DDSD_PITCH) | DDSD_LINEARSIZE;
        desc.dwLinearSize = layout->linearSize;
    } else {
        desc.dwFlags = (desc.dwFlags & ~DDSD_LINEARSIZE) | DDSD_PITCH;
        desc.lPitch = LONG(layout->pitch);
    }
    // Two sizes: pixelBytes is the picture, which is charged to video memory and cleared when the
    // block is reused; pixelMemoryBytes is the block, which relayPixels compares with a new layout
    // to see whether it fits.
    pixelBytes = layout->pixelBytes;
    pixelMemoryBytes = layout->allocationBytes;

    // A source key that lies wholly within 0x2167 to 0x428D becomes 0xFFFF at both ends: 0x3000 to
    // 0x3000 is replaced, 0x2000 to 0x3000 is kept. The descriptor's flags are not consulted.
    DDCOLORKEY &sourceKey = desc.ddckCKSrcBlt;
    if (sourceKey.dwColorSpaceLowValue >= 0x2167 && sourceKey.dwColorSpaceHighValue <= 0x428D)
        sourceKey.dwColorSpaceLowValue = sourceKey.dwColorSpaceHighValue = 0xFFFF;
    return DD_OK;
}

// Takes the lowest free slot. When the table is full the surface is left out of it: walks over the
// table miss it, though surfaceFromInterface still finds it through the registry.
void SurfaceObject::enterSurfaceTable()
{
    ApiLockGuard lock;
    LONG slot = 0;
    while (slot < surfaceTableSlots && surfaceTable.slots[slot])
        slot++;
    if (slot == surfaceTableSlots)
        return;
    InterlockedExchangePointer(reinterpret_cast<void *volatile *>(&surfaceTable.slots[slot]), this);
    // count is one past the highest slot ever filled, and grows only after the slot holds its
    // surface.
    if (slot + 1 > surfaceTable.count)
        InterlockedExchange(&surfaceTable.count, slot + 1);
    if (!(surfaceDesc.ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE))
        return;
    // Keeps the newest primary surface ahead of the older ones, as searches take the first they
    // meet. With primary A in slot 0 and a texture in slot 1, a new primary B lands in slot 2 and
    // trades places with A: B in 0, A in 2.
    for (LONG earlier = 0; earlier < slot; earlier++) {
        SurfaceObject *older = surfaceTable.slots[earlier];
        if (older && (older->surfaceDesc.ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE)) {
            InterlockedExchangePointer(reinterpret_cast<void *volatile *>(&surfaceTable.slots[slot]), older);
            InterlockedExchangePointer(reinterpret_cast<void *volatile *>(&surfaceTable.slots[earlier]), this);
            return;
        }
    }
}

void SurfaceObject::chargeVideoMemory()
{
    if (!(surfaceDesc.ddsCaps.dwCaps & DDSCAPS_VIDEOMEMORY))
        return;
    videoMemoryCharged = pixelBytes;
    // Computed in 64 bits so that the subtraction cannot wrap. Running short does not refuse the
    // surface: the free count stops at 0, and the full charge stays recorded for destroy to give
    // back.
    LONGLONG left = LONGLONG(deviceRecord.freeVideoMemory) - videoMemoryCharged;
    deviceRecord.freeVideoMemory = LONG(std::max<LONGLONG>(left, 0));
}

// Gives the surface a new size at its present bit depth, with zeroed pixels. Everything that can
// fail comes before the first change, so on an error the surface is as it was. Memory supplied by
// the game, block-compressed formats, and surfaces that are locked or have a DC handed out are
// refused. The Direct3D resources are released here but not made again.
HRESULT SurfaceObject::relayPixels(DWORD width, DWORD height)
{
    ApiLockGuard lock;
    const DDPIXELFORMAT &format = surfaceDesc.ddpfPixelFormat;
    if (pixelMemoryIsCallers || format.dwFourCC != 0 || !pixelMemory)
        return DDERR_INVALIDPARAMS;
    if (gameLocks > 0 || dcState.handedOut)
        return DDERR_SURFACEBUSY;
    auto layout = surfaceLayout(width, height, format.dwRGBBitCount, 0);
    if (!layout || width == 0 || height == 0)
        return DDERR_INVALIDPARAMS;
    if (layout->allocationBytes > pixelMemoryBytes) {
        BYTE *block = nullptr, *copy = nullptr;
        if (!allocatePixels(layout->allocationBytes, convertedCopy != nullptr, block, copy))
            return DDERR_OUTOFMEMORY;
        // Only the block of the latest Lock is kept: one given way to before is older still.
        if (retiredPixelMemory)
            VirtualFree(retiredPixelMemory, 0, MEM_RELEASE);
        // The old block stays mapped, so a pointer kept from an earlier Lock still reaches real
        // memory until the next growth or destroy.
        retiredPixelMemory = pixelMemory;
        if (convertedCopy)
            HeapFree(GetProcessHeap(), 0, convertedCopy);
        pixelMemory = block;
        convertedCopy = copy;
        pixelMemoryBytes = layout->allocationBytes;
    } else {
        // The block is large enough and is reused. Going from 640x480 to 320x240 at 16 bits needs
        // 153600 bytes of pixels where 614400 were in use; pixelMemoryBytes keeps the larger size,
        // so growing back takes no new block.
        memset(pixelMemory, 0, layout->pixelBytes);
    }
    releaseResources();
    // The device context's DIB had the old size; the next GetDC makes one of the new.
    freeDeviceContext(dcState);
    surfaceDesc.dwWidth = width;
    surfaceDesc.dwHeight = height;
    surfaceDesc.lPitch = LONG(layout->pitch);
    surfaceDesc.lpSurface = pixelMemory;
    pixelBytes = layout->pixelBytes;
    // A reused block leaves the copy with the pixels of the old size, so it must not be taken for
    // a match of the new ones.
    convertedCopyStale = 1;
    gpuWritten = 0;
    uploadDeferred = 0;
    isLocked = 0;
    return DD_OK;
}

// Makes the next back buffer, whose own create call makes the one after it. With a count of 2 the
// head asks for a surface with count 1, still complex; that one asks for a surface with count 0
// and without DDSCAPS_COMPLEX, where the chain ends. The links run head to first to second, and
// the last buffer does not point back to the head.
HRESULT SurfaceObject::buildFlipChain(DWORD defaultWidth, DWORD defaultHeight,
                                      DWORD defaultBitsPerPixel)
{
    DWORD &caps = surfaceDesc.ddsCaps.dwCaps;
    if (!(caps & DDSCAPS_COMPLEX) || !(surfaceDesc.dwFlags & DDSD_BACKBUFFERCOUNT) ||
        surfaceDesc.dwBackBufferCount == 0)
        return DD_OK;
    DDSURFACEDESC2 next = surfaceDesc;
    next.ddsCaps.dwCaps = (next.ddsCaps.dwCaps & ~(DDSCAPS_PRIMARYSURFACE | DDSCAPS_FRONTBUFFER)) |
                          DDSCAPS_BACKBUFFER;
    next.dwBackBufferCount--;
    if (next.dwBackBufferCount == 0)
        next.ddsCaps.dwCaps &= ~DDSCAPS_COMPLEX;
    // Only the head arrives without a root: the back buffers are handed it through create, so they
    // do not turn into front buffers here.
    if (!rootSurface) {
        caps = (caps & ~DDSCAPS_BACKBUFFER) | DDSCAPS_FRONTBUFFER;
        rootSurface = this;
    }
    SurfaceObject *made = nullptr;
    HRESULT result = create(owner, rootSurface, next, defaultWidth, defaultHeight,
                            defaultBitsPerPixel, &made);
    if (FAILED(result))
        return result;
    // The reference create returned now belongs to this link. The form records which interface it
    // is counted on, as destroy releases it through that one.
    backBuffer = made;
    backBufferForm = SurfaceForm::surface1;
    // Only the head carries DDSCAPS_FRONTBUFFER, so after the whole chain is built the device
    // draws into the first back buffer, not into a deeper one.
    if ((caps & DDSCAPS_FRONTBUFFER) && made->renderTarget && deviceRecord.direct3DDevice9)
        deviceRecord.direct3DDevice9->SetRenderTarget(0, made->renderTarget);
    return DD_OK;
}

// Makes the next level at half the size, and through its create call the rest. A 16x4 texture with
// 5 levels gives 16x4, 8x2, 4x1, 2x1 and 1x1. A block-compressed chain stops as soon as either
// side reaches 4: 16x16 gives 16x16, 8x8 and 4x4, whatever larger count was asked for.
HRESULT SurfaceObject::buildMipChain()
{
    if (!(surfaceDesc.ddsCaps.dwCaps & DDSCAPS_COMPLEX) ||
        !(surfaceDesc.dwFlags & DDSD_MIPMAPCOUNT) || surfaceDesc.dwMipMapCount <= 1)
        return DD_OK;
    DDSURFACEDESC2 next = surfaceDesc;
    // The pitch or linear size copied from this level does not fit the smaller one;
    // completeDescriptor works it out anew.
    next.dwFlags &= ~(DDSD_PITCH | DDSD_LINEARSIZE);
    next.ddsCaps.dwCaps |= DDSCAPS_MIPMAP;
    next.dwMipMapCount--;
    next.dwWidth = std::max<DWORD>(surfaceDesc.dwWidth / 2, 1);
    next.dwHeight = std::max<DWORD>(surfaceDesc.dwHeight / 2, 1);
    // A block-compressed chain ends at one block.
    if (next.ddpfPixelFormat.dwFourCC != 0 && (next.dwWidth == 4 || next.dwHeight == 4))
        next.dwMipMapCount = 0;
    if (!rootSurface)
        rootSurface = this;
    SurfaceObject *made = nullptr;
    HRESULT result = create(owner, rootSurface, next, next.dwWidth, next.dwHeight,
                            next.ddpfPixelFormat.dwRGBBitCount, &made);
    if (FAILED(result))
        return result;
    nextMipLevel = made;
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::QueryInterface(REFIID riid, void **ppv)
{
    if (!ppv)
        return E_POINTER;
    // Sent only by the device lifecycle, which holds apiLock already.
    if (riid == ReleaseResourcesIID) {
        releaseResources();
        return S_OK;
    }
    if (riid == RecreateResourcesIID) {
        recreateResources();
        return S_OK;
    }
    ApiLockGuard lock;
    // Each interface derives from IUnknown alone in a single line, so this pointer has the same
    // address as the interface it came from and can be stored through ppv as it is.
    IUnknown *answer = nullptr;
    if (riid == IID_IUnknown || riid == IID_IDirectDrawSurface)
        answer = static_cast<IDirectDrawSurface *>(this);
    else if (riid == IID_IDirectDrawSurface2)
        answer = surface2Proxy;
    else if (riid == IID_IDirectDrawSurface3)
        answer = surface3Proxy;
    else if (riid == IID_IDirectDrawSurface4)
        answer = surface4Proxy;
    else if (riid == IID_IDirectDrawSurface7)
        answer = surface7Proxy;
    else if (riid == IID_IDirect3DTexture)
        answer = static_cast<IDirect3DTexture *>(this);
    else if (riid == IID_IDirect3DTexture2)
        answer = static_cast<IDirect3DTexture2 *>(this);
    else if (riid == IID_IDirect3DDevice) {
        // The device query starts without this guard's lock and does its own answering through
        // ppv.
        lock.unlock();
        return queryDirect3DDeviceFromSurface(this, ppv);
    } else if (riid == IID_IDirectDrawGammaControl)
        answer = gammaControlProxy;
    if (!answer) {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    *ppv = answer;
    // The surface cannot go away between the unlock and AddRef, as the caller holds the reference
    // it is asking through. The new reference is counted on the interface handed out, proxy or
    // surface.
    lock.unlock();
    answer->AddRef();
    return S_OK;
}

// The lock is only passed through, as every method of the library takes it first.
HRESULT SurfaceObject::queryThroughProxy(REFIID riid, void **ppv)
{
    {
        ApiLockGuard passedThrough;
    }
    return QueryInterface(riid, ppv);
}

// Entered with the lock held. The surface leaves the table and the registry before the lock is
// dropped, so that no other thread can look it up while destroy takes it apart.
void SurfaceObject::deleteUnreferenced(ApiLockGuard &lock)
{
    traceNothing("DDS DELETING OBJECT");
    withdrawFromLookups();
    lock.unlock();
    destroy();
}

// Besides its own entries, clears the links other surfaces in the table have to this one. A link
// left standing would be followed, or released by that surface's destroy, after this object is
// freed.
void SurfaceObject::withdrawFromLookups()
{
    for (LONG i = 0; i < surfaceTable.count; i++) {
        SurfaceObject *other = surfaceTable.slots[i];
        if (other == this) {
            InterlockedExchangePointer(reinterpret_cast<void *volatile *>(&surfaceTable.slots[i]), nullptr);
            continue;
        }
        if (!other)
            continue;
        if (other->rootSurface == this)
            other->rootSurface = nullptr;
        if (other->backBuffer == this)
            other->backBuffer = nullptr;
        if (other->zBuffer == this)
            other->zBuffer = nullptr;
        if (other->nextMipLevel == this)
            other->nextMipLevel = nullptr;
    }
    unregisterInterfaces(this);
}

void SurfaceObject::destroy()
{
    // What the surface holds on other objects goes back outside the lock; a chain goes from
    // the front or top down.
    if (ClipperObject *heldClipper = clipper) {
        // Here and below the member is cleared before the Release, so nothing that runs during the
        // call finds a link whose reference is being given up.
        clipper = nullptr;
        heldClipper->Release();
    }
    if (SurfaceObject *held = backBuffer) {
        backBuffer = nullptr;
        held->releaseAs(backBufferForm);
    }
    if (SurfaceObject *held = nextMipLevel) {
        nextMipLevel = nullptr;
        held->Release();
    }
    if (SurfaceObject *held = zBuffer) {
        zBuffer = nullptr;
        held->releaseAs(zBufferForm);
    }
    for (PrivateDataRecord *record : privateData) {
        if (record)
            freePrivateData(record->tag);
    }

    ApiLockGuard lock;
    // The drawing state and the texture stages refer to surfaces by plain pointer, so they must
    // forget this one before it is deleted.
    if (drawingState.currentRenderTarget == this)
        drawingState.currentRenderTarget = nullptr;
    forgetStageTexturesOf(this, true);
    freeDeviceContext(dcState);
    if (!pixelMemoryIsCallers)
        VirtualFree(pixelMemory, 0, MEM_RELEASE);
    if (retiredPixelMemory)
        VirtualFree(retiredPixelMemory, 0, MEM_RELEASE);
    if (convertedCopy)
        HeapFree(GetProcessHeap(), 0, convertedCopy);
    pixelMemory = retiredPixelMemory = convertedCopy = nullptr;
    releaseResources();
    // Returns exactly what chargeVideoMemory recorded, capped at the total because the earlier
    // charge may have been cut off at 0.
    LONGLONG back = LONGLONG(deviceRecord.freeVideoMemory) + videoMemoryCharged;
    deviceRecord.freeVideoMemory = LONG(std::min<LONGLONG>(back, videoMemoryTotal));
    // Read before the delete, as the member is gone afterwards; from there on only the locals lock
    // and heldOwner may be used.
    IUnknown *heldOwner = ownerReference;
    delete this;
    lock.unlock();
    // The DirectDraw object goes last: it may go with this reference, and the surface's
    // resources belong to its device.
    if (heldOwner)
        heldOwner->Release();
}

// Returns a borrowed pointer without adding a reference.
IUnknown *SurfaceObject::interfaceFor(SurfaceForm form)
{
    switch (form) {
    case SurfaceForm::surface2:
        return surface2Proxy;
    case SurfaceForm::surface3:
        return surface3Proxy;
    case SurfaceForm::surface4:
        return surface4Proxy;
    case SurfaceForm::surface7:
        return surface7Proxy;
    case SurfaceForm::surface1:
        break;
    }
    return static_cast<IDirectDrawSurface *>(this);
}

// A reference taken in one form must be given back with releaseAs in the same form, so whoever
// keeps such a link stores the form beside it, as backBufferForm and zBufferForm do.
void SurfaceObject::addRefAs(SurfaceForm form)
{
    interfaceFor(form)->AddRef();
}

// This may be the last reference: the surface must not be touched after the call.
void SurfaceObject::releaseAs(SurfaceForm form)
{
    interfaceFor(form)->Release();
}
